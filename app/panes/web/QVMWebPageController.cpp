/*
 * A window that shows a web page and its translated copy side by side or stacked. Its address
 * field loads the original; each successful load of the original asks the request manager for the
 * translated page's address, which is loaded into the second view. The views exist only after the
 * web-engine check reports ready; until then placeholder labels stand in and the address row is
 * disabled. A request counter drops stale answers, and a shared alive flag and QPointers stop
 * callbacks that arrive after teardown. Scroll positions are mirrored between the views, and the
 * translated page is padded to the original's height.
 */
#include "QVMWebPageController.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"
#include "core/settings/QVSettingsService.h"
#include "services/analytics/QVAnalyticsManager.h"
#include "services/network/QVRequestManager.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/QVMMessageLabel.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/controls/QVMWebEngineCheck.h"
#include "ui/controls/QVMWebView.h"
#include "ui/foundation/QVMAccessibility.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/foundation/QVMWindowPlacement.h"
#include "ui/main/QVMGeneralViewController.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <utility>

namespace {

// A panel's page is a placeholder until the web engine is known to start.
QWidget *panelFor(QWidget *page, QLabel *title, QWidget *below = nullptr) {
    // The page gets stretch 1, so the title and the optional line below keep their natural height.
    // The translated panel passes its error line as that line.
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(page, 1);
    if (below)
        layout->addWidget(below);
    return panel;
}

// The name serves as both accessible name and tooltip. addWebViews later swaps the label out of
// its panel's layout for a web view.
QLabel *placeholder(const QString &name) {
    auto *label = new QLabel(QVMWebPageController::tr(QVMWebPageController::kStartingText));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAccessibleName(name);
    label->setToolTip(name);
    return label;
}

} // namespace

// Records the translation mode in force, or 0 when no settings record exists, and switches to web
// mode while the window lives. The destructor restores the recorded mode.
QVMWebPageController::QVMWebPageController(QObject *parent) : QVMBaseVC(parent) {
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    m_previousMode = record.isNull() ? 0 : record.translationMode();
    QVSettingsService::setTranslationMode(kWebTranslationMode);
}

QVMWebPageController::~QVMWebPageController() {
    *m_alive = false;
    for (QVMWebView *web : {m_fromWebView, m_toWebView}) {
        if (web) {
            web->disconnect(this);
            web->page()->disconnect(this);
        }
    }
    if (m_languageToken)
        platform::NotificationCenter::defaultCenter().removeObserver(m_languageToken);
    ++m_request;
    QVSettingsService::setTranslationMode(m_previousMode);
}

QWidget *QVMWebPageController::loadView() {
    auto *root = new QWidget;
    root->setWindowTitle(tr(kTitle));
    root->setObjectName(QStringLiteral("QVMWebPageController"));
    root->resize(1200, 760);
    auto *layout = new QVBoxLayout(root);

    auto *addressRow = new QHBoxLayout;
    auto *addressLabel = new QLabel(tr("Address"));
    m_addressField = new QLineEdit;
    m_addressField->setPlaceholderText(QStringLiteral("example.org"));
    QVMAccessibility::nameClearButton(m_addressField, tr("Clear the address"));
    m_addressField->setAccessibleName(tr("Address"));
    addressLabel->setBuddy(m_addressField);
    m_goButton = new QPushButton(tr("Translate"));
    m_goButton->setAccessibleName(tr("Translate"));
    m_closeButton = new QPushButton(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->setToolTip(tr("Close this window (Escape or Ctrl+W)"));
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(m_addressField, 1);
    addressRow->addWidget(m_goButton);
    addressRow->addWidget(m_closeButton);
    layout->addLayout(addressRow);

    m_fromPlaceholder = placeholder(tr("Original page"));
    m_toPlaceholder = placeholder(tr("Translated page"));
    m_errorLabel = new QVMMessageLabel;
    // The line carries the server's and the web engine's own words: never markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAccessibleName(tr("Problem"));
    m_errorLabel->setToolTip(tr("What went wrong"));
    m_errorLabel->hide();
    m_fromTitle = new QLabel(tr("Original"));
    m_toTitle = new QLabel(tr("Translation"));
    m_fromPanel = panelFor(m_fromPlaceholder, m_fromTitle);
    m_toPanel = panelFor(m_toPlaceholder, m_toTitle, m_errorLabel);
    m_splitView = new QSplitter;
    m_splitView->setChildrenCollapsible(false);
    m_splitView->addWidget(m_fromPanel);
    m_splitView->addWidget(m_toPanel);
    m_splitView->setAccessibleName(tr("Pages"));
    layout->addWidget(m_splitView, 1);

    QWidget::setTabOrder(m_addressField, m_goButton);
    QWidget::setTabOrder(m_goButton, m_closeButton);
    // The address row starts disabled, with the starting text as its tooltip. It is enabled by
    // addWebViews, or gets the check's failure reason instead.
    setAddressEnabled(false, tr(kStartingText));
    return root;
}

void QVMWebPageController::viewDidLoad() {
    QWidget *root = view();
    // Delete-on-close plus destroyed→deleteLater ties the controller to its window: closing the
    // window deletes it, and then the controller.
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->installEventFilter(this);
    connect(root, &QObject::destroyed, this, &QObject::deleteLater);
    connect(m_addressField, &QLineEdit::returnPressed, this, &QVMWebPageController::translate);
    connect(m_goButton, &QPushButton::clicked, this, &QVMWebPageController::translate);
    connect(m_closeButton, &QPushButton::clicked, this, &QVMWebPageController::onClose);
    // The standard Close key and Escape, through the event filter, both go through onClose like
    // the button.
    auto *closeShortcut = new QShortcut(QKeySequence::Close, root);
    connect(closeShortcut, &QShortcut::activated, this, &QVMWebPageController::onClose);

    QPointer<QVMWebPageController> self(this);
    // The observer holds only a QPointer, so a notification that comes after the controller is
    // gone does nothing; the destructor also removes the observer.
    m_languageToken = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kLanguageNotification), [self](const QVariantMap &) {
            if (self)
                self->languageDidChange();
        });
    // Only the direction and show-state keys matter here; any other key is ignored.
    connect(&QVMUtils::sharedDefaults(), &platform::UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(kDirectionKey))
            applyDirection();
        else if (key == QLatin1String(kShowStateKey))
            applyShowState();
    });
    // Applied once now, since the defaults signal reports only later changes.
    applyDirection();
    applyShowState();
    // The pages wait until the web engine is known to start.
    QVMWebEngineCheck::shared().whenKnown(this, [this](bool ready) {
        if (ready) {
            addWebViews();
            return;
        }
        const QVMWebEngineCheck &check = QVMWebEngineCheck::shared();
        const QVMWebEngineCheck::Failure failure = check.failure();
        // A memory or descriptor limit gets the check's own message. A root-with-sandbox failure,
        // and any other failure, get fixed texts shown in both placeholders and as the disabled
        // row's tooltip.
        const bool limit = failure == QVMWebEngineCheck::Failure::MemoryLimit ||
                           failure == QVMWebEngineCheck::Failure::DescriptorLimit;
        const QString why =
            limit ? check.limitMessage()
                  : tr(failure == QVMWebEngineCheck::Failure::RootWithSandbox ? kRootWithSandboxText
                                                                              : kNoWebViewText);
        for (QLabel *page : {m_fromPlaceholder, m_toPlaceholder})
            page->setText(why);
        setAddressEnabled(false, why);
    });
}

void QVMWebPageController::addWebViews() {
    m_fromWebView = new QVMWebView;
    m_fromWebView->setAccessibleNameAndToolTip(tr("Original page"), tr("The page as published"));
    m_toWebView = new QVMWebView;
    m_toWebView->setAccessibleNameAndToolTip(tr("Translated page"), tr("The translated page"));
    for (const auto &[placeholder, web] : {std::pair{m_fromPlaceholder, m_fromWebView.data()},
                                           std::pair{m_toPlaceholder, m_toWebView.data()}}) {
        // replaceWidget puts the view in the placeholder's slot and returns the layout item it
        // took out, which is deleted here; the label itself is deleted on the next line. The
        // pointers are then nulled so nothing reaches the deleted labels.
        delete placeholder->parentWidget()->layout()->replaceWidget(placeholder, web);
        delete placeholder;
    }
    m_fromPlaceholder = m_toPlaceholder = nullptr;

    // Each lambda captures the view that sent the signal, because the handlers behave differently
    // for the original and the translated side.
    for (QVMWebView *web : {m_fromWebView, m_toWebView}) {
        connect(web, &QVMWebView::innerWidgetAdded, this, &QVMWebPageController::orderPages);
        connect(web, &QWebEngineView::loadStarted, this, [this, web] { loadStarted(web); });
        connect(web, &QWebEngineView::loadFinished, this, [this, web](bool ok) { loadFinished(web, ok); });
        connect(web->page(), &QWebEnginePage::scrollPositionChanged, this,
                [this, web](const QPointF &position) { scrolled(web, position); });
        connect(web->page(), &QWebEnginePage::loadingChanged, this,
                [this, web](const QWebEngineLoadingInfo &info) { loadingChanged(web, info); });
    }
    // Only the translated view's refused navigation is reported to the user.
    connect(m_toWebView, &QVMWebView::navigationRefused, this,
            [this] { showError(QString::fromLatin1(kBadTranslatedAddress)); });
    // A page draws no focus of its own: its title shows where the keyboard is. Each title is the
    // context of its connection, as focus still moves while the window is taken apart.
    for (const auto &[web, title] :
         {std::pair{m_fromWebView, m_fromTitle}, std::pair{m_toWebView, m_toTitle}}) {
        QPointer<QVMWebView> page(web);
        // A title is bold and underlined while the focus is in its view or any widget inside it.
        // The QPointer lets the handler find the view already gone while the window is taken
        // apart.
        connect(qApp, &QApplication::focusChanged, title, [page, title = title](QWidget *, QWidget *now) {
            const bool focused = page && now && (now == page || page->isAncestorOf(now));
            QFont font = title->font();
            font.setBold(focused);
            font.setUnderline(focused);
            title->setFont(font);
        });
    }
    // Run now and again whenever a view adds an inner widget, since those widgets are what take
    // the focus.
    orderPages();
    setAddressEnabled(true, QString());
}

void QVMWebPageController::setAddressEnabled(bool enabled, const QString &why) {
    m_addressField->setEnabled(enabled);
    m_goButton->setEnabled(enabled);
    // When disabled, the field and button share one tooltip: the reason they are off.
    m_addressField->setToolTip(enabled ? tr("The address of the page to translate; Return loads it") : why);
    m_goButton->setToolTip(enabled ? tr("Load the page and translate it") : why);
    // Focus moves only in a visible window; viewDidAppear gives the field focus when the window
    // first shows.
    if (enabled && isViewLoaded() && view()->isVisible())
        m_addressField->setFocus();
}

void QVMWebPageController::orderPages() {
    // The pages take the focus through the widgets they draw in, made when each page first renders
    // and put at the end of the window's chain: reading order puts the original first.
    if (!m_fromWebView || !m_toWebView)
        return;
    QWidget::setTabOrder(m_closeButton, m_fromWebView);
    QWidget::setTabOrder(m_fromWebView, m_toWebView);
}

void QVMWebPageController::viewWillAppear() {
    // std::exchange returns the old flag, so the window is placed only on its first appearance;
    // later appearances keep its position.
    if (!std::exchange(m_placed, true))
        QVMWindowPlacement::placeOnScreen(view());
}

void QVMWebPageController::viewDidAppear() {
    m_addressField->setFocus();
    // The window manager's real frame is known once the window is up: still inside the free area?
    QVMWindowPlacement::keepOnScreen(view());
}

bool QVMWebPageController::eventFilter(QObject *watched, QEvent *event) {
    // Escape that reaches the window itself closes it like the Close button and is consumed; all
    // other events go on as usual.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        onClose();
        return true;
    }
    return QVMBaseVC::eventFilter(watched, event);
}

void QVMWebPageController::translate() {
    updateWebViewsWithPath(m_addressField->text().trimmed());
}

bool QVMWebPageController::updateWebViewsWithPath(const QString &path) {
    // The text is normalized by pathStringWithString before the web-address check. The field is
    // rewritten only when it differs from the path, so typed text is not reset for nothing.
    const QUrl url(QVMUtils::pathStringWithString(path));
    if (!QVMLinkOpener::isWebAddress(url)) {
        showError(QString::fromLatin1(kBadAddress));
        return false;
    }
    showError(QString());
    if (m_addressField->text().trimmed() != path)
        m_addressField->setText(path);
    // Returns false before the views exist, otherwise whatever the original view's loadAddress
    // returns. The translation itself starts from loadFinished.
    return m_fromWebView && m_fromWebView->loadAddress(url);
}

void QVMWebPageController::translateWebPageWithUrlString(const QString &urlString) {
    if (urlString.isEmpty())
        return;
    const QString from = QVSettingsService::languageFrom();
    const QString to = QVSettingsService::languageTo();
    // The key joins the address and the language pair. Example: loading the same page twice with
    // en→de asks the server once, while switching to en→fr makes a new key and a new request.
    const QString key = urlString + QLatin1Char('\n') + from + QLatin1Char('\n') + to;
    if (key == m_lastTranslated)
        return; // a reload of the page already translated with this pair
    m_lastTranslated = key;
    // Each request gets the next number, and only the answer carrying the latest number is used.
    const quint64 request = ++m_request;
    ++m_requestCount;
    m_translating = true;
    showError(QString());
    setBusy(m_toWebView, true);
    QPointer<QVMWebPageController> self(this);
    // The window may be gone before its controller: then nothing is left to show the answer in.
    const auto current = [self, request] {
        return self && self->m_request == request && self->m_fromWebView && self->m_toWebView;
    };
    QVRequestManager::instance().translateWebPageWithUrlString(
        urlString, from, to,
        [self, current](const QString &address) {
            if (!current())
                return;
            self->m_translating = false;
            self->setBusy(self->m_toWebView, false);
            // An address the translated view will not load shows the bad-address line.
            // translationAnswered fires on success and on failure alike.
            if (!self->m_toWebView->loadAddress(QUrl(address)))
                self->showError(QString::fromLatin1(kBadTranslatedAddress));
            emit self->translationAnswered();
        },
        [self, current](const platform::Error &error) {
            if (!current())
                return;
            self->m_translating = false;
            self->m_lastTranslated.clear(); // asking again may work
            self->setBusy(self->m_toWebView, false);
            QString line = QString::fromLatin1(kTranslationFailed);
            // The server's description, when present, is added after the fixed failure text; a
            // null error gives just the fixed text.
            if (!error.isNull()) {
                DevLogger::logError(error, QStringLiteral("translateWebPageWithUrlString"));
                if (!error.localizedDescription().isEmpty())
                    line += QLatin1Char(' ') + error.localizedDescription();
            }
            self->showError(line);
            emit self->translationAnswered();
        });
}

void QVMWebPageController::languageDidChange() {
    if (!m_fromWebView)
        return;
    // Retranslates the page now in the original view with the new pair. The new pair changes the
    // dedup key, so the request is not skipped.
    const QUrl loaded = m_fromWebView->url();
    if (QVMLinkOpener::isWebAddress(loaded))
        translateWebPageWithUrlString(loaded.toString());
}

void QVMWebPageController::applyDirection() {
    const qint64 direction = QVMUtils::sharedDefaults().integerForKey(QString::fromLatin1(kDirectionKey));
    // 1 puts the pages side by side and 0 stacks them; any other value leaves the orientation as
    // it is.
    if (direction == 1)
        m_splitView->setOrientation(Qt::Horizontal);
    else if (direction == 0)
        m_splitView->setOrientation(Qt::Vertical);
}

void QVMWebPageController::applyShowState() {
    // As in the main window: 1 hides the translation, 2 the original.
    const qint64 state = QVMUtils::sharedDefaults().integerForKey(QString::fromLatin1(kShowStateKey));
    // Values outside 0–2 are ignored, as is a splitter with fewer than two panels; 0 shows both.
    if (state < 0 || state > 2 || m_splitView->count() < 2)
        return;
    m_fromPanel->setVisible(state != 2);
    m_toPanel->setVisible(state != 1);
}

void QVMWebPageController::onClose() {
    // Both views stop loading before the close, so no load finishes into a window being deleted.
    for (QVMWebView *web : {m_fromWebView, m_toWebView})
        if (web)
            web->stop();
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategory),
                                                        QStringLiteral("Web translator - Click Close"), {});
    view()->close();
}

void QVMWebPageController::loadStarted(QVMWebView *web) {
    setBusy(web, true);
    // A new translated page resets the echo it was waiting for, which belonged to the old page.
    if (web == m_toWebView)
        m_expectedScroll[1].reset();
}

// Only a load that failed says so, with the engine's reason: one stopped, or replaced by the
// next, is no news. (The engine reports this after loadFinished.)
void QVMWebPageController::loadingChanged(QVMWebView *web, const QWebEngineLoadingInfo &info) {
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    const bool source = web == m_fromWebView;
    QString line = QString::fromLatin1(source ? kSourceLoadFailed : kLoadFailed);
    const QString reason = info.errorString().trimmed();
    if (!reason.isEmpty())
        line += QLatin1Char(' ') + reason;
    DevLog(QStringLiteral("[web] %@ page not loaded: %@ %@"),
           source ? QStringLiteral("source") : QStringLiteral("translated"),
           QString::number(info.errorCode()), reason);
    showError(line);
}

void QVMWebPageController::loadFinished(QVMWebView *web, bool ok) {
    const bool source = web == m_fromWebView;
    // A failed original shows no line here; loadingChanged gives the reason if the engine has one.
    // A failed translated page shows the generic load-failure line. pageShown still fires either
    // way.
    if (!ok) {
        setBusy(web, false);
        if (!source)
            showError(QString::fromLatin1(kLoadFailed));
        emit pageShown(source);
        return;
    }
    // Each successful load of the original, including links followed inside it, asks for a
    // translation; the dedup in translateWebPageWithUrlString drops repeats.
    if (source && !web->url().isEmpty())
        translateWebPageWithUrlString(web->url().toString());
    QPointer<QVMWebPageController> self(this);
    QPointer<QVMWebView> measured(web);
    const std::shared_ptr<const bool> alive = m_alive;
    const std::shared_ptr<const bool> webAlive = web->aliveFlag();
    // The size arrives later. The flags and pointers are checked because the controller or the
    // view may be gone by then. The busy state ends only after measuring, and then pageShown
    // fires.
    web->contentSizeWithBlock([self, measured, source, alive, webAlive](QSizeF size) {
        if (!*alive || !*webAlive || self.isNull() || measured.isNull())
            return;
        self->applyContentSize(source, size);
        self->setBusy(measured, false);
        emit self->pageShown(source);
    });
}

void QVMWebPageController::applyContentSize(bool source, QSizeF size) {
    // The translated size is never smaller than the original's in either dimension. Example:
    // original 800×3000 and translated 820×2500 give a translated size of 820×3000.
    if (size.width() <= 0 || size.height() <= 0)
        return; // a page that cannot tell its size keeps the last one
    if (source) {
        m_fromSize = size;
        if (!m_toSize.isEmpty())
            m_toSize = m_toSize.expandedTo(m_fromSize);
    } else {
        m_toSize = size.expandedTo(m_fromSize);
    }
    padTarget();
}

void QVMWebPageController::padTarget() {
    // The translated page gets room at its bottom so that it scrolls as far as the source.
    if (!m_toWebView || m_toWebView->url().isEmpty() || m_fromSize.isEmpty())
        return;
    // Only the original's height is used. The script first resets the body's bottom padding so
    // that old padding is not counted, then pads by the shortfall. Example: height 3000 and
    // scrollHeight 2500 give 500px; a taller body gets none.
    const int height = int(m_fromSize.height());
    m_toWebView->page()->runJavaScript(
        QStringLiteral("(function(h){var b=document.body;if(!b)return;b.style.paddingBottom='0px';"
                       "var d=h-b.scrollHeight;if(d>0)b.style.paddingBottom=d+'px';})(%1)")
            .arg(height));
}

void QVMWebPageController::scrolled(QVMWebView *web, const QPointF &position) {
    const int side = web == m_fromWebView ? 0 : 1;
    std::optional<QPointF> &expected = m_expectedScroll[side];
    // A scroll within 2 px (Manhattan) of the position we sent is our own echo and is not mirrored
    // back, which would ping-pong. Example: the original scrolls to (0,400), the translated side
    // expects (0,400), and its matching scroll event is dropped.
    if (expected && (*expected - position).manhattanLength() < 2.0) {
        expected.reset(); // the echo of our own scroll
        return;
    }
    expected.reset();
    QVMWebView *other = side == 0 ? m_toWebView : m_fromWebView;
    // Nothing is mirrored into a view with no page; the position sent is rounded to whole pixels.
    if (other->url().isEmpty())
        return;
    m_expectedScroll[1 - side] = position;
    other->page()->runJavaScript(
        QStringLiteral("window.scrollTo(%1,%2)").arg(position.x(), 0, 'f', 0).arg(position.y(), 0, 'f', 0));
}

void QVMWebPageController::showError(const QString &text) {
    // Empty text hides the line, and errorText() then returns an empty string.
    m_errorLabel->setText(text);
    m_errorLabel->setVisible(!text.isEmpty());
}

QVMWebView *QVMWebPageController::fromWebView() const {
    return m_fromWebView;
}

QVMWebView *QVMWebPageController::toWebView() const {
    return m_toWebView;
}

QString QVMWebPageController::errorText() const {
    return m_errorLabel && !m_errorLabel->isHidden() ? m_errorLabel->text() : QString();
}

bool QVMWebPageController::isLoading(bool source) const {
    // Index 0 is the original view and 1 the translated one, as in setBusy.
    return m_busy[source ? 0 : 1];
}

void QVMWebPageController::setBusy(QVMWebView *web, bool busy) {
    // Any view that is not the original counts as the translated side. Repeating the same state
    // does nothing, so each spinner is shown and hidden only once.
    const int side = web == m_fromWebView ? 0 : 1;
    if (m_busy[side] == busy)
        return;
    m_busy[side] = busy;
    QWidget *panel = side == 0 ? m_fromPanel : m_toPanel;
    if (busy)
        QVMSpinner::showSpinner(panel, web);
    else
        QVMSpinner::hideSpinner(panel, web);
}

void installWebPane() {
    // Registers the controller to be shown for the general view's web-page segue, and routes the
    // open-web-pages hook to that view's handler.
    QVMInterfaceFactory::shared().registerSegue<QVMWebPageController>(
        QString::fromLatin1(QVMGeneralViewController::kWebPageSegue), QVMInterfaceFactory::SegueKind::Show);
    QVMInterfaceHooks::shared().onOpenTranslateWebPages = [](QVMGeneralViewController *view) {
        view->onOpenTranslateWebPages();
    };
}
