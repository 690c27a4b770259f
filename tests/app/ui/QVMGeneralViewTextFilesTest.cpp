// Text files and dragged text in the main view: they take the typed text's road (offline too),
// and the question whether to save comes only for what the history does not hold.
#include "GeneralViewTestSupport.h"

#include "core/localization/QVLocalizedString.h"
#include "ui/main/QVMTextFileLoader.h"
#include "ui/panels/QVMOpenPanel.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>

using namespace uitest;

namespace {

// A drag that ends in the middle of the view, as the desktop delivers it.
void dropOn(QTextEdit *view, QMimeData *data) {
    // The center of the viewport keeps the drop on the text area. Enter, move and drop go out in
    // the order a real drag delivers them, so a view that prepares on enter or move sees the same
    // sequence. None of the events deletes `data`.
    const QPoint at = view->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
}

// The file travels both as a local URL and as its path in plain text. The cases below expect the
// file's content in the panel, not the path, so the URL has to win over the text.
QMimeData *filesDrag(const QString &path) {
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(path);
    return data;
}

class GeneralViewTextFilesTest : public GeneralViewTest {
protected:
    // The Qt dialog is chosen before the window opens, so "File, Open" shows a QFileDialog widget
    // that the test can find among the top-level widgets and fill in.
    void SetUp() override {
        GeneralViewTest::SetUp();
        QVMOpenPanel::setUseQtDialog(true);
        openWindow();
    }
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros can't be used in a function
    // that returns a value. The QFile closes when it leaves scope, so the content is on disk
    // before the path is used.
    QString file(const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    QString sourceText() const { return general->fromTranslateTextView()->toPlainText(); }
    // Reports whether the view's file load ended before waitUntil gave up.
    bool loaded() const {
        return qvtest::waitUntil([this] { return !general->isLoadingTextFile(); });
    }
    // Counts the alerts whose message is the localized not-saved text. Other alerts, such as a
    // refusal, are left out.
    int saveQuestions() const {
        int asked = 0;
        for (const auto &shown : alerts->shown)
            asked += shown.message == QVLocalizedString(QStringLiteral("_loc_alert_title_not_saved"));
        return asked;
    }
    // An online translation of the text, answered and stored: the panels are then the history's.
    void translated(const QString &text, const QString &translation) {
        advance(5000); // clear of the 2.0 s between online requests
        type(text);
        // The typed text goes online. The newest call is answered, and rendered() confirms the
        // result reached the screen.
        general->translateOperation();
        ASSERT_FALSE(online->calls.isEmpty());
        answer(int(online->calls.size()) - 1, translation, nowId());
        ASSERT_TRUE(rendered());
    }
};

} // namespace

// Why a file is refused is the loader's to say (its own tests go through every reason): here,
// that the refusal is shown and the panels keep what they held.
TEST_F(GeneralViewTextFilesTest, ARefusedTextFileSaysWhyAndLeavesThePanelsAsTheyWere) {
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    // The length 5 is given because the bytes hold a NUL, where a plain char pointer would end the
    // array.
    const QString path = file(QStringLiteral("binary.txt"), QByteArray("Gr\xFC\0\xDF", 5));
    // This puts text on screen that the history does not hold, so the drag first asks whether to
    // save. That question is alert 0, answered "don't save". The refusal is alert 1, which is why
    // two alerts are expected.
    general->setTextAndTranslation(QStringLiteral("kept"), QStringLiteral("behalten"));
    alerts->answers = {QVMAlertPresenter::kThirdButtonReturn}; // "don't save"
    general->textViewWasDraggedFile(path, general->fromTranslateTextView());
    // Loading ends after the call returns, so the panels are checked only once it is done.
    ASSERT_TRUE(loaded());
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_TRUE(alerts->shown.at(1).message.contains(QStringLiteral("binary.txt")))
        << alerts->shown.at(1).message.toStdString();
    EXPECT_EQ(sourceText(), QStringLiteral("kept"));
    EXPECT_EQ(resultText(), QStringLiteral("behalten"));
    // Neither engine was asked: a refused file starts no translation.
    EXPECT_TRUE(offline->texts.isEmpty());
    EXPECT_TRUE(online->calls.isEmpty());
}

TEST_F(GeneralViewTextFilesTest, TextFilesTranslateOfflineAsTypedTextWhicheverWayTheyCame) {
    // Offline, so each text reaches the offline engine, whose requests the loop waits for and
    // answers.
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    struct Case {
        const char *name;
        QString path;
        QString text; // what the source panel shows and the engine gets
        std::function<void(const QString &)> open;
    };
    // Each road carries one text. A CRLF file shows with LF ends, an upper-case .TXT and a .md
    // count as text, and "readme", with no extension, is taken as text from its content.
    const QList<Case> cases = {
        {"File, Open", file(QStringLiteral("notes.txt"), "Open me"), QStringLiteral("Open me"),
         [&](const QString &path) {
             general->showOpenPanelWithFileType(0);
             // spin gives the dialog time to come up. The visible QFileDialog among the top-level
             // widgets is the one just opened.
             qvtest::spin(20);
             QFileDialog *dialog = nullptr;
             for (QWidget *widget : QApplication::topLevelWidgets())
                 if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
                     dialog = found;
             ASSERT_NE(dialog, nullptr);
             // The file-name field of Qt's own dialog is found by its object name and takes the
             // path. accept then opens the file as pressing Open would.
             dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
             static_cast<QDialog *>(dialog)->accept();
         }},
        {"dropped on the source panel", file(QStringLiteral("notes.TXT"), "Drop me\r\nhere"),
         QStringLiteral("Drop me\nhere"),
         [&](const QString &path) { dropOn(general->fromTranslateTextView(), filesDrag(path)); }},
        {"dropped on the result panel", file(QStringLiteral("notes.md"), "# Marked down"),
         QStringLiteral("# Marked down"),
         [&](const QString &path) { dropOn(general->toTranslateTextView(), filesDrag(path)); }},
        {"dropped on the tray window", file(QStringLiteral("readme"), "No name says text"),
         QStringLiteral("No name says text"),
         [&](const QString &path) { general->openStatusItemDroppedFiles({path}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty panels, so no save question can come up and the alert list
        // must stay empty.
        general->clear();
        offline->texts.clear();
        alerts->shown.clear();
        c.open(c.path);
        // A text reaching the offline engine shows the file was sent for translation without a
        // press of Translate.
        ASSERT_TRUE(qvtest::waitUntil([this] { return !offline->texts.isEmpty(); }));
        EXPECT_EQ(sourceText(), c.text);
        EXPECT_EQ(offline->texts, QStringList{c.text});
        EXPECT_TRUE(alerts->shown.isEmpty());
        // The pending completion is taken off and called with a result and an empty error, as the
        // engine would answer.
        offline->completions.takeLast()(QStringLiteral("übersetzt"), {});
        ASSERT_TRUE(rendered());
        EXPECT_EQ(resultText(), QStringLiteral("übersetzt"));
    }
}

TEST_F(GeneralViewTextFilesTest, TheSaveQuestionComesOnlyForWhatTheHistoryDoesNotHold) {
    const QString notes = file(QStringLiteral("notes.txt"), "From the file");
    struct Case {
        const char *name;
        std::function<void()> before;
        int questions;
    };
    // The cases run in order on one view and share its history. The last case picks
    // history().first(), which exists only because earlier cases stored translations.
    const QList<Case> cases = {
        {"typed and not translated", [&] { type(QStringLiteral("draft")); }, 1},
        {"a translation the history did not take",
         [&] { general->setTextAndTranslation(QStringLiteral("Hello"), QStringLiteral("Hallo")); }, 1},
        {"the stored translation, its source edited since",
         [&] {
             // The translation is stored first and then edited: the edit alone is enough to bring
             // the question back.
             translated(QStringLiteral("The tree"), QStringLiteral("Der Baum"));
             general->fromTranslateTextView()->insertPlainText(QStringLiteral(" grows"));
         },
         1},
        {"the stored translation, its result edited since",
         [&] {
             translated(QStringLiteral("The house"), QStringLiteral("Das Haus"));
             general->toTranslateTextView()->insertPlainText(QStringLiteral("!"));
         },
         1},
        {"empty panels", [&] { general->clear(); }, 0},
        {"the stored translation on screen",
         [&] { translated(QStringLiteral("The dog"), QStringLiteral("Der Hund")); }, 0},
        {"a stored translation chosen in the history",
         [&] {
             general->clear();
             general->showHistory(history().first());
             ASSERT_TRUE(rendered());
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        alerts->shown.clear();
        // Cancel keeps what is on screen. Where no question comes, this answer is never used and
        // the file loads.
        alerts->answers = {QVMAlertPresenter::kSecondButtonReturn}; // "cancel": nothing opens
        // The file is dropped on the result panel, yet its text is expected in the source panel.
        general->textViewWasDraggedFile(notes, general->toTranslateTextView());
        EXPECT_EQ(saveQuestions(), c.questions);
        ASSERT_TRUE(loaded());
        // The source shows the file's text exactly when nothing was asked. After a question,
        // cancel left the old text in place.
        EXPECT_EQ(sourceText() == QStringLiteral("From the file"), c.questions == 0);
    }
}

TEST_F(GeneralViewTextFilesTest, DraggedTextGoesInWhereItLandsAndTheSourcePanelTranslatesIt) {
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    struct Case {
        const char *name;
        bool source;
        int translations;
    };
    const Case cases[] = {
        {"on the result panel", false, 0},
        {"on the source panel", true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        general->clear();
        offline->texts.clear();
        // Only the panel differs between the two cases.
        PaddingTextView *panel = c.source ? general->fromTranslateTextView() : general->toTranslateTextView();
        // The events do not own the mime data, so it is deleted after the drop.
        auto *data = new QMimeData;
        data->setText(QStringLiteral("dragged words"));
        dropOn(panel, data);
        EXPECT_EQ(panel->toPlainText(), QStringLiteral("dragged words"));
        // The test waits a fixed time rather than until a request appears, because on the result
        // panel the expected count is zero and there is nothing to wait for.
        qvtest::spin(50);
        EXPECT_EQ(offline->texts.size(), c.translations);
        if (c.translations) {
            EXPECT_EQ(offline->texts.first(), QStringLiteral("dragged words"));
        }
        delete data;
    }
}
