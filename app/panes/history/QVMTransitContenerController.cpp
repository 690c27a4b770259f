/*
 * Builds a panel with a bar of three flat buttons (source language, target language, and a
 * history/dictionary toggle) above a HistoryAndLanguagesTabViewController that holds the pages.
 * Button clicks go through callSplit, which forwards to a QVMGeneralAndHistorySplitController
 * parent when there is one and otherwise drives the tab pages itself. The language captions follow
 * the settings: two notifications and a watch on the settings record's languageFrom and languageTo
 * fields all end in updateLanguageNames. The toggle caption follows the tabs' shownChanged signal,
 * and the watch and observer tokens made in viewDidLoad are released in the destructor.
 */
#include "QVMTransitContenerController.h"

#include "panes/history/HistoryAndLanguagesTabViewController.h"
#include "panes/languages/QVMLanguagesViewController.h"

#include "core/settings/QVSettingsService.h"
#include "services/languages/QVLanguageService.h"
#include "ui/controls/CustomButton.h"
#include "ui/main/QVMGeneralAndHistorySplitController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The nearest owner that takes the language list's reports (the main window controller).
QObject *languageDelegateAbove(QObject *object) {
    // Starts at the object itself and walks up the QObject parents, so the nearest object whose
    // meta-object declares that exact signature wins.
    for (QObject *up = object; up; up = up->parent()) {
        if (up->metaObject()->indexOfMethod("languageDidUpdate(QObject*)") >= 0)
            return up;
    }
    // No owner declares the method; the caller then leaves the tabs without a language delegate.
    return nullptr;
}

} // namespace

QVMTransitContenerController::QVMTransitContenerController(QObject *parent) : QVMBaseVC(parent) {}

QVMTransitContenerController::~QVMTransitContenerController() {
    // The notification callbacks capture a raw this, so the watch and every observer are dropped
    // before the object goes away.
    m_languagesToken.invalidate();
    for (const auto token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

QWidget *QVMTransitContenerController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QVMTransitContenerView"));
    root->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(root);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 0);
    m_from = new CustomButton(bar);
    m_from->setToolTip(tr("Choose the language to translate from"));
    m_to = new CustomButton(bar);
    m_to->setToolTip(tr("Choose the language to translate into"));
    m_toggle = new CustomButton(tr("Dictionary"), bar);
    m_toggle->setAccessibleName(tr("History or dictionary"));
    m_toggle->setToolTip(tr("Switch the panel between the history and the dictionary"));
    for (CustomButton *button : {m_from, m_to, m_toggle}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    // Index 2 falls after the two language buttons, so the stretch pushes the toggle to the right
    // end of the bar.
    row->insertStretch(2, 1);
    layout->addWidget(bar);
    m_tabs = new HistoryAndLanguagesTabViewController(this);
    // The tabs' view takes all the height left under the bar.
    layout->addWidget(m_tabs->view(), 1);
    return root;
}

void QVMTransitContenerController::viewDidLoad() {
    // Tab order runs source, target, toggle, then the history button of the tabs' additional
    // group; the tabs exist because loadView has already run.
    QWidget::setTabOrder(m_from, m_to);
    QWidget::setTabOrder(m_to, m_toggle);
    QWidget::setTabOrder(m_toggle, m_tabs->additionalTabs()->historyButton());
    if (QObject *delegate = languageDelegateAbove(this))
        m_tabs->setDelegateLanguage(delegate);
    connect(m_from, &QPushButton::clicked, this, [this] { callSplit("from"); });
    connect(m_to, &QPushButton::clicked, this, [this] { callSplit("to"); });
    connect(m_toggle, &QPushButton::clicked, this, [this] { callSplit("history"); });
    auto &center = platform::NotificationCenter::defaultCenter();
    // Either notification also rebuilds the settings watch, so it always follows the record that
    // defaultSettings currently returns.
    for (const char *name : {QVMLanguagesViewController::kDidSelectLanguageNotification,
                             QVLanguageService::kSettingsDidChangedNotification})
        m_observers << center.addObserver(QString::fromLatin1(name), [this](const QVariantMap &) {
            observeLanguages();
            updateLanguageNames();
        });
    // The first call sets the watch and captions before any notification arrives.
    observeLanguages();
    updateLanguageNames();
    connect(m_tabs, &HistoryAndLanguagesTabViewController::shownChanged, this,
            &QVMTransitContenerController::updateToggle);
    updateToggle();
}

// The pair can change anywhere (the toolbar's swap, a history row, another window): the
// settings record itself is watched.
void QVMTransitContenerController::observeLanguages() {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    m_languagesToken.invalidate();
    // The old watch is already dropped; a null or unmanaged record gets no new one, and the
    // captions then change only on the two notifications.
    if (settings.isNull() || !settings.isManaged())
        return;
    // The callback holds a QPointer, so a change delivered after the controller is gone does
    // nothing; a change that reports deletion is ignored as well.
    QPointer<QVMTransitContenerController> self(this);
    m_languagesToken = settings.observe(
        [self](const platform::ObjectChange &change) {
            if (self && !change.deleted)
                self->updateLanguageNames();
        },
        {QStringLiteral("languageFrom"), QStringLiteral("languageTo")});
}

// True only when page 0 is current and its additional group is in the Dictionary state; false
// while the tabs or the group are missing.
bool QVMTransitContenerController::isDictionaryShown() const {
    return m_tabs && m_tabs->currentPage() == 0 && m_tabs->additionalTabs() &&
           m_tabs->additionalTabs()->currentAdditionalState() == QVMAdditionalTabsController::Dictionary;
}

void QVMTransitContenerController::updateToggle() {
    // The caption names the page a click leads to: "History" while the dictionary is shown,
    // otherwise "Dictionary".
    if (m_toggle)
        m_toggle->setText(isDictionaryShown() ? tr("History") : tr("Dictionary"));
}

void QVMTransitContenerController::updateLanguageNames() {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    // The appended triangle marks each language button as opening a list.
    m_from->setText(settings.languageFrom().languageName() + QStringLiteral(" \u25BE"));
    m_to->setText(settings.languageTo().languageName() + QStringLiteral(" \u25BE"));
    // Heard with the choice, as the quick translator's buttons are.
    m_from->setAccessibleName(tr("Source language: %1").arg(settings.languageFrom().languageName()));
    m_to->setAccessibleName(tr("Target language: %1").arg(settings.languageTo().languageName()));
}

void QVMTransitContenerController::callSplit(const char *action) {
    // Only a direct parent of the split class is used; it is cast, not searched for up the chain.
    auto *split = qobject_cast<QVMGeneralAndHistorySplitController *>(parent());
    const QByteArray which(action);
    if (!split) {
        // Outside the main window (tests, samples): straight to the pages.
        if (which == "from")
            showLanguagesForSide(1);
        else if (which == "to")
            showLanguagesForSide(2);
        else if (isDictionaryShown())
            showHistory();
        else
            showDictionaryOrConjugations();
        return;
    }
    if (which == "from") {
        split->onLanguageFrom();
    } else if (which == "to") {
        split->onLanguageTo();
    } else {
        // The toggle turns to the page that is not shown, whatever the split view last asked for.
        split->setHistoryShow(!isDictionaryShown());
        split->onHistory();
    }
    // Refreshed after every routed click, in addition to the shownChanged connection.
    updateToggle();
}

void QVMTransitContenerController::showLanguagesForSide(uint side) {
    // view() forces loadView and viewDidLoad, so m_tabs exists even when these are called before
    // the panel was ever shown.
    view();
    m_tabs->showLanguagesForSide(side);
}

void QVMTransitContenerController::showDictionaryOrConjugations() {
    view();
    m_tabs->showDictionaryOrConjugations();
}

void QVMTransitContenerController::showHistory() {
    view();
    m_tabs->showHistory();
    // Page 0 alone would leave the group on its Dictionary tab.
    if (QVMAdditionalTabsController *group = m_tabs->additionalTabs();
        group && group->currentAdditionalState() == QVMAdditionalTabsController::Dictionary)
        group->showHistory();
}
