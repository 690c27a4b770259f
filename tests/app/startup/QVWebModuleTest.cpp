// The web windows come from the web module, loaded on first use and bound to the
// program's own interface (one factory), while the program itself starts without the web
// engine or the text recognition library.
#include "startup/QVWebModule.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"

#include "core/QVStoreConfiguration.h"
#include "panes/settings/QVMSettingsController.h"
#include "platform/AppPaths.h"
#include "platform/ResourceLimits.h"
#include "startup/QVMInterfaceHookCatalogue.h"
#include "startup/QVStoreMigration.h"
#include "ui/controls/QVMProgressOverlay.h"
#include "ui/foundation/QVMBaseVC.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/main/QVMGeneralViewController.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

TEST(WebModule, TheProgramStartsWithoutWebOrRecognitionLibrariesAndTheModuleMakesItsWindowsOnFirstUse) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(QV_APP_BINARY)});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QByteArray dynamic = readelf.readAllStandardOutput();
    ASSERT_TRUE(dynamic.contains("libQt6Widgets")) << dynamic.constData();
    // Each loads with the first window or picture that needs it.
    for (const char *onDemand : {"WebEngine", "tesseract", "gomp"})
        EXPECT_FALSE(dynamic.contains(onDemand)) << "the program loads " << onDemand << " at start";

    QVMInterfaceHookCatalogue::install(QVMInterfaceFactory::shared(), QVMInterfaceHooks::shared());
    EXPECT_FALSE(QVWebModule::isLoaded());
    EXPECT_FALSE(webEngineMapped());
    EXPECT_EQ(QVWebModule::create(QStringLiteral("NoSuchWindow"), nullptr), nullptr);
    EXPECT_TRUE(QVWebModule::lastError().contains(QStringLiteral("NoSuchWindow")));

    QVMInterfaceFactory::SegueKind kind = QVMInterfaceFactory::SegueKind::Modal;
    std::unique_ptr<QObject> page(QVMInterfaceFactory::shared().instantiateSegueDestination(
        QString::fromLatin1(QVMGeneralViewController::kWebPageSegue), nullptr, &kind));
    ASSERT_NE(page, nullptr) << QVWebModule::lastError().toStdString();
    EXPECT_STREQ(page->metaObject()->className(), "QVMWebPageController");
    EXPECT_EQ(kind, QVMInterfaceFactory::SegueKind::Show);
    // Bound to the program's base class (one meta-object), not to a copy of its own.
    EXPECT_NE(qobject_cast<QVMBaseVC *>(page.get()), nullptr);
    EXPECT_TRUE(QVWebModule::isLoaded());
    EXPECT_TRUE(webEngineMapped());
}

// In a process of its own, with the probe module in place of the web module and its load held
// until the gate opens: opens the web-page window, or the Info tab (QV_TEST_OPEN=info), twice.
TEST(WebModuleChild, DISABLED_OpenWhileTheModuleLoads) {
    QTemporaryDir home;
    platform::AppPaths::setRoot(home.path());
    ASSERT_FALSE(QVStoreConfiguration::configureDefaultStore(QVStoreMigration::migrationBlock()));
    QVMInterfaceHookCatalogue::install(QVMInterfaceFactory::shared(), QVMInterfaceHooks::shared());
    QVMBaseVC opener;
    QVMSettingsController settings;
    const bool info = qEnvironmentVariable("QV_TEST_OPEN") == QLatin1String("info");
    const QString segue = QString::fromLatin1(QVMGeneralViewController::kWebPageSegue);
    for (int ask = 0; ask < 2; ++ask)
        info ? settings.selectTab(3) : void(opener.performSegueWithIdentifier(segue));
    QWidget *busy = info ? settings.tabController()->widget(3) : opener.view();
    qvtest::spin(100);
    EXPECT_NE(QVMProgressOverlay::HUDForView(busy), nullptr) << "busy while the module loads";
    ASSERT_TRUE(QFile(qEnvironmentVariable("QV_TEST_MODULE_GATE")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !QVMProgressOverlay::HUDForView(busy); }, 10000));
    void *module = dlopen(QV_TEST_PROBE_MODULE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(*static_cast<pid_t *>(dlsym(module, "qvTestModuleLoadedOn")), gettid());
    EXPECT_EQ(*static_cast<QByteArrayList *>(dlsym(module, "qvTestModuleDone")),
              QByteArrayList{info ? "QVMInfoViewController" : "QVMWebPageController"}); // once
}

// The interface thread never waits for the web module: its window and tab show busy meanwhile.
TEST(WebModule, TheWebWindowsLoadTheModuleOffTheInterfaceThreadBusyMeanwhile) {
    for (const char *open : {"segue", "info"}) {
        SCOPED_TRACE(open);
        QTemporaryDir gate;
        auto child = qvtest::startChildTest(QStringLiteral("WebModuleChild.DISABLED_OpenWhileTheModuleLoads"),
                                            {{"QV_WEB_MODULE", QV_TEST_PROBE_MODULE},
                                             {"QV_TEST_OPEN", open},
                                             {"QV_TEST_MODULE_GATE", gate.filePath(QStringLiteral("open"))}});
        EXPECT_FALSE(qvtest::finishChild(*child, 60000).isEmpty());
    }
}

// In a process of its own: the Info tab opened under the limit QV_TEST_LIMIT names.
TEST(WebModuleChild, DISABLED_OpenInfoUnderALimit) {
    QTemporaryDir home;
    platform::AppPaths::setRoot(home.path());
    ASSERT_FALSE(QVStoreConfiguration::configureDefaultStore(QVStoreMigration::migrationBlock()));
    QVMInterfaceHookCatalogue::install(QVMInterfaceFactory::shared(), QVMInterfaceHooks::shared());
    const bool files = qEnvironmentVariable("QV_TEST_LIMIT") == QLatin1String("files");
    rlimit limit{};
    ASSERT_EQ(getrlimit(files ? RLIMIT_NOFILE : RLIMIT_AS, &limit), 0);
    // Room for this test (a sanitizer's reservations included), far from what the engine needs.
    limit.rlim_cur = files ? platform::ResourceLimits::descriptors().used + 20
                           : platform::ResourceLimits::addressSpace().used + (rlim_t(1) << 30);
    ASSERT_EQ(setrlimit(files ? RLIMIT_NOFILE : RLIMIT_AS, &limit), 0);
    QVMSettingsController settings;
    settings.selectTab(3);
    QLabel *said = nullptr;
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return (said = settings.tabController()->widget(3)->findChild<QLabel *>()); }, 10000));
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("Web pages cannot be shown here: ")));
    EXPECT_TRUE(said->text().contains(QString::number(files ? limit.rlim_cur : limit.rlim_cur >> 20)))
        << said->text().toStdString();
    EXPECT_FALSE(QVWebModule::isLoaded());
    EXPECT_FALSE(webEngineMapped());
}

// Under a limit too low for the web engine nothing of it loads (its libraries and their GL context
// crashed the program as they loaded), and the Info tab says which limit.
TEST(WebModule, ALimitTooLowKeepsTheWebEngineUnloadedAndTheInfoTabSaysWhy) {
    for (const char *limit : {"files", "address space"}) {
        SCOPED_TRACE(limit);
        auto child = qvtest::startChildTest(QStringLiteral("WebModuleChild.DISABLED_OpenInfoUnderALimit"),
                                            {{"QV_TEST_LIMIT", limit}});
        EXPECT_FALSE(qvtest::finishChild(*child, 60000).isEmpty());
    }
}
