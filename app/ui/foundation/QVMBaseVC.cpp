/*
 * Controls a view that is made only when first asked for: view() builds it through loadView,
 * installs this object as its event filter, starts watching reachability and the application
 * state, then calls viewDidLoad. The event filter turns Show and Hide of the view into the appear
 * and disappear callbacks, and turns Close of a presented controller's view into its dismissal.
 * Presented controllers are kept in m_presented from showModalViewController until
 * dismissViewController removes them and schedules their deletion. Segues go through
 * QVMInterfaceFactory: the destination's module is prepared first, with a spinner shown, and the
 * segue then runs again.
 */
#include "ui/foundation/QVMBaseVC.h"

#include "core/DevLog.h"
#include "core/QVScreenPresentManager.h"
#include "core/settings/QVSettingsService.h"
#include "platform/MainQueue.h"
#include "platform/NetworkStatus.h"
#include "services/graphics/QVMStyleService.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMAccessibility.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMUtils.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

namespace {

// Only the status values 1 and 2 count as reachable; every other value, whether from the
// notification or the current status, is logged as unreachable.
bool isReachable(int status) {
    return status == 1 || status == 2;
}

} // namespace

QVMBaseVC::QVMBaseVC(QObject *parent) : QObject(parent) {
    // Before the first view: its window must be told as a window to screen readers.
    QVMAccessibility::install();
    // The most derived class exists only once construction is over.
    QMetaObject::invokeMethod(
        this, [this] { rememberClassName(); }, Qt::QueuedConnection);
}

// While this destructor runs, metaObject() already reports the base class, so the log uses the
// name remembered earlier. A view is deleted only when it has no parent or is a window, such as a
// presented dialog.
QVMBaseVC::~QVMBaseVC() {
    DevLog(QString::fromLatin1(kViewControllerLogFormat), QStringLiteral("dealloc"), className());
    if (m_reachabilityToken)
        platform::NotificationCenter::defaultCenter().removeObserver(m_reachabilityToken);
    disconnect(m_stateConnection);
    disconnect(m_themeConnection);
    if (m_view) {
        m_view->removeEventFilter(this);
        // A view placed inside another widget belongs to that widget.
        if (!m_view->parentWidget() || m_view->isWindow())
            delete m_view;
    }
}

// Asked before the queued call in the constructor has run, this still tries to remember the name,
// but it gets the base name if called during construction.
QString QVMBaseVC::className() const {
    rememberClassName();
    return m_className;
}

// The name is replaced while it is empty or still the base name, so a name taken during
// construction is corrected later, and a derived name, once found, is never overwritten by the
// base name the destructor would give.
void QVMBaseVC::rememberClassName() const {
    if (m_className.isEmpty() || m_className == QLatin1String(QVMBaseVC::staticMetaObject.className()))
        m_className = QString::fromLatin1(metaObject()->className());
}

QWidget *QVMBaseVC::loadView() {
    return new QWidget;
}

// m_loaded is set before loadView, so a call to view() from loadView or viewDidLoad returns m_view
// as it stands instead of loading again. The filter is installed before viewDidLoad, so a view
// shown there is still seen by eventFilter.
QWidget *QVMBaseVC::view() {
    if (m_loaded)
        return m_view;
    m_loaded = true;
    rememberClassName();
    m_view = loadView();
    if (!m_view)
        m_view = new QWidget;
    m_view->installEventFilter(this);
    DevLog(QString::fromLatin1(kViewControllerLogFormat), QStringLiteral("viewDidLoad"), className());
    setUpBase();
    viewDidLoad();
    return m_view;
}

// Runs once per view load. The reachability status is taken from the notification's kStatusKey
// entry when it has one, else from the shared NetworkStatus.
void QVMBaseVC::setUpBase() {
    m_inBackground = false;
    m_settings = QVSettingsService::defaultSettings();
    m_reachabilityToken = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::NetworkStatus::kReachabilityChangedNotification),
        [this](const QVariantMap &userInfo) {
            const int status =
                userInfo.contains(QLatin1String(platform::NetworkStatus::kStatusKey))
                    ? userInfo.value(QLatin1String(platform::NetworkStatus::kStatusKey)).toInt()
                    : platform::NetworkStatus::shared().currentStatus();
            if (!isReachable(status))
                DevLog(QString::fromLatin1(kUnreachableLog));
            reachabilityDidChange(status);
        });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_stateConnection = connect(app, &QGuiApplication::applicationStateChanged, this,
                                    &QVMBaseVC::applicationStateChanged);
}

// Every state but ApplicationActive counts as background. Going from Inactive to Suspended calls
// didEnterBackground once, and didBecomeActive is called only after such a call.
void QVMBaseVC::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        const bool wasInBackground = m_inBackground;
        m_inBackground = false;
        if (wasInBackground)
            didBecomeActive();
        return;
    }
    if (!m_inBackground) {
        m_inBackground = true;
        didEnterBackground();
    }
}

bool QVMBaseVC::isNetworkAvailableNoMessage() const {
    return QVMUtils::isNetworkAvailable();
}

// This object filters its own view and every view it presents modally. A presented view's Close is
// handled one loop turn later, once a refused close leaves that view visible; the QPointer skips a
// controller deleted in the meantime.
bool QVMBaseVC::eventFilter(QObject *watched, QEvent *event) {
    // New window flags hide and show the window again: not a new showing.
    if (watched == m_view && !m_changingWindowFlags) {
        switch (event->type()) {
        case QEvent::Show:
            appear();
            break;
        case QEvent::Hide:
            disappear();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Close) {
        for (const QPointer<QVMBaseVC> &presented : std::as_const(m_presented)) {
            if (presented && presented->m_view == watched) {
                QPointer<QVMBaseVC> closing = presented;
                QTimer::singleShot(0, this, [this, closing] {
                    if (closing)
                        presentedWindowClosed(closing);
                });
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// viewWillAppear runs at once; viewDidAppear runs on the next loop turn, and only if the view is
// still shown and no disappear came first.
void QVMBaseVC::appear() {
    // A minimised window hides and shows again spontaneously; the view stays on screen for the user.
    if (m_appeared)
        return;
    m_appeared = true;
    viewWillAppear();
    QPointer<QVMBaseVC> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_appeared && self->m_view && self->m_view->isVisible())
            self->viewDidAppear();
    });
}

// A Hide is ignored while the view still reports itself visible or the view never appeared, so
// each disappear pairs with one appear.
void QVMBaseVC::disappear() {
    if (!m_appeared || (m_view && m_view->isVisible()))
        return;
    m_appeared = false;
    viewWillDisappear();
    QVScreenPresentManager::shared().resetAfterCloseIfNeeded();
    viewDidDisappear();
}

// The controller becomes a child of this object, and its view becomes an application-modal dialog
// over this view's window; presenting it twice keeps one entry. Example: an owner frame centred at
// (500,400) and content of 200x100 put the content at (400,350).
bool QVMBaseVC::showModalViewController(QVMBaseVC *controller) {
    if (!controller)
        return false;
    QWidget *content = controller->view();
    QWidget *owner = m_view ? m_view->window() : nullptr;
    controller->setParent(this);
    controller->m_presenting = this;
    if (!m_presented.contains(controller))
        m_presented.append(controller);
    content->setParent(owner, Qt::Dialog);
    content->setWindowModality(Qt::ApplicationModal);
    content->installEventFilter(this);
    // Over the middle of the window it belongs to, as a sheet would be; without a window
    // manager (or before one places it) a new window would otherwise sit in the screen's corner.
    if (owner) {
        if (!content->testAttribute(Qt::WA_Resized)) // a size the presenter fitted stays
            content->adjustSize();
        content->move(owner->frameGeometry().center() - QPoint(content->width() / 2, content->height() / 2));
    }
    content->show();
    return true;
}

// The filter is removed before the close, so that close does not come back through eventFilter and
// dismiss the controller again. deleteLater lets the controller's destructor delete its dialog
// view.
void QVMBaseVC::dismissViewController(QVMBaseVC *controller) {
    if (!controller || !m_presented.contains(controller))
        return;
    m_presented.removeAll(controller);
    controller->m_presenting = nullptr;
    if (controller->m_view) {
        controller->m_view->removeEventFilter(this);
        controller->m_view->close();
    }
    controller->deleteLater();
}

void QVMBaseVC::dismissController() {
    if (m_presenting)
        m_presenting->dismissViewController(this);
}

// Reached only from the deferred Close in eventFilter.
void QVMBaseVC::presentedWindowClosed(QVMBaseVC *controller) {
    if (controller->m_view && controller->m_view->isVisible())
        return; // the close was refused
    dismissViewController(controller);
}

QList<QVMBaseVC *> QVMBaseVC::presentedViewControllers() const {
    QList<QVMBaseVC *> controllers;
    for (const QPointer<QVMBaseVC> &presented : m_presented) {
        if (presented)
            controllers.append(presented);
    }
    return controllers;
}

QObject *QVMBaseVC::viewControllerWithStoryboardName(const QString &storyboard, const QString &identifier,
                                                     QObject *parent, platform::Error *error) {
    return QVMInterfaceFactory::shared().instantiateController(storyboard, identifier, parent, error);
}

// While a destination is not prepared, only the first request per identifier starts preparing it;
// the callback runs the segue again with the sender, which may by then be null. A prepared Modal
// controller is presented modally, any other controller is shown as its own window over this
// view's window, and any other object must have an invokable showWindow or it is deleted and
// WrongType is returned.
platform::Error QVMBaseVC::performSegueWithIdentifier(const QString &identifier, QObject *sender) {
    if (!QVMInterfaceFactory::shared().isPrepared(identifier)) {
        // The destination's module loads off the interface thread, with the spinner over this view;
        // asked again meanwhile, the segue still runs once.
        if (m_preparingSegues.contains(identifier))
            return {};
        m_preparingSegues.insert(identifier);
        showSpinner();
        QPointer<QObject> origin(sender);
        QVMInterfaceFactory::shared().prepare(identifier, this, [this, identifier, origin] {
            m_preparingSegues.remove(identifier);
            hideSpinner();
            const platform::Error error = performSegueWithIdentifier(identifier, origin);
            if (!error.isNull())
                DevLog(QStringLiteral("[VC] segue %@ failed: %@"), identifier, error.localizedDescription());
        });
        return {};
    }
    platform::Error error;
    QVMInterfaceFactory::SegueKind kind = QVMInterfaceFactory::SegueKind::Show;
    QObject *destination =
        QVMInterfaceFactory::shared().instantiateSegueDestination(identifier, this, &kind, &error);
    if (!destination)
        return error;
    prepareForSegue(identifier, destination, sender);
    auto *controller = qobject_cast<QVMBaseVC *>(destination);
    if (controller && kind == QVMInterfaceFactory::SegueKind::Modal) {
        showModalViewController(controller);
        return {};
    }
    if (controller) {
        QWidget *window = controller->view();
        window->setParent(m_view ? m_view->window() : nullptr, Qt::Window);
        window->show();
        return {};
    }
    if (!QMetaObject::invokeMethod(destination, "showWindow")) {
        delete destination;
        error = platform::Error(QString::fromLatin1(QVMInterfaceFactory::kErrorDomain),
                                QVMInterfaceFactory::WrongType,
                                QStringLiteral("The destination of \"%1\" cannot be shown").arg(identifier));
        return error;
    }
    return {};
}

// Connects at most once; cancelObserveThemeColor clears the connection so a later call connects
// again.
void QVMBaseVC::observeThemeColor() {
    if (m_themeConnection)
        return;
    m_themeConnection = connect(&QVMStyleService::shared(), &QVMStyleService::darkModeChanged, this,
                                [this](bool dark) { didChangeColorTheme(dark); });
}

void QVMBaseVC::cancelObserveThemeColor() {
    disconnect(m_themeConnection);
    m_themeConnection = {};
}

// Calls view(), so it may load the view if that has not happened yet.
void QVMBaseVC::showSpinner() {
    QPointer<QVMBaseVC> self(this);
    // The view is made on the main thread, whoever asks.
    platform::dispatchAsyncMain([self] {
        if (self)
            QVMSpinner::showSpinner(self->view(), self);
    });
}

// Unlike showSpinner, this never loads the view.
void QVMBaseVC::hideSpinner() {
    QPointer<QVMBaseVC> self(this);
    platform::dispatchAsyncMain([self] {
        if (self && self->m_view)
            QVMSpinner::hideSpinner(self->m_view, self);
    });
}

// The title is cleared even when the flags are already as wanted. m_changingWindowFlags keeps the
// hide and show that setWindowFlags causes from reaching appear and disappear.
void QVMBaseVC::removeWindowButtonsAndTitle() {
    QWidget *window = view()->window();
    const Qt::WindowFlags flags =
        (window->windowFlags() &
         ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
           Qt::WindowTitleHint | Qt::WindowSystemMenuHint)) |
        Qt::CustomizeWindowHint;
    window->setWindowTitle(QString());
    if (flags == window->windowFlags())
        return;
    // Changing the flags hides a shown window.
    const bool visible = window->isVisible();
    m_changingWindowFlags = true;
    window->setWindowFlags(flags);
    if (visible)
        window->show();
    m_changingWindowFlags = false;
}

// Width is checked first and height only when the width fits; either way the other side is scaled
// by the same factor. Example: a view of 800x600, a size of 400x500 and insets of 10 left and
// right give a width of 380 and a height of 600*380/800 = 285.
void QVMBaseVC::resizeToFitInSize(const QSizeF &size, const QMarginsF &additionalInsets) {
    const QSizeF current = m_view ? QSizeF(m_view->size()) : QSizeF(0, 0);
    const qreal w = current.width();
    const qreal h = current.height();
    if (w > size.width()) {
        const qreal width = size.width() - additionalInsets.left() - additionalInsets.right();
        setPreferredContentSize(QSizeF(width, h * width / w));
    } else if (h > size.height()) {
        const qreal height = size.height() - additionalInsets.top() - additionalInsets.bottom();
        setPreferredContentSize(QSizeF(w * height / h, height));
    }
}
