#include "startup/QVMInterfaceHookCatalogue.h"

#include "panes/about/QVMAboutPanes.h"
#include "panes/crosspromo/QVMacCrossPromoService.h"
#include "panes/dictionary/QVMDicrionaryController.h"
#include "panes/general/QVMGeneralPanels.h"
#include "panes/history/QVMHistoryPane.h"
#include "panes/intro/QVMIntroPanes.h"
#include "panes/languages/QVMLanguagesPane.h"
#include "panes/messages/QVMServerMessages.h"
#include "panes/offline/QVMOfflineViewController.h"
#include "panes/photo/QVMPhotoRecognitionController.h"
#include "panes/popover/QVMTrayPopoverInstaller.h"
#include "panes/settings/QVMSettingsPanes.h"
#include "panes/shortcuts/QVMShortcutsInstaller.h"
#include "panes/support/QVMSupportPanes.h"
#include "startup/QVLaunchHooks.h"
#include "startup/QVWebModule.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/main/QVMGeneralViewController.h"

#include <QLabel>

namespace {

// Windows holding web views come from the web module, loaded when one is first opened. While the
// process's limits leave the web engine too little room, the Info tab is its cannot-start state
// alone, and the web page window says why it does not open.
QVMInterfaceFactory::Creator fromWebModule(const char *className, bool pane) {
    return [className, pane](QObject *parent) -> QObject * {
        QObject *made = QVWebModule::create(QString::fromLatin1(className), parent);
        if (made || !QVWebModule::refusedForLimits())
            return made;
        if (!pane) {
            QVMUtils::showErrorAlertWithMessage(QVWebModule::lastError());
            return nullptr;
        }
        auto *cannotStart = new QLabel(QVWebModule::lastError());
        cannotStart->setTextFormat(Qt::PlainText);
        cannotStart->setAlignment(Qt::AlignCenter);
        cannotStart->setWordWrap(true);
        cannotStart->setAccessibleName(cannotStart->text());
        return cannotStart;
    };
}

void installWebPanes(QVMInterfaceFactory &factory, QVMInterfaceHooks &hooks) {
    const QString segue = QString::fromLatin1(QVMGeneralViewController::kWebPageSegue);
    const QString info = QStringLiteral("QVMInfoViewController");
    factory.registerSegue(segue, fromWebModule("QVMWebPageController", false),
                          QVMInterfaceFactory::SegueKind::Show);
    factory.registerController(QStringLiteral("Settings"), info,
                               fromWebModule("QVMInfoViewController", true));
    // The module loads off the interface thread before the first of them is made.
    for (const QString &name : {segue, info})
        factory.setPreparation(name, {QVWebModule::isReady, QVWebModule::load});
    hooks.onOpenTranslateWebPages = [](QVMGeneralViewController *view) { view->onOpenTranslateWebPages(); };
}

} // namespace

namespace QVMInterfaceHookCatalogue {

void install(QVMInterfaceFactory &factory, QVMInterfaceHooks &hooks) {
    // Each pane adds one call here: its factory entries, then its hooks.
    installLanguagesPane(factory);
    installHistoryPane(factory);
    installServerMessages();
    installPhotoPane();
    installWebPanes(factory, hooks);
    QVMGeneralViewController::installDocumentHooks();
    hooks.openStatusItemDroppedFiles = [](QVMGeneralViewController *view, const QStringList &paths) {
        view->openStatusItemDroppedFiles(paths);
    };
    installTrayPopover();
    const QVMShortcutsLaunchSteps steps = installServicesAndShortcuts();
    QVLaunchHooks::shared().addService = steps.addService;
    QVLaunchHooks::shared().startObservingShortcuts = steps.startObservingShortcuts;
    installOfflinePane(factory);
    installSettingsPanes();
    installAboutPanes();
    installDictionaryPane(factory);
    installGeneralPanels(hooks);
    installCrossPromo();
    installSupportPanes();
    installIntroPanes(factory);
}

} // namespace QVMInterfaceHookCatalogue
