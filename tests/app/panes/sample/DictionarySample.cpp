// Shows the dictionary tab with the offline entry of "dog" (Debian's WordNet
// files) in the light or the dark appearance, saves a picture of it, then
// walks it by keyboard and saves one more:
//   panes_dictionary_sample <output folder> light|dark [seconds to stay open]
#include "panes/dictionary/QVMDicrionaryController.h"

#include "core/localization/DJLocalizationSystem.h"
#include "core/models/QVPackageFolders.h"
#include "platform/AppPaths.h"
#include "platform/NetworkStatus.h"
#include "services/graphics/QVMStyleService.h"
#include "support/EventLoop.h"
#include "ui/style/QVMAppearance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Symlinks each index, data and exception file from the system word database folder into folder,
// creating folder first. The return value of QFile::link is ignored, so links that already exist
// or cannot be made are skipped without a message. The result only says whether index.noun is
// present afterwards, so a missing source folder gives false rather than an error.
bool linkWordNet(const QString &folder) {
    QDir().mkpath(folder);
    const QDir source(QStringLiteral("/usr/share/wordnet"));
    for (const QString &name : source.entryList({"index.*", "data.*", "*.exc"}, QDir::Files))
        QFile::link(source.filePath(name), QDir(folder).filePath(name));
    return QFile::exists(QDir(folder).filePath(QStringLiteral("index.noun")));
}

// Sends one synthetic key press, with no release, straight to target and outside the event queue,
// so the handler has run by the time press returns.
void press(QWidget *target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

int main(int argc, char **argv) {
    // The offscreen platform is used only when the caller has not chosen one, so the sample runs
    // headless by default but can still be shown on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyle(QStringLiteral("Fusion"));
    // The output folder defaults to the current directory. Only the exact word "dark" selects the
    // dark scheme, and any other value means light. A missing or non-numeric third argument gives
    // 0, so the program exits right after the pictures.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
    const int stay = argc > 3 ? QByteArray(argv[3]).toInt() : 0;
    QDir().mkpath(folder);
    QVMAppearance::install();
    QVMStyleService::shared().setDesktopColorScheme(dark ? QVMStyleService::ColorScheme::Dark
                                                         : QVMStyleService::ColorScheme::Light);
    DJLocalizationSystem::shared().setLanguage(QStringLiteral("en"));

    // A temporary home root keeps the run away from the user's real application data. The
    // dictionary folder resolves under this root, so setRoot has to come before linkWordNet.
    QTemporaryDir home;
    platform::AppPaths::setRoot(home.path());
    if (!linkWordNet(QVPackageFolders::dictionaryFolder()))
        qWarning("wordnet-base is not installed: the entry stays empty");
    // Forcing the unreachable state makes the pane use the offline entry instead of a network
    // lookup.
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);

    QVMDicrionaryController pane;
    QWidget *view = pane.view();
    view->setWindowTitle(QStringLiteral("Dictionary"));
    view->resize(380, 640);
    view->show();
    // Lets pending layout and paint events run so the grab shows the finished window.
    qvtest::spin(50);
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    view->grab().save(QDir(folder).filePath(QStringLiteral("dictionary-%1-empty.png").arg(mode)));
    // As a word selected in an English main panel arrives.
    pane.showWordFromMainView(QStringLiteral("dog"), QStringLiteral("en_GB"));
    // Waits up to ten seconds for both the entry text (containing a NOUN heading) and the word
    // list to fill. The result is not checked, so on a timeout the picture is still saved.
    qvtest::waitUntil(
        [&] {
            return pane.synonymsTextView()->toPlainText().contains(QLatin1String("NOUN")) &&
                   pane.worldsTableView()->count() > 0;
        },
        10000);
    qvtest::spin(50);
    view->grab().save(QDir(folder).filePath(QStringLiteral("dictionary-%1.png").arg(mode)));

    // Keyboard only: the field, Tab to the list, Down, Tab to the entry, Down to its first link.
    view->activateWindow();
    qvtest::waitUntil([&] { return view->isActiveWindow(); }, 2000);
    pane.searchField()->setFocus();
    // Each press goes to whatever widget holds focus at that moment, or to the view when none
    // does, so the walk follows the pane's real tab order.
    press(pane.searchField(), Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    press(focused ? focused : view, Qt::Key_Down);
    press(QApplication::focusWidget() ? QApplication::focusWidget() : view, Qt::Key_Tab);
    press(QApplication::focusWidget() ? QApplication::focusWidget() : view, Qt::Key_Down);
    qvtest::spin(50);
    // The accessible name of the final focus widget and the text selected in the entry show
    // whether the last Down reached a link.
    qInfo("focus after Tab, Down, Tab, Down: %s; selected link: %s",
          QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->accessibleName()) : "none",
          qPrintable(pane.synonymsTextView()->textCursor().selectedText()));
    view->grab().save(QDir(folder).filePath(QStringLiteral("dictionary-%1-keyboard.png").arg(mode)));
    // With a positive stay, the event loop keeps the window open that many seconds and the exit
    // code comes from app.exec(). Otherwise main returns at once with 0.
    if (stay > 0) {
        QTimer::singleShot(stay * 1000, &app, &QApplication::quit);
        return app.exec();
    }
    return 0;
}
