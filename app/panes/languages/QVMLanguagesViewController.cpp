/*
 * Presents a searchable language list for one side of the translation pair (m_sideIndex 1 is the
 * source, any other value the target), either as a page inside a panel or as a popup or dialog
 * window. Every search edit rebuilds the model from the languages data source, hides headers
 * marked not to show, refreshes the touch bar and, for a non-empty search, selects the first
 * language. A choice by click, Return or touch bar goes through itemSelected, which stores the
 * language in the settings, swapping the sides when it matches the other side, calls the language
 * delegate and posts kDidSelectLanguageNotification. onClose then closes a popup or asks
 * m_delegate to show history, and a popup that disappears notifies the delegate and deletes this
 * controller.
 */
#include "QVMLanguagesViewController.h"

#include "panes/languages/QVMLanguagesListModel.h"
#include "panes/languages/QVMLanguagesTableViewCell.h"

#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVSettingsService.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/foundation/QVMAccessibility.h"
#include "ui/foundation/QVMUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Analytics category for every event sent here.
const QString kCategory = QStringLiteral("Main screen");

// Calls method(QObject*) only when the target's meta-object declares that exact signature; returns
// false for a null target, a missing method or a failed call, so a delegate without the method is
// skipped silently.
bool invokeWithController(QObject *target, const char *method, QObject *controller) {
    if (!target)
        return false;
    const QByteArray signature = QByteArray(method) + "(QObject*)";
    if (target->metaObject()->indexOfMethod(signature.constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(target, method, Q_ARG(QObject *, controller));
}

} // namespace

QVMLanguagesViewController::QVMLanguagesViewController(QObject *parent) : QVMBaseVC(parent) {
    // The touch bar is a child of this controller; its delegate is cleared in the destructor so it
    // stops calling back during destruction.
    m_touchBar = new QVMLanguageTouchBarController(this);
    m_touchBar->setDelegate(this);
}

QVMLanguagesViewController::~QVMLanguagesViewController() {
    m_touchBar->setDelegate(nullptr);
}

QWidget *QVMLanguagesViewController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QVMLanguagesView"));
    root->setAccessibleName(tr("Languages"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    m_searchField = new QLineEdit(root);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    QVMAccessibility::nameClearButton(m_searchField, tr("Clear the search"));
    m_searchField->setAccessibleName(tr("Search languages"));
    m_searchField->setToolTip(
        tr("Type part of a language's name; Up and Down move in the list, Return chooses"));
    layout->addWidget(m_searchField);

    m_table = new QListView(root);
    m_table->setObjectName(QStringLiteral("languagesTable"));
    m_table->setAccessibleName(tr("Languages"));
    m_table->setToolTip(tr("Click a language or press Return to choose it"));
    m_table->setUniformItemSizes(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSpacing(0);
    m_model = new QVMLanguagesListModel(this);
    m_cell = new QVMLanguagesTableViewCell(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_cell);
    layout->addWidget(m_table, 1);
    QWidget::setTabOrder(m_searchField, m_table);
    // Focus given to the whole view lands in the search field.
    root->setFocusProxy(m_searchField);
    return root;
}

void QVMLanguagesViewController::viewDidLoad() {
    m_searchField->setPlaceholderText(QVLocalizedString(QString::fromLatin1(kSearchPlaceholderKey)));
    // textEdited, unlike textChanged, fires only on user edits, so setting the text from code
    // neither rebuilds the list nor sends the search event.
    connect(m_searchField, &QLineEdit::textEdited, this, &QVMLanguagesViewController::controlTextDidChange);
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    // Each flag image that loads later repaints the list viewport so its row shows it.
    connect(m_cell, &QVMLanguagesTableViewCell::flagLoaded, m_table->viewport(),
            qOverload<>(&QWidget::update));
    // All three get the filter, so arrows, Return and Escape work wherever focus sits.
    m_searchField->installEventFilter(this);
    m_table->installEventFilter(this);
    view()->installEventFilter(this);
    // The list starts unfiltered.
    updateDataWithSearchText({});
}

void QVMLanguagesViewController::setSideIndex(uint side) {
    // Before the view loads the side is only stored; viewDidLoad builds the list for it.
    m_sideIndex = side;
    if (isViewLoaded())
        updateDataWithSearchText(m_searchField->text());
}

void QVMLanguagesViewController::setDelegateLanguage(QObject *delegate) {
    m_delegateLanguage = delegate;
}

const FVCompositeArray &QVMLanguagesViewController::dataSource() const {
    return m_model->dataSource();
}

QString QVMLanguagesViewController::currentLocaleForSide() const {
    // Side 1 reads languageFrom; any other side, 0 included, reads languageTo.
    return m_sideIndex == 1 ? QVSettingsService::languageFrom() : QVSettingsService::languageTo();
}

void QVMLanguagesViewController::updateDataWithSearchText(const QString &searchText) {
    // view() makes sure the widgets exist when this runs before the list was ever shown.
    view();
    const FVCompositeArray list =
        m_languagesDataSource.dataSourceWithLanguageDirection(m_sideIndex, searchText);
    m_model->setDataSource(list, currentLocaleForSide());
    // Only header rows whose isShow is false are hidden; language rows always stay visible.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_table->setRowHidden(row, list.isHeaderAtIndex(row) && !list.headerAtIndex(row).isShow());
    m_touchBar->updateDataWithDataSource(list);
    // Only a non-empty search moves the selection.
    if (!searchText.isEmpty())
        selectFirstLanguage();
}

void QVMLanguagesViewController::selectFirstLanguage() {
    // Searches forward from row 0 for the first language row; -1 when there is none, leaving the
    // selection as it was.
    const int row = m_model->languageRowFrom(0, 1);
    if (row >= 0)
        m_table->setCurrentIndex(m_model->index(row));
}

void QVMLanguagesViewController::controlTextDidChange(const QString &text) {
    // One search event per appearance, since viewWillAppear clears the flag.
    if (!m_searchUsed) {
        m_searchUsed = true;
        QVMGeneralServices::shared().analytics().trackEvent(kCategory,
                                                            QStringLiteral("List Language - Use Search"), {});
    }
    updateDataWithSearchText(text);
}

void QVMLanguagesViewController::moveSelection(int step) {
    // With no current row the start lies just outside the list, so the first step reaches the
    // first row going down or the last going up; for example 10 rows and Up give current 10 and a
    // search from row 9 backwards.
    const int current = m_table->currentIndex().isValid() ? m_table->currentIndex().row()
                                                          : (step > 0 ? -1 : m_model->rowCount());
    const int row = m_model->languageRowFrom(current + step, step);
    // No language row in that direction: the selection stays, so the list does not wrap.
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    m_table->setCurrentIndex(index);
    m_table->scrollTo(index);
}

bool QVMLanguagesViewController::chooseRow(int row) {
    const FVCompositeArray &list = m_model->dataSource();
    // Out-of-range rows and header rows are refused, so clicking a header does nothing.
    if (row < 0 || row >= list.countOfItems() || list.isHeaderAtIndex(row))
        return false;
    const QVLanguageRealm language = list.languageAtIndex(row);
    if (language.isNull())
        return false;
    // itemSelected can delete this controller through the delegate or the notification; when it
    // has, nothing more is done but true is still returned.
    QPointer<QVMLanguagesViewController> self(this);
    itemSelected(language, m_sideIndex);
    if (!self)
        return true;
    trackLanguageSelection(language);
    onClose();
    return true;
}

void QVMLanguagesViewController::didSelectItem(const QVLanguageRealm &language,
                                               QVMLanguageTouchBarController *controller) {
    Q_UNUSED(controller)
    QPointer<QVMLanguagesViewController> self(this);
    itemSelected(language, m_sideIndex);
    // Unlike chooseRow, the touch bar path sends no analytics event.
    if (self)
        onClose();
}

void QVMLanguagesViewController::itemSelected(const QVLanguageRealm &language, uint direction) {
    // The recent list is updated even when the language already holds this side, which then
    // changes nothing else.
    QVSettingsService::addRecentlyLanguage(language);
    const QString current =
        direction == 1 ? QVSettingsService::languageFrom() : QVSettingsService::languageTo();
    if (language.localeIdentifier() == current)
        return;
    const QString other =
        direction == 1 ? QVSettingsService::languageTo() : QVSettingsService::languageFrom();
    platform::Error error;
    // Example: with English as source and French as target, choosing French as source calls
    // changeLanguages, giving French to English, instead of setting French on both sides.
    if (!other.isEmpty() && language.localeIdentifier() == other) {
        // One language on both sides would translate nothing: the sides trade places instead,
        // which automatic detection cannot do (it never names a target).
        error = QVSettingsService::changeLanguages();
        // A refused swap shows an alert naming the language, and nothing is updated or posted.
        if (error) {
            QVMUtils::showErrorAlertWithMessage(
                platform::format(QVLocalizedString(QStringLiteral("_loc_language_same_pair_refused")),
                                 language.languageName()));
            return;
        }
    } else {
        error = direction == 1 ? QVSettingsService::setLanguageFrom(language)
                               : QVSettingsService::setLanguageTo(language);
    }
    // A failed set stops silently: no delegate call and no notification.
    if (error)
        return;
    // Moves the list's current-language mark only when the view exists.
    if (isViewLoaded())
        m_model->setCurrentLocale(currentLocaleForSide());
    invokeWithController(m_delegateLanguage, "languageDidUpdate", this);
    // Posted after the delegate call; the transit panel listens for it to refresh its language
    // captions.
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kDidSelectLanguageNotification));
}

void QVMLanguagesViewController::trackLanguageSelection(const QVLanguageRealm &language) {
    // The search field is null until the view loads, which counts as no search.
    const QString search = m_searchField ? m_searchField->text() : QString();
    QVariantMap params{
        {m_sideIndex == 1 ? QStringLiteral("language_from") : QStringLiteral("language_to"),
         language.localeIdentifier()},
        {QStringLiteral("use_search"), search.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes")}};
    // The query itself is sent only when there is one.
    if (!search.isEmpty())
        params.insert(QStringLiteral("search_query"), search);
    QVMGeneralServices::shared().analytics().trackEvent(
        kCategory, QStringLiteral("List Language - Choice Language"), params);
}

void QVMLanguagesViewController::onClose() {
    // A popup closes its own window; a panel page instead asks m_delegate for showHistory, invoked
    // by name through the meta-object.
    if (m_popup) {
        view()->close();
        return;
    }
    if (m_delegate)
        QMetaObject::invokeMethod(m_delegate, "showHistory");
}

void QVMLanguagesViewController::showAsWindow(Qt::WindowFlags flags, const QPoint &position) {
    // From here on onClose, Escape and viewWillDisappear treat the controller as a popup.
    m_popup = true;
    QWidget *window = view();
    // Detached from any panel so it becomes a top-level window.
    window->setParent(nullptr);
    window->setWindowFlags(flags);
    // Closing only hides the window; the controller itself is deleted later, from
    // viewWillDisappear.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(320, 440);
    window->move(position);
    window->show();
    window->activateWindow();
    m_searchField->setFocus(Qt::PopupFocusReason);
}

void QVMLanguagesViewController::showRelativeToWidget(QWidget *anchor) {
    if (!anchor) {
        showWindow();
        return;
    }
    // Opens under the anchor's bottom left corner.
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // Clamps the 320 by 440 window into the screen's available area, and qMax keeps the upper
        // bound from dropping below the lower on a small screen; for example with available x from
        // 0 to 1919, an anchor at x 1800 gives x 1599.
        position.setX(
            qBound(available.left(), position.x(), qMax(available.left(), available.right() - 320)));
        position.setY(qBound(available.top(), position.y(), qMax(available.top(), available.bottom() - 440)));
    }
    showAsWindow(Qt::Popup, position);
}

void QVMLanguagesViewController::showWindow() {
    QPoint position;
    // Offsets by half of 320 by 440 to center the window; with no primary screen it stays at the
    // origin.
    if (const QScreen *screen = QApplication::primaryScreen())
        position = screen->availableGeometry().center() - QPoint(160, 220);
    showAsWindow(Qt::Dialog, position);
    view()->setWindowTitle(tr("Languages"));
}

void QVMLanguagesViewController::viewWillAppear() {
    // Rebuilds with the kept search text so the list reflects settings changed while it was
    // hidden.
    m_searchUsed = false;
    updateDataWithSearchText(m_searchField->text());
}

void QVMLanguagesViewController::viewDidAppear() {
    QVMGeneralServices::shared().analytics().trackEvent(kCategory,
                                                        m_sideIndex == 1
                                                            ? QStringLiteral("Click List language from")
                                                            : QStringLiteral("Click List language to"),
                                                        {});
}

void QVMLanguagesViewController::viewWillDisappear() {
    // Only a popup was opened by a button that waits for it; a panel page just hides.
    if (!m_popup)
        return;
    // The opener is told before the controller deletes itself once control returns to the event
    // loop.
    invokeWithController(m_delegateLanguage, "languageControllerWillDismiss", this);
    deleteLater();
}

bool QVMLanguagesViewController::eventFilter(QObject *watched, QEvent *event) {
    // Handles key presses only from the search field, the list and the view.
    if (event->type() == QEvent::KeyPress &&
        (watched == m_searchField || watched == m_table || watched == view())) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            moveSelection(key->key() == Qt::Key_Down ? 1 : -1);
            // Consumed so neither the line edit nor the list moves on its own as well.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_table->currentIndex().isValid())
                chooseRow(m_table->currentIndex().row());
            // Return is consumed even when no row is current.
            return true;
        case Qt::Key_Escape:
            if (m_popup) {
                view()->close();
                return true;
            }
            // Escape outside a popup goes on to the base filter.
            break;
        default:
            break;
        }
    }
    return QVMBaseVC::eventFilter(watched, event);
}
