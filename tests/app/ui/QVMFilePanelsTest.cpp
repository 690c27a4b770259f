// The save and open panels: where they start, the name they propose, and the
// replace question, asked for the file that will really be written.
#include "UiTestSupport.h"

#include "platform/AppPaths.h"
#include "support/EventLoop.h"
#include "ui/panels/QVMOpenPanel.h"
#include "ui/panels/QVMSavePanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace uitest;

namespace {

// Each test gets a temporary root for the app's paths with a Documents folder, forces Qt file
// dialogs on both panels, clears the open panel's remembered folder, and runs a 20 ms timer that
// declines any message box the file dialog raises itself, keeping its text so tests can require
// there was none.
class FilePanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // With the root in the temporary folder, documents() lies inside it too.
        platform::AppPaths::setRoot(dir.path());
        documents = platform::AppPaths::documents();
        ASSERT_TRUE(QDir().mkpath(documents));
        // The Qt dialogs are forced so the tests can reach each QFileDialog and accept or reject
        // it from code.
        QVMSavePanel::setUseQtDialog(true);
        QVMOpenPanel::setUseQtDialog(true);
        // Cleared so a folder remembered by an earlier test cannot change where an open panel
        // starts.
        QVMOpenPanel::setLastFolder({});
        // A question of the file dialog's own is recorded and declined.
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            // Polled every 20 ms; only a QMessageBox is declined, so the panels' own file dialogs
            // stay open.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                dialogQuestions << box->text();
                box->reject();
            }
        });
        watchdog.start(20);
    }
    // The timer stops first, then the remembered folder and the root are reset so later tests see
    // default paths.
    void TearDown() override {
        watchdog.stop();
        QVMOpenPanel::setLastFolder({});
        platform::AppPaths::setRoot({});
    }
    // An ASSERT in a void helper leaves only the helper, so a failed open skips the write but the
    // test goes on, with the failure recorded.
    void write(const QString &path, const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir dir;
    QString documents;
    // Used below through shown, the requests the panels present, and answers, the replies queued
    // for each case.
    ScopedAlerts alerts;
    QTimer watchdog;
    QStringList dialogQuestions;
};

} // namespace

// Each case empties Documents, puts the existing files there, queues answers to the replace
// question, opens a save panel with the case's title, switches format or types a name if asked,
// and accepts. The first cases show the title turned into one file name inside Documents; the rest
// show the replace question naming the file with the chosen format's extension.
TEST_F(FilePanelsTest, SavedFileIsANameInTheChosenFolderAndOnlyReplacedWhenTheUserSaysSo) {
    struct Case {
        const char *name;
        QString title;
        int format;
        QString typed;        // empty: the proposal is accepted
        QStringList existing; // files already in the folder
        QList<int> answers;   // to the replace question
        QStringList asked;    // the names the replace question named
        QString written;      // the name handed back; empty: nothing is saved
    };
    const int yes = QVMAlertPresenter::kFirstButtonReturn; // replace
    const int no = QVMAlertPresenter::kSecondButtonReturn; // cancel
    // In "rtf typed, pdf over", the PDF format turns the typed notes.rtf into notes.pdf, which
    // already exists, so the question names notes.pdf and the yes answer hands back
    // Documents/notes.pdf; with only notes.rtf there, nothing is asked and notes.pdf is written.
    const QList<Case> cases = {
        {"parent folders", "../../outside", 0, {}, {}, {}, {}, "outside.rtf"},
        {"home folder", "~/.bashrc", 0, {}, {}, {}, {}, "bashrc.rtf"},
        {"slash", "Chinese (Traditional/HK)", 1, {}, {}, {}, {}, "Chinese (Traditional-HK).pdf"},
        {"absolute path", "/etc/cron.d/job", 0, {}, {}, {}, {}, "etc-cron.d-job.rtf"},
        {"nothing but dots", "..", 0, {}, {}, {}, {}, "Translation.rtf"},
        {"proposal taken", "German", 0, {}, {"German.rtf"}, {yes}, {"German.rtf"}, "German.rtf"},
        {"rtf typed, pdf kept", "German", 1, "notes.rtf", {"notes.pdf"}, {no}, {"notes.pdf"}, {}},
        {"rtf typed, pdf over", "German", 1, "notes.rtf", {"notes.pdf"}, {yes}, {"notes.pdf"}, "notes.pdf"},
        {"rtf typed, only rtf there", "German", 1, "notes.rtf", {"notes.rtf"}, {}, {}, "notes.pdf"},
    };
    const QStringList filters = {"RTF (*.rtf)", "PDF (*.pdf)"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden files are removed too, so each case starts from an empty folder.
        for (const QString &name : QDir(documents).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(documents).filePath(name));
        for (const QString &name : c.existing)
            write(QDir(documents).filePath(name), "the user's");
        alerts->shown.clear();
        alerts->answers = c.answers;
        dialogQuestions.clear();

        std::optional<std::pair<int, QUrl>> result;
        // QPointer becomes null if the panel is deleted, which the wait below relies on instead of
        // touching a deleted panel.
        QPointer<QVMSavePanel> panel = new QVMSavePanel;
        panel->beginWithTitle(c.title, [&result](int response, int, const QUrl &url) {
            result = {response, url};
        });
        QFileDialog *dialog = panel->fileDialog();
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Save the translation");
        // Only a case whose format differs from the panel's current one switches the chooser.
        if (c.format != panel->panelFileType()) {
            // The user picks another format, as the chooser's signal does.
            dialog->selectNameFilter(filters.at(c.format));
            panel->onFormat(c.format);
        }
        if (!c.typed.isEmpty())
            dialog->selectFile(c.typed);
        static_cast<QDialog *>(dialog)->accept();
        // Ends either with a result or, after a declined replace question, with the panel still
        // alive and its dialog shown again.
        ASSERT_TRUE(qvtest::waitUntil([&] { return result.has_value() || (panel && dialog->isVisible()); }));
        if (!result) {
            // Declined: the panel is back, holding the name it asked about.
            EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName().toStdString(),
                      c.asked.value(0).toStdString());
            static_cast<QDialog *>(dialog)->reject();
            ASSERT_TRUE(qvtest::waitUntil([&] { return result.has_value(); }));
        }

        // No message box of the file dialog's own may appear; the panel's replace question goes
        // through the alert presenter instead.
        EXPECT_TRUE(dialogQuestions.isEmpty()) << dialogQuestions.join(' ').toStdString();
        // The names a question could mention: the existing files and the written one, without
        // duplicates.
        QStringList named = c.existing + QStringList{c.written};
        named.removeDuplicates();
        QStringList asked;
        // A name counts as asked when a shown title contains it in curly quotes: for "proposal
        // taken" the title naming German.rtf gives asked = German.rtf. The empty name of a case
        // that writes nothing is skipped.
        for (const QVMAlertPresenter::Request &shown : alerts->shown)
            for (const QString &name : std::as_const(named))
                if (!name.isEmpty() && shown.title.contains(QStringLiteral("\u201C%1\u201D").arg(name)))
                    asked << name;
        EXPECT_EQ(asked.join('|').toStdString(), c.asked.join('|').toStdString());
        EXPECT_EQ(alerts->shown.size(), c.asked.size());
        for (const QVMAlertPresenter::Request &shown : alerts->shown)
            EXPECT_EQ(shown.defaultButton, 1) << "Return must keep the file";
        // Only an OK response counts as a saved file; anything else compares as empty, as cases
        // that write nothing expect.
        const QString handedBack =
            result->first == QVMSavePanel::kResponseOK ? result->second.toLocalFile() : QString();
        EXPECT_EQ(handedBack.toStdString(),
                  (c.written.isEmpty() ? QString() : QDir(documents).filePath(c.written)).toStdString());
    }
}

// Format and control characters, joiners joining nothing and tags spelling nothing are removed,
// while joiners between letters or emoji and a complete subdivision flag stay; a title left empty
// becomes Translation.
TEST_F(FilePanelsTest, TheProposedNameDropsInvisibleAndReorderingCharactersButJoinersBetweenLetters) {
    const struct Case {
        const char *name;
        QString title;
        const char *proposed;
    } cases[] = {
        {"nothing but format characters",
         QString::fromUtf8("\u200E\u200F\u061C\u200B\u200C\u200D\u2060\uFEFF\u202E\u2066\u00AD"),
         "Translation"},
        {"format characters hiding a leading dot", QString::fromUtf8("\u200B.\u200Ebashrc"), "bashrc"},
        {"a name reversed on screen", QString::fromUtf8("invoice\u202Efdp.exe"), "invoicefdp.exe"},
        {"marks inside a name", QString::fromUtf8("Ger\u200Eman\uFEFF"), "German"},
        {"control characters", QString::fromUtf8("Ger\x07man\t"), "German"},
        {"a name as it is", QStringLiteral("Deutsch (Schweiz)"), "Deutsch (Schweiz)"},
        {"a Persian non-joiner", QString::fromUtf8("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
         "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},
        {"an emoji family", QString::fromUtf8("\U0001F468\u200D\U0001F469"), "\U0001F468\u200D\U0001F469"},
        {"joiners joining nothing", QString::fromUtf8("\u200DGer\u200C\u200Dman \u200C"), "German"},
        {"a joiner after a skin tone", QString::fromUtf8("\U0001F469\U0001F3FD\u200D\U0001F4BB notes"),
         "\U0001F469\U0001F3FD\u200D\U0001F4BB notes"},
        {"a subdivision flag",
         QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Scots"),
         "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Scots"},
        {"tags spelling nothing", QString::fromUtf8("Sc\U000E0067\U000E007Fots"), "Scots"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVMSavePanel::proposedFileName(c.title).toStdString(), std::string(c.proposed));
    }
}

// The open panel starts in home when Documents is missing, in Documents on first use or when the
// remembered folder is gone, and otherwise in the folder of the last file chosen.
TEST_F(FilePanelsTest, OpenPanelStartsInTheLastFolderUsedElseInDocumentsNeverTheWorkingFolder) {
    const QString picked = dir.filePath(QStringLiteral("letters"));
    ASSERT_TRUE(QDir().mkpath(picked));
    struct Case {
        const char *name;
        bool pickFirst;    // a file chosen in "letters" before
        bool removePicked; // "letters" gone since
        bool documentsThere;
        QString expected;
    };
    const QList<Case> cases = {
        {"no Documents folder", false, false, false, QDir::homePath()},
        {"first use", false, false, true, documents},
        {"a file was chosen", true, false, true, picked},
        {"the folder used is gone", true, true, true, documents},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Forgotten at the start of each case, so only this case's pick can be remembered.
        QVMOpenPanel::setLastFolder({});
        if (c.documentsThere) {
            ASSERT_TRUE(QDir().mkpath(documents));
        } else {
            ASSERT_TRUE(QDir(documents).removeRecursively());
        }
        // Recreated on every pass because the last case removes it.
        ASSERT_TRUE(QDir().mkpath(picked));
        write(picked + QStringLiteral("/note.txt"), "text");
        if (c.pickFirst) {
            std::optional<QUrl> chosen;
            auto *first = new QVMOpenPanel;
            // Accepting this panel with a file in letters is the earlier pick that the later
            // panel's starting folder is checked against.
            first->beginWithFileTypes({"txt"}, true, [&chosen](int, const QUrl &url) { chosen = url; });
            first->fileDialog()->selectFile(picked + QStringLiteral("/note.txt"));
            static_cast<QDialog *>(first->fileDialog())->accept();
            ASSERT_TRUE(qvtest::waitUntil([&] { return chosen.has_value(); }));
            ASSERT_EQ(chosen->toLocalFile(), picked + QStringLiteral("/note.txt"));
        }
        if (c.removePicked) {
            ASSERT_TRUE(QDir(picked).removeRecursively());
        }
        // Only the starting directory is checked; this panel is never accepted and goes at the end
        // of the pass.
        QVMOpenPanel panel;
        panel.beginWithFileTypes({"txt"}, true, {});
        EXPECT_EQ(QDir(panel.fileDialog()->directory()).absolutePath(), QDir(c.expected).absolutePath());
    }
}
