// The windows in German: no text the English table holds is left on screen, and
// the catalogue's language names follow the interface language.
#include "PanesTestSupport.h"
#include "app/ui/LocalizationWalk.h"

#include "core/localization/DJLocalizationSystem.h"
#include "panes/about/QVMAboutPanes.h"
#include "panes/general/QVMGeneralPanels.h"
#include "panes/history/QVMAdditionalTabsController.h"
#include "panes/info/QVMInfoViewController.h"
#include "panes/offline/QVMOfflineViewController.h"
#include "panes/photo/QVMPhotoRecognitionController.h"
#include "panes/popover/QVMGenaralPopoverViewController.h"
#include "panes/settings/QVMSettingsPanes.h"
#include "panes/settings/QVMSettingsWindowController.h"
#include "panes/web/QVMWebPageController.h"
#include "services/analysis/QVPartOfSpeechService.h"
#include "services/graphics/QVMStyleService.h"
#include "services/languages/QVLanguageService.h"
#include "support/ChildProcess.h"
#include "support/XvfbSession.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMWindowPlacement.h"
#include "ui/main/QVMGeneralAndHistorySplitController.h"

#include <QApplication>
#include <QHash>
#include <QRegion>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

using namespace panestest;

namespace {

// The service's own titles of the parts of speech, which the fixture's fake spells in English.
class TableAnalysis : public uitest::FakeAnalysis {
public:
    QStringList partsOfSpeechTitlesArray() override {
        return QVPartOfSpeechService::partsOfSpeechTitlesArray();
    }
};

class InterfaceLanguageTest : public PanesOnlineTest {
protected:
    void SetUp() override {
        PanesOnlineTest::SetUp();
        analysis = std::make_shared<TableAnalysis>();
        QVMGeneralServices::shared().setAnalysis(analysis);
        installGeneralPanels(QVMInterfaceHooks::shared());
        installSettingsPanes();
        installAboutPanes();
        installInfoPane();
        installOfflinePane(QVMInterfaceFactory::shared());
        setPair(QStringLiteral("en_GB"), QStringLiteral("de_DE"));
    }
    void TearDown() override {
        m_windows.clear();
        qvtest::spin(10);
        // Other suites expect these tabs missing.
        removeSettingsPanes();
        removeAboutPanes();
        removeInfoPane();
        QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                       QStringLiteral("QVMOfflineViewController"));
        switchTo(QStringLiteral("en"));
        PanesOnlineTest::TearDown();
    }
    // As the settings tab does before the windows are rebuilt.
    static void switchTo(const QString &language) {
        DJLocalizationSystem::shared().setLanguage(language);
        EXPECT_FALSE(QVLanguageService::localizeLanguageNames());
    }
    // Each window a newcomer meets, every page of it made.
    QList<std::pair<const char *, QWidget *>> openEveryWindow() {
        QList<std::pair<const char *, QWidget *>> roots;
        openWindow();
        QVMGeneralAndHistorySplitController *split = window->splitController();
        // Every page of the side panel: the language list, the dictionary, then the history tabs.
        split->onLanguageFrom();
        split->onHistory();
        split->onHistory();
        for (auto *tabs : window->findChildren<QVMAdditionalTabsController *>()) {
            tabs->showDictionary();
            tabs->showBookmarks();
            tabs->showHistory();
        }
        roots.append({"main window", window->window()});

        auto *settings = new QVMSettingsWindowController;
        m_windows.emplace_back(settings);
        settings->showWindow();
        for (qint64 tab = 4; tab >= 0; --tab)
            settings->selectTab(tab);
        roots.append({"settings", settings->window()});

        auto *popover = new QVMGenaralPopoverViewController;
        m_windows.emplace_back(popover);
        popover->setDelegate(general);
        popover->view()->show();
        roots.append({"popover", popover->view()});

        auto *photo = new QVMPhotoRecognitionController;
        m_windows.emplace_back(photo);
        photo->view()->show();
        roots.append({"photo window", photo->view()});

        auto *web = new QVMWebPageController;
        m_windows.emplace_back(web);
        web->view()->show();
        roots.append({"web window", web->view()});
        qvtest::spin(50);
        return roots;
    }
    std::vector<std::unique_ptr<QObject>> m_windows;
};

} // namespace

TEST_F(InterfaceLanguageTest, EveryWindowInGermanShowsNoTextOfTheEnglishTable) {
    const uitest::EnglishLeftovers english(QStringLiteral("de"));
    ASSERT_FALSE(english.isEmpty()) << "the localisation tables were not found";
    // In English the same walk finds the table's texts, so the walk does see each window.
    switchTo(QStringLiteral("en"));
    QHash<QString, QString> titles;
    for (const auto &[name, root] : openEveryWindow()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(english.in(root).isEmpty()) << "the walk saw no interface text";
        titles.insert(QString::fromLatin1(name), root->window()->windowTitle());
    }
    delete window;
    window = nullptr;
    m_windows.clear();
    qvtest::spin(10);

    switchTo(QStringLiteral("de"));
    const auto roots = openEveryWindow();
    for (const auto &[name, root] : roots) {
        SCOPED_TRACE(name);
        for (const QString &found : english.in(root))
            ADD_FAILURE() << found.toStdString();
        // Titles too, the main window's (the program's name) aside.
        if (root->isWindow() && qstrcmp(name, "main window") != 0 && qstrcmp(name, "popover") != 0) {
            EXPECT_NE(root->windowTitle(), titles.value(QString::fromLatin1(name)));
        }
    }
    // For a look at the German windows: QV_SHOTS_DIR=<folder>.
    if (const QString shots = qEnvironmentVariable("QV_SHOTS_DIR"); !shots.isEmpty()) {
        general->setTextAndTranslation(QStringLiteral("The door is green."),
                                       QStringLiteral("Die T\u00fcr ist gr\u00fcn."));
        for (const bool dark : {false, true}) {
            QVMStyleService::shared().setDesktopColorScheme(dark ? QVMStyleService::ColorScheme::Dark
                                                                 : QVMStyleService::ColorScheme::Light);
            qvtest::spin(100);
            for (const auto &[name, root] : roots)
                root->window()->grab().save(
                    QStringLiteral("%1/de-%2-%3.png")
                        .arg(shots, QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-')),
                             QLatin1String(dark ? "dark" : "light")));
        }
        QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
    }
}

TEST_F(InterfaceLanguageTest, LanguageNamesFollowTheInterfaceLanguage) {
    const struct {
        const char *interface;
        const char *code;
        const char *name;
    } cases[] = {
        // From the interface language's table.
        {"de", "de_DE", "Deutsch"},
        {"de", "en_GB", "Englisch (UK)"},
        // Not in the table: the locale data's name in the interface language.
        {"de", "ar_AE", "Arabisch"},
        {"de", "ko_KR", "Koreanisch (Südkorea)"},
        // Back in English: the English table's name, else the locale data's.
        {"en", "de_DE", "German"},
        {"en", "ar_AE", "Arabic"},
        {"en", "ko_KR", "Korean (South Korea)"},
        // The auto-detection entry is an interface string.
        {"de", "auto-detection", "Sprache erkennen"},
        {"en", "auto-detection", "Detect language"},
    };
    addLanguage("ko_KR", "Korean", "ko", {});
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.interface) + " " + c.code);
        switchTo(QString::fromLatin1(c.interface));
        EXPECT_EQ(QVLanguageService::languageForLocaleIdentifier(QString::fromLatin1(c.code)).languageName(),
                  QString::fromUtf8(c.name));
    }
    // A code the locale data does not know keeps a name rather than becoming its code.
    switchTo(QStringLiteral("de"));
    EXPECT_EQ(QVLanguageService::languageForLocaleIdentifier(QStringLiteral("xx_PC")).languageName(),
              QStringLiteral("Percent (50%)"));
}

// On a small screen (CMakeLists.txt): every window, the main one rebuilt in German, fits.
TEST_F(InterfaceLanguageTest, DISABLED_WindowsLieWithinTheScreen) {
    for (const char *language : {"en", "de"}) {
        delete window;
        m_windows.clear();
        switchTo(QString::fromLatin1(language));
        for (const auto &[name, root] : openEveryWindow())
            EXPECT_TRUE(!root->isWindow() || !root->isVisible() ||
                        root->screen()->availableGeometry().contains(root->frameGeometry()))
                << language << " " << name;
    }
}

// On X11 with a window manager (the parent below says which screen and scale): every window, its
// title bar included, lies within the screen, in each interface language; with the side panel
// shown, each button of the text panels' rows shows its whole label, none over another.
TEST_F(InterfaceLanguageTest, DISABLED_WindowsAndTheirTitleBarsLieWithinTheScreen) {
    for (const char *language : {"en", "de"}) {
        delete window;
        window = nullptr;
        m_windows.clear();
        switchTo(QString::fromLatin1(language));
        const auto roots = openEveryWindow();
        // The window manager frames each window and says so a moment later.
        qvtest::waitUntil(
            [&] {
                return std::all_of(roots.cbegin(), roots.cend(), [](const auto &root) {
                    const QWidget *shown = root.second->window();
                    return !shown->isVisible() || shown->windowFlags().testFlag(Qt::FramelessWindowHint) ||
                           shown->windowType() == Qt::Popup || shown->frameGeometry() != shown->geometry();
                });
            },
            5000);
        qvtest::spin(200);
        for (const auto &[name, root] : roots) {
            const QWidget *shown = root->window();
            if (!shown->isVisible())
                continue;
            const QRect frame = shown->frameGeometry();
            EXPECT_TRUE(shown->screen()->availableGeometry().contains(frame))
                << language << " " << name << ": " << frame.x() << "," << frame.y() << " " << frame.width()
                << "x" << frame.height() << " (inside at " << shown->geometry().y() << ")";
        }
        // As the tool bar's button shows the side panel on a screen that first left it out.
        window->splitController()->setPanelCollapsed(false);
        QVMWindowPlacement::keepOnScreen(window->window());
        qvtest::spin(50);
        for (const QWidget *box : {general->view()->findChild<QWidget *>("fromBox"),
                                   general->view()->findChild<QWidget *>("toBox")}) {
            QRegion taken;
            for (const QToolButton *button : box->findChildren<QToolButton *>()) {
                const QRect place(button->mapTo(box, QPoint()), button->size());
                if (!button->isVisibleTo(box))
                    continue;
                EXPECT_GE(place.width(), button->sizeHint().width())
                    << language << " " << button->text().toStdString();
                EXPECT_TRUE(box->rect().contains(place) && !taken.intersects(place))
                    << button->text().toStdString();
                taken += place;
            }
        }
    }
}

TEST(WindowsOnX11, EveryWindowAndItsTitleBarLieWithinTheScreenAtEveryScale) {
    for (const QSize screen : {QSize(1440, 900), QSize(1366, 768)}) {
        qvtest::XvfbSession x11(screen, true);
        if (!x11.isRunning() || !x11.hasWindowManager())
            GTEST_SKIP() << "no Xvfb or no openbox";
        for (const char *scale : {"1", "1.5", "2"}) {
            SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + " at " +
                         scale);
            QVariantMap environment = x11.childEnvironment();
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
            auto child = qvtest::startChildTest(
                QStringLiteral("InterfaceLanguageTest.DISABLED_WindowsAndTheirTitleBarsLieWithinTheScreen"),
                environment);
            EXPECT_FALSE(qvtest::finishChild(*child, 120000).isEmpty());
        }
    }
}
