/*
 * Builds the settings content: a bold title, a framed row of tab buttons and a stacked widget
 * holding one empty page per tab. Panes are made lazily: the first time a tab shows, loadPane asks
 * the interface factory for the pane, waiting behind a spinner if its module must be prepared
 * first, and puts the pane's view into that tab's page. Every selection, whether from a click, a
 * keyboard shortcut or selectTab, goes through selectButton (analytics event and highlight) and
 * then showPane. m_tabToOpen must be set before the view loads, because viewDidLoad is where the
 * first tab is chosen.
 */
#include "QVMSettingsController.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/CustomButton.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/style/QVMColor.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One tab's fixed data: the name looked up in the interface factory, the analytics action sent on
// selection, and the localization key of the button title.
struct Tab {
    const char *pane;
    const char *action;
    const char *titleKey;
};

// Indices 0-4 keep the meaning every opener relies on; shortcuts came later.
constexpr Tab kTabs[QVMSettingsController::kTabCount] = {
    {"GeneralSettingsViewController", "General", "_loc_settings_tab_general"},
    {"QVMOfflineViewController", "Offline", "_loc_settings_tab_offline"},
    {"QVMAuthPreviewViewController", "Account - Info", "_loc_settings_tab_account"},
    {"QVMInfoViewController", "Info", "_loc_settings_tab_info"},
    {"QVMAboutViewController", "App info", "_loc_settings_tab_about"},
    {"QVMShortcutsSettingsViewController", "Shortcuts", "_loc_settings_tab_shortcuts"},
};

using TabButton = CustomButton;

// White text on the brand pink needs the pink a shade darker to stay readable.
QColor highlightColour() {
    return QVMColor::adjust(QVMColor::customPinkColor(), -12);
}

// The static_cast holds because loadView creates every button in m_buttons as a TabButton.
void colourTabButton(QAbstractButton *button, const QColor &background, const QColor &text) {
    auto *tab = static_cast<TabButton *>(button);
    tab->setBGColor(background);
    tab->setTextColor(text);
}

} // namespace

// Both vectors start with kTabCount entries: the panes all null and the loaded flags all false.
QVMSettingsController::QVMSettingsController(QObject *parent)
    : QVMBaseVC(parent), m_panes(kTabCount), m_loaded(kTabCount, false) {}

QString QVMSettingsController::trackActionForIndex(qint64 index) {
    // Unlike normalizedTab, an out-of-range index yields an empty action rather than tab 0's.
    if (index < 0 || index >= kTabCount)
        return QString();
    return QString::fromLatin1(kTabs[index].action);
}

QString QVMSettingsController::paneNameForTab(int index) {
    return QString::fromLatin1(kTabs[normalizedTab(index)].pane);
}

int QVMSettingsController::normalizedTab(qint64 index) {
    // For example, -1 and 6 both become 0, while 3 stays 3.
    return index >= 0 && index < kTabCount ? int(index) : 0;
}

QWidget *QVMSettingsController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("QVMSettingsController"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(12);

    m_windowTitle = new QLabel(view);
    m_windowTitle->setAlignment(Qt::AlignCenter);
    m_windowTitle->setMinimumHeight(44);
    QFont titleFont = m_windowTitle->font();
    titleFont.setBold(true);
    m_windowTitle->setFont(titleFont);
    layout->addWidget(m_windowTitle);

    auto *frame = new QFrame(view);
    frame->setFrameShape(QFrame::Box);
    frame->setForegroundRole(QPalette::Mid);
    m_buttonRow = frame;
    m_buttonRow->setObjectName(QStringLiteral("tabButtons"));
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    for (int i = 0; i < kTabCount; ++i) {
        auto *button = new TabButton(m_buttonRow);
        button->setText(QVLocalizedString(QString::fromLatin1(kTabs[i].titleKey)));
        // The tag is the tab index; the click lambda below also captures i and passes it to
        // tabButtonPressed.
        button->setProperty("tag", i);
        button->setFlat(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumHeight(30);
        button->setAccessibleName(button->text());
        button->setToolTip(button->text());
        connect(button, &QAbstractButton::clicked, this, [this, i] { tabButtonPressed(i); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    layout->addWidget(m_buttonRow);

    m_tabs = new QStackedWidget(view);
    for (int i = 0; i < kTabCount; ++i) {
        auto *page = new QWidget(m_tabs);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_tabs->addWidget(page);
    }
    layout->addWidget(m_tabs, 1);

    // WidgetWithChildrenShortcut keeps these shortcuts active only while focus is inside this
    // view. Previous-tab is bound to both Key_Tab and Key_Backtab with Shift, because Qt reports
    // Shift+Tab as Key_Backtab.
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), view);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { selectAdjacentTab(1); });
    for (const QKeySequence &sequence : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        auto *previous = new QShortcut(sequence, view);
        previous->setContext(Qt::WidgetWithChildrenShortcut);
        connect(previous, &QShortcut::activated, this, [this] { selectAdjacentTab(-1); });
    }
    // The button colours come from the palette's Window and WindowText roles, so a palette change
    // on the row must trigger recolouring; see eventFilter.
    m_buttonRow->installEventFilter(this);
    return view;
}

void QVMSettingsController::viewDidLoad() {
    const QString title = QVLocalizedString(QString::fromLatin1(kTitleKey));
    m_windowTitle->setText(title);
    m_windowTitle->setAccessibleName(title);
    // The window controller copies this object name into the window title and its accessible name.
    setObjectName(title);
    observeThemeColor();
    // The normalized index is written back, so tabToOpen() reports the tab that was actually
    // opened.
    const int tab = normalizedTab(m_tabToOpen);
    m_tabToOpen = tab;
    selectButton(tab);
    showPane(tab);
}

void QVMSettingsController::didChangeColorTheme(bool) {
    recolourButtons();
}

bool QVMSettingsController::eventFilter(QObject *watched, QEvent *event) {
    // This runs recolourButtons but does not consume the event; the base class still gets it.
    if ((watched == m_buttonRow || (isViewLoaded() && watched == view())) &&
        event->type() == QEvent::PaletteChange)
        recolourButtons();
    return QVMBaseVC::eventFilter(watched, event);
}

void QVMSettingsController::selectTab(qint64 tab) {
    const int index = normalizedTab(tab);
    m_tabToOpen = index;
    // Calling view() loads the view, and viewDidLoad then selects m_tabToOpen. That is why the
    // index is stored before this call rather than selected here.
    if (!isViewLoaded()) {
        view();
        return;
    }
    selectButton(index);
    showPane(index);
}

void QVMSettingsController::tabButtonPressed(int tag) {
    // This is null until loadView has run, so a press before the view exists does nothing.
    if (!m_tabs)
        return;
    const int index = normalizedTab(tag);
    selectButton(index);
    showPane(index);
}

void QVMSettingsController::selectAdjacentTab(int step) {
    // The modulo wraps around with six tabs: from tab 0 with step -1, (0 - 1 + 6) % 6 = 5, the
    // last tab; from tab 5 with step 1, 12 % 6 = 0.
    const int current = selectedTab() < 0 ? 0 : selectedTab();
    tabButtonPressed((current + step + kTabCount) % kTabCount);
}

void QVMSettingsController::selectButton(qint64 index) {
    const int tab = normalizedTab(index);
    // This event is sent on every call, including when the tab that is already selected is chosen
    // again.
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategory),
                                                        trackActionForIndex(tab), QVariantMap());
    DevLog(QString::fromLatin1(kSelectingLog), qint64(tab));
    m_selected = tab;
    recolourButtons();
}

void QVMSettingsController::recolourButtons() {
    // Before loadView nothing exists to colour; viewDidLoad's selectButton calls this again
    // afterwards.
    if (!m_buttonRow)
        return;
    const QPalette palette = view()->palette();
    for (int i = 0; i < m_buttons.size(); ++i) {
        QAbstractButton *button = m_buttons.at(i);
        // While m_selected is -1, no button matches, so all of them keep the plain palette
        // colours.
        const bool selected = i == m_selected;
        colourTabButton(button, selected ? highlightColour() : palette.color(QPalette::Window),
                        selected ? QColor(Qt::white) : palette.color(QPalette::WindowText));
        button->setAccessibleDescription(selected ? tr("Selected") : QString());
    }
}

int QVMSettingsController::selectedTab() const {
    return m_selected;
}

QList<QAbstractButton *> QVMSettingsController::tabButtons() const {
    return m_buttons;
}

QObject *QVMSettingsController::paneForTab(int index) const {
    if (index < 0 || index >= kTabCount)
        return nullptr;
    return m_panes.at(index);
}

QObject *QVMSettingsController::loadPane(int index) {
    index = normalizedTab(index);
    // The flag is set before any asynchronous preparation starts. A second call while the module
    // is still preparing therefore returns the still-null entry instead of starting again. Without
    // m_tabs, nothing is marked and null is returned.
    if (m_loaded.at(index) || !m_tabs)
        return m_panes.at(index);
    m_loaded[index] = true;
    const QString name = paneNameForTab(index);
    if (!QVMInterfaceFactory::shared().isPrepared(name)) {
        QWidget *page = m_tabs->widget(index);
        QVMSpinner::showSpinner(page, this);
        // The spinner stays on the page until the factory calls back; makePane then fills the
        // page.
        QVMInterfaceFactory::shared().prepare(name, this, [this, index, page] {
            QVMSpinner::hideSpinner(page, this);
            makePane(index);
        });
        // The caller gets null here even though the pane will appear later; paneForTab reports it
        // once it exists.
        return nullptr;
    }
    return makePane(index);
}

QObject *QVMSettingsController::makePane(int index) {
    QWidget *page = m_tabs->widget(index);
    const QString storyboard = QString::fromLatin1(kStoryboard);
    const QString name = paneNameForTab(index);
    QObject *pane = QVMInterfaceFactory::shared().hasController(storyboard, name)
                        ? QVMInterfaceFactory::shared().instantiateController(storyboard, name, this)
                        : nullptr;
    QWidget *paneView = nullptr;
    // A controller contributes its view, and a plain widget is used as it is. Any other object, or
    // none at all, leads to the placeholder below.
    if (auto *controller = qobject_cast<QVMBaseVC *>(pane))
        paneView = controller->view();
    else if (auto *widget = qobject_cast<QWidget *>(pane))
        paneView = widget;
    if (!paneView) {
        QVMInterfaceHooks::notAvailable(name.toLatin1().constData());
        // The unusable object is deleted, and its slot in m_panes stays null, so paneForTab
        // reports no pane for a tab showing the placeholder.
        delete pane;
        pane = nullptr;
        auto *placeholder = new QLabel(QVLocalizedString(QString::fromLatin1(kNotAvailableKey)), page);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setAccessibleName(placeholder->text());
        placeholder->setObjectName(QStringLiteral("placeholder"));
        paneView = placeholder;
    }
    page->layout()->addWidget(paneView);
    m_panes[index] = pane;
    return pane;
}

void QVMSettingsController::showPane(int index) {
    if (!m_tabs)
        return;
    // The page is shown right away even while its pane is still being prepared; the spinner shows
    // on it meanwhile.
    loadPane(index);
    m_tabs->setCurrentIndex(index);
}
