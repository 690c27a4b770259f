/*
 * Builds a horizontal splitter with the main translation view as item 0 and, when the interface
 * factory can make the "Main" / "QVMTransitContenerController" controller, that panel's view as
 * item 1, then sends the toolbar's segments and the panel buttons to the two controllers.
 * viewDidLoad reads itemCount and m_panelView, so it depends on loadView having built the split.
 * Calls to the panel go by method name through Qt's meta-object system, so a missing panel or
 * method is reported through notAvailable. m_isHistoryShow records which page onHistory asked for
 * last.
 */
#include "ui/main/QVMGeneralAndHistorySplitController.h"

#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/QVMSegmentedControl.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/main/QVMGeneralViewController.h"

#include "platform/UserDefaults.h"

#include <QSplitter>

QVMGeneralAndHistorySplitController::QVMGeneralAndHistorySplitController(QObject *parent)
    : QVMBaseVC(parent) {}

QWidget *QVMGeneralAndHistorySplitController::loadView() {
    m_split = new QSplitter(Qt::Horizontal);
    m_split->setObjectName(QStringLiteral("QVMGeneralAndHistorySplitView"));
    m_split->setChildrenCollapsible(false);
    m_general = new QVMGeneralViewController(this);
    m_split->addWidget(m_general->view());
    // Item 0 takes all extra width; the panel, added at stretch 0, keeps its own width when the
    // window grows.
    m_split->setStretchFactor(0, 1);
    // The right-hand panel is a part of its own; without it the view fills the window.
    const QString panelName = QStringLiteral("QVMTransitContenerController");
    if (QVMInterfaceFactory::shared().hasController(QStringLiteral("Main"), panelName))
        m_panel =
            QVMInterfaceFactory::shared().instantiateController(QStringLiteral("Main"), panelName, this);
    // qobject_cast gives null both when no panel was made and when the made object is not a
    // QVMBaseVC; either way the split keeps one item, and every panel toggle checks itemCount or
    // m_panelView first.
    if (auto *panel = qobject_cast<QVMBaseVC *>(m_panel.data())) {
        m_panelView = panel->view();
        m_split->addWidget(m_panelView);
        m_split->setStretchFactor(1, 0);
    } else {
        QVMInterfaceHooks::notAvailable("QVMTransitContenerController");
    }
    return m_split;
}

void QVMGeneralAndHistorySplitController::viewDidLoad() {
    m_isHistoryShow = true;
    // The stored choice applies only with both items present: a stored 1 hides the panel, and any
    // other value shows it.
    if (itemCount() >= 2)
        setPanelCollapsed(
            QVMUtils::sharedDefaults().integerForKey(QString::fromLatin1(kUserDefaultHistoryViewShow)) == 1);
    QVMInterfaceHooks::call(QVMInterfaceHooks::shared().checkServerMessageIfNeed, "checkServerMessageIfNeed",
                            this);
}

int QVMGeneralAndHistorySplitController::itemCount() const {
    return m_split ? m_split->count() : 0;
}

bool QVMGeneralAndHistorySplitController::isPanelCollapsed() const {
    return !m_panelView || m_panelView->isHidden();
}

void QVMGeneralAndHistorySplitController::setPanelCollapsed(bool collapsed) {
    if (!m_panelView)
        return;
    m_panelView->setHidden(collapsed);
    // The window learns at once how much room the split needs now.
    m_split->updateGeometry();
}

void QVMGeneralAndHistorySplitController::onCollapseHistoryController(QVMSegmentedControl *sender) {
    switch (sender->selectedSegment()) {
    case 2: {
        if (itemCount() < 2)
            return;
        // The new state is the opposite of what is visible now, and it is stored as 1 for hidden
        // and 0 for shown, the same encoding viewDidLoad reads back; analytics records "off" when
        // hiding.
        const bool collapse = !isPanelCollapsed();
        setPanelCollapsed(collapse);
        QVMUtils::sharedDefaults().setInteger(collapse ? 1 : 0,
                                              QString::fromLatin1(kUserDefaultHistoryViewShow));
        QVMGeneralServices::shared().analytics().trackEvent(
            QStringLiteral("Main screen"), QStringLiteral("Panel Right"),
            {{QStringLiteral("panel_right"), collapse ? QStringLiteral("off") : QStringLiteral("on")}});
        break;
    }
    case 1:
        // Each text panel's segment clears the other one's selection before collapsing its own
        // panel.
        sender->setSelected(false, 0);
        m_general->collapseOriginalPanel();
        break;
    case 0:
        sender->setSelected(false, 1);
        m_general->collapseTranslatePanel();
        break;
    default:
        break;
    }
}

void QVMGeneralAndHistorySplitController::onLanguageFrom() {
    // The side goes as uint 1 for the source and 2 for the result; invokeMethod returns false when
    // the panel has no invokable method of that name and argument type, which is reported like a
    // missing panel.
    if (!m_panel || !QMetaObject::invokeMethod(m_panel, "showLanguagesForSide", Q_ARG(uint, 1u)))
        QVMInterfaceHooks::notAvailable("showLanguagesForSide");
}

void QVMGeneralAndHistorySplitController::onLanguageTo() {
    if (!m_panel || !QMetaObject::invokeMethod(m_panel, "showLanguagesForSide", Q_ARG(uint, 2u)))
        QVMInterfaceHooks::notAvailable("showLanguagesForSide");
}

void QVMGeneralAndHistorySplitController::onHistory() {
    // The flag flips before the call and stays flipped even if the call fails, so the first call
    // after load asks for dictionary or conjugations.
    m_isHistoryShow = !m_isHistoryShow;
    const char *method = m_isHistoryShow ? "showHistory" : "showDictionaryOrConjugations";
    if (!m_panel || !QMetaObject::invokeMethod(m_panel, method))
        QVMInterfaceHooks::notAvailable(method);
}
