/*
 * Drives the general view's document features against a fake backend: files sent for translation
 * over a scripted WebSocket, the result saved as RTF, PDF or converted formats, finished
 * translations handed to the desktop, printing, and the open and save panels. The fixture points
 * the API and document socket hosts at the fake backend, roots the app's paths in the test folder,
 * forces Qt file dialogs and opens the window; tear-down undoes these. Tests make files with
 * file(), script socket frames with script(), follow the progress HUD through hud(), and read the
 * alerts, analytics and desktop-opened URLs the fixture records.
 */
#include "GeneralViewTestSupport.h"
#include "RtfReader.h"

#include "core/localization/QVLocalizedString.h"
#include "platform/AppPaths.h"
#include "platform/BackendConfig.h"
#include "services/documents/QVWebSocketManager.h"
#include "support/FakeBackend.h"
#include "ui/controls/QVMProgressHUD.h"
#include "ui/main/QVMDocumentHandOff.h"
#include "ui/main/QVMFileKinds.h"
#include "ui/panels/QVMOpenPanel.h"
#include "ui/panels/QVMResultWriter.h"
#include "ui/panels/QVMSavePanel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QThreadPool>

#include <sys/stat.h>

using namespace uitest;
using qvtest::FakeReply;

namespace {

// Builds one compact JSON text frame such as {"type":"progressLog","result":{"data":42}}, the
// shape the scripted socket sends.
QString frame(const char *type, const QJsonValue &result) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", QLatin1String(type)}, {"result", result}})
                                 .toJson(QJsonDocument::Compact));
}

// Records the files the view hands to the desktop to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Registering for the file scheme sends every QDesktopServices::openUrl of a local file to
    // open() instead of the desktop; the destructor removes the handler so later tests reach the
    // desktop again.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void open(const QUrl &url) { urls.append(url); }
    QList<QUrl> urls;
};

} // namespace

class GeneralViewDocumentsTest : public GeneralViewFixture<ModelStoreTest> {
protected:
    void SetUp() override {
        GeneralViewFixture<ModelStoreTest>::SetUp();
        // A root inside the fixture's folder keeps Documents and the other app paths under the
        // test.
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("root")));
        platform::BackendConfig::overrideHost("QV_API_HOST", backend.baseUrl());
        platform::BackendConfig::overrideHost(
            "QV_DOCUMENT_SOCKET_HOST",
            QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(backend.webSocket().port())));
        QVMOpenPanel::setUseQtDialog(true);
        QVMSavePanel::setUseQtDialog(true);
        // Opened last, once paths, hosts and the dialog choice are in place.
        openWindow();
    }
    void TearDown() override {
        // Reset first, so a job left by a test cannot outlive the host overrides removed below.
        QVWebSocketManager::sharedInstance().resetData();
        QVMResultWriter::setPrintDialogRunner({});
        QVMDocumentHandOff::setOpener({});
        platform::BackendConfig::overrideHost("QV_API_HOST", QUrl());
        platform::BackendConfig::overrideHost("QV_DOCUMENT_SOCKET_HOST", QUrl());
        platform::AppPaths::setRoot({});
        GeneralViewFixture<ModelStoreTest>::TearDown();
    }
    // A failed open is only an EXPECT, so the path is returned even when nothing was written.
    QString file(const QString &name, const QByteArray &content = "content") {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    // Scripts the /translateDocument socket to send the frames after the client's first message,
    // with a 20 ms delay, and to close afterwards when asked.
    void script(const QStringList &frames, bool closeAfter = false) {
        qvtest::WebSocketScript s;
        s.frames = frames;
        s.afterFirstMessage = true;
        s.closeAfter = closeAfter;
        s.delayMs = 20;
        backend.webSocket().script(QStringLiteral("/translateDocument"), s);
    }
    QVMProgressHUD *hud() const {
        // Null when no HUD is on the general view, which tests use to see a job end.
        return qobject_cast<QVMProgressHUD *>(QVMProgressOverlay::HUDForView(general->view()));
    }
    // A result panel of three pages' worth of text, bold and coloured in parts.
    void fillResult() {
        QTextCursor cursor(general->toTranslateTextView()->document());
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(0, 0, 255));
        // The first run mixes non-ASCII letters, a brace and a backslash, all of which RTF must
        // escape, in bold blue, so the reader can check both escaping and formatting.
        cursor.insertText(QStringLiteral("Grüße { \\ "), bold);
        // 150 more lines spread the result over at least three PDF pages, which the PDF checks
        // require.
        for (int line = 0; line < 150; ++line)
            cursor.insertText(QStringLiteral("\nLine %1 of the translation").arg(line), QTextCharFormat());
    }
    // Collects visible top-level file dialogs; hidden ones left from earlier panels are ignored.
    QList<QFileDialog *> dialogs() const {
        QList<QFileDialog *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                found.append(dialog);
        return found;
    }

    qvtest::FakeBackend backend;
    OpenedFiles opened;
};

// Each bad file must bring exactly one alert with the expected text and no HUD; afterwards no
// socket connection was made and no start event recorded.
TEST_F(GeneralViewDocumentsTest, UnsupportedAndUnreadableFilesAreReportedBeforeAnythingIsSent) {
    const QString big = file(QStringLiteral("huge.pdf"));
    // One byte over the controller's limit; the case below expects the message to mention 20.0 MB.
    ASSERT_TRUE(QFile::resize(big, QVMGeneralViewController::kMaxDocumentBytes + 1));
    struct Case {
        const char *name;
        QString path;
        QString message;
    };
    const QList<Case> cases = {
        {"a save format is not an open format", file(QStringLiteral("letter.odt")),
         QString::fromLatin1(QVMGeneralViewController::kUnsupportedType)},
        {"no extension and no text", file(QStringLiteral("archive"), QByteArray("\x7f\x00\x01\x02", 4)),
         QString::fromLatin1(QVMGeneralViewController::kUnsupportedType)},
        {"picture that is not one", file(QStringLiteral("photo.JPG"), "text"),
         QString::fromLatin1(QVMGeneralViewController::kUnreadablePicture)},
        {"over the size cap", big, QStringLiteral("20.0 MB")},
        {"missing document", dir.filePath(QStringLiteral("gone.docx")), QStringLiteral("cannot be read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        general->openFileWithUrl(QUrl::fromLocalFile(c.path));
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_TRUE(alerts->shown.first().message.contains(c.message))
            << alerts->shown.first().message.toStdString();
        EXPECT_EQ(hud(), nullptr);
    }
    // Leaves time for a late connection to show before they are counted.
    qvtest::spin(50);
    EXPECT_EQ(backend.webSocket().connectionCount(), 0);
    EXPECT_TRUE(analytics->withAction(QStringLiteral("Translate file Start")).isEmpty());
}

// A progress frame of 42 must show 42 % in the HUD; the final frame names results/report_de.docx,
// which is fetched from the static route 300 ms late, handed to the desktop from Documents and
// named in the view's note.
TEST_F(GeneralViewDocumentsTest, DocumentProgressesAndItsTranslationOpensWhereItWasSaved) {
    script({frame("progressLog", QJsonObject{{"data", 42}}),
            frame("finalResponse", QStringLiteral("results/report_de.docx"))});
    backend.route("GET", "/quorvaldeParseDocumentStatic/report_de.docx",
                  FakeReply::bytes("translated").withDelay(300));
    // Upper case is the same type.
    general->openFileWithUrl(QUrl::fromLocalFile(file(QStringLiteral("report.PDF"))));
    ASSERT_NE(hud(), nullptr);
    // hud() is checked for null first because the HUD is removed when the job ends.
    ASSERT_TRUE(
        qvtest::waitUntil([this] { return hud() && hud()->labelText().contains(QStringLiteral("42 %")); }));
    // Up to 10 s for the download to be saved and opened.
    ASSERT_TRUE(qvtest::waitUntil([this] { return !opened.urls.isEmpty(); }, 10000));
    EXPECT_TRUE(qvtest::waitUntil([this] { return hud() == nullptr; }));
    const QString saved = opened.urls.first().toLocalFile();
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QDir(platform::AppPaths::documents()).absolutePath());
    EXPECT_TRUE(general->documentNote().contains(saved));
    // The first text the client sent carries the extension, lower case although the file ends in
    // .PDF.
    const QJsonObject sent =
        QJsonDocument::fromJson(backend.webSocket().receivedTexts().first().toUtf8()).object();
    EXPECT_EQ(sent.value("extension").toString(), QStringLiteral("pdf"));
    EXPECT_EQ(analytics->withAction(QStringLiteral("Translate file Completed")).size(), 1);
}

// First the socket closes after one progress frame: one failure alert, the HUD gone, a Failed and
// a File error event. Then a second job is cancelled from the HUD's button: the socket manager
// drops the job and nothing is alerted or opened later.
TEST_F(GeneralViewDocumentsTest, FailureIsShownAndCancelEndsTheJobQuietly) {
    script({frame("progressLog", QJsonObject{{"data", 10}})}, true);
    general->openFileWithUrl(QUrl::fromLocalFile(file(QStringLiteral("report.docx"))));
    ASSERT_TRUE(qvtest::waitUntil([this] { return !alerts->shown.isEmpty(); }, 10000));
    EXPECT_TRUE(
        alerts->shown.first().message.startsWith(QStringLiteral("The document could not be translated")));
    EXPECT_TRUE(qvtest::waitUntil([this] { return hud() == nullptr; }));
    EXPECT_EQ(analytics->withAction(QStringLiteral("Translate file Failed")).size(), 1);
    EXPECT_EQ(analytics->withAction(QStringLiteral("File error")).size(), 1);

    alerts->shown.clear();
    script({frame("progressLog", QJsonObject{{"data", 10}})});
    general->openFileWithUrl(QUrl::fromLocalFile(file(QStringLiteral("report.docx"))));
    // Two connections, the failed job's and this one, so the cancel below meets a running job.
    ASSERT_TRUE(qvtest::waitUntil([this] { return backend.webSocket().connectionCount() == 2; }));
    ASSERT_NE(hud(), nullptr);
    hud()->button()->click();
    EXPECT_TRUE(qvtest::waitUntil([this] { return hud() == nullptr; }));
    EXPECT_FALSE(QVWebSocketManager::sharedInstance().hasJob());
    EXPECT_EQ(analytics->withAction(QString::fromUtf8("Translate file \xD0\xA1lose")).size(), 1);
    // Leaves time for a late frame or close that would wrongly raise an alert or open a file.
    qvtest::spin(100);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_TRUE(opened.urls.isEmpty());
}

// With unsaved text in the view, both saving a file over the translation and File, Open first ask
// about the unsaved translation; the answer decides which panel, if any, follows and whether the
// unsupported file is reported.
TEST_F(GeneralViewDocumentsTest, NotSavedAlertAnswersEachDoWhatTheySay) {
    const QString unsupported = file(QStringLiteral("notes.xyz"), QByteArray("\x7f\x00\x01", 3));
    ASSERT_TRUE(QDir().mkpath(platform::AppPaths::documents()));
    type(QStringLiteral("kept text"));
    // Save direction 1 is what the proposed name German.rtf checked below reflects.
    general->setSaveDirection(1);
    // Save opens the save panel, then the file (File, Open: its panel); cancel nothing; don't save the file.
    struct Case {
        const char *name;
        int answer;
        int panels; // shown once answered
        int unsupportedAlerts;
        bool fileOpen = false;
    };
    const QList<Case> cases = {
        {"cancel", QVMAlertPresenter::kSecondButtonReturn, 0, 0},
        {"don't save", QVMAlertPresenter::kThirdButtonReturn, 0, 1},
        {"save", QVMAlertPresenter::kFirstButtonReturn, 1, 1},
        {"File, Open, cancel", QVMAlertPresenter::kSecondButtonReturn, 0, 0, true},
        {"File, Open, don't save", QVMAlertPresenter::kThirdButtonReturn, 1, 1, true},
        {"File, Open, save", QVMAlertPresenter::kFirstButtonReturn, 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        alerts->answers = {c.answer};
        c.fileOpen ? general->showOpenPanelWithFileType(0)
                   : general->showSaveDialogWithUrl(QUrl::fromLocalFile(unsupported));
        qvtest::spin(20);
        const auto asked = alerts->shown.value(0); // a short title, the question in the box
        // The box's title and its escape button's label are joined, so one comparison covers both.
        EXPECT_EQ(asked.title + '|' + asked.buttons.value(asked.escapeButton), "Unsaved translation|Cancel");
        EXPECT_EQ(asked.message, QVLocalizedString("_loc_alert_title_not_saved"));
        const QList<QFileDialog *> panels = dialogs();
        ASSERT_EQ(panels.size(), c.panels);
        // Only a save panel is accepted here; an open panel gets the unsupported file typed below.
        if (!panels.isEmpty() && panels.first()->acceptMode() == QFileDialog::AcceptSave) {
            // The proposed name is the target language's.
            const QString proposed = panels.first()->selectedFiles().value(0);
            EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("German.rtf"));
            // The proposed file is removed first, so its existence afterwards shows the accept
            // wrote it.
            QFile::remove(proposed);
            static_cast<QDialog *>(panels.first())->accept();
            qvtest::spin(20);
            EXPECT_TRUE(QFile::exists(proposed));
        }
        if (c.fileOpen && !dialogs().isEmpty()) {
            dialogs().first()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(unsupported);
            static_cast<QDialog *>(dialogs().first())->accept();
            qvtest::spin(20);
        }
        int reported = 0;
        for (const auto &shown : alerts->shown)
            reported += shown.message == QString::fromLatin1(QVMGeneralViewController::kUnsupportedType);
        EXPECT_EQ(reported, c.unsupportedAlerts);
        // Whatever the answer, the typed source text stays in its panel.
        EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), QStringLiteral("kept text"));
    }
}

// RTF is written at once and must keep bold blue on the first run and the last line; PDF finishes
// later, is loaded back and must have at least three pages, with the first line on the first and
// the last line on the last.
TEST_F(GeneralViewDocumentsTest, SavedFormatsHoldTheWholeResult) {
    fillResult();
    const QString rtf = dir.filePath(QStringLiteral("out.rtf"));
    // The returned error must test false, meaning the synchronous RTF write succeeded.
    ASSERT_FALSE(general->saveResultToUrl(0, QUrl::fromLocalFile(rtf)));
    QFile rtfFile(rtf);
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    const RtfDocument read = readRtf(rtfFile.readAll());
    ASSERT_TRUE(read.valid);
    const RtfRun *greeting = read.runWith(QStringLiteral("Grüße { \\"));
    ASSERT_NE(greeting, nullptr);
    EXPECT_TRUE(greeting->bold);
    EXPECT_EQ(greeting->colour, QColor(0, 0, 255));
    EXPECT_TRUE(read.text().contains(QStringLiteral("Line 149 of the translation")));

    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    std::optional<platform::Error> written;
    ASSERT_FALSE(general->saveResultToUrl(1, QUrl::fromLocalFile(pdf),
                                          [&written](const platform::Error &error) { written = error; }));
    // Checked right after the call: the callback has not run yet because the PDF is written off
    // the interface thread.
    EXPECT_FALSE(written.has_value()); // off the interface thread
    ASSERT_TRUE(qvtest::waitUntil([&] { return written.has_value(); }, 20000));
    ASSERT_TRUE(written->isNull());
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    ASSERT_GE(document.pageCount(), 3);
    EXPECT_TRUE(document.getAllText(0).text().contains(QStringLiteral("Grüße")));
    EXPECT_TRUE(document.getAllText(document.pageCount() - 1).text().contains(QStringLiteral("Line 149")));
    EXPECT_TRUE(QVMGeneralViewController::attributedStringFromPdfDocument(&document).contains(
        QStringLiteral("Line 75 of the translation")));
}

// For docx, odt and html the file must hold exactly the bytes the conversion route returned; a 500
// leaves no file, reports an error and shows one alert offering Save as RTF.
TEST_F(GeneralViewDocumentsTest, ConvertedFormatsAreWrittenOnlyFromTheConvertedBytes) {
    fillResult();
    struct Case {
        const char *name;
        int format;
        FakeReply reply;
        QByteArray expected; // empty: nothing at the path
    };
    const QList<Case> cases = {
        {"docx", 2,
         FakeReply::bytes("PK-docx-bytes",
                          "application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
         "PK-docx-bytes"},
        {"odt", 3, FakeReply::bytes("PK-odt-bytes", "application/vnd.oasis.opendocument.text"),
         "PK-odt-bytes"},
        {"html", 4, FakeReply::bytes("<html>converted</html>", "text/html"), "<html>converted</html>"},
        {"failed conversion", 2, FakeReply::withStatus(500), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both conversion paths answer alike, so the outcome does not depend on which one the
        // controller calls.
        backend.route("POST", "/v2/api/v3/quorvaldeConvertDocument", c.reply);
        backend.route("POST", "/quorvaldeConvertDocument", c.reply);
        alerts->shown.clear();
        // Named after the case, with the format's first extension, so the cases never share a
        // file.
        const QString path =
            dir.filePath(QStringLiteral("out-%1.%2")
                             .arg(c.name, QVMSavePanel::fileTypesWithFileExtension(c.format).first()));
        std::optional<platform::Error> result;
        general->saveResultToUrl(c.format, QUrl::fromLocalFile(path),
                                 [&result](const platform::Error &error) { result = error; });
        ASSERT_TRUE(qvtest::waitUntil([&] { return result.has_value(); }, 10000));
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(result->isNull());
            EXPECT_FALSE(QFile::exists(path));
            ASSERT_EQ(alerts->shown.size(), 1);
            EXPECT_TRUE(alerts->shown.first().buttons.contains(QStringLiteral("Save as RTF")));
            continue;
        }
        EXPECT_TRUE(result->isNull());
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.expected);
    }
}

// A save and a translation at once (a PDF ends first, a slow conversion last): the spinner waits for both.
TEST_F(GeneralViewDocumentsTest, TheResultSpinnerHidesOnlyWhenTheLastRunningOperationEnds) {
    // The conversion answers after 2 s, so the odt save ends after the translation, while the PDF,
    // which needs no conversion, ends first.
    backend.route("POST", "/quorvaldeConvertDocument",
                  FakeReply::bytes("PK", "application/vnd.oasis.opendocument.text").withDelay(2000));
    for (const int format : {1, 3}) {
        SCOPED_TRACE(format);
        advance(5000);
        type(QStringLiteral("text"));
        general->translateOperation();
        std::optional<platform::Error> saved;
        general->saveResultToUrl(format, QUrl::fromLocalFile(dir.filePath(QStringLiteral("spin.odt"))),
                                 [&saved](const platform::Error &error) { saved = error; });
        const std::function<void()> ends[] = {
            [&] { ASSERT_TRUE(qvtest::waitUntil([&] { return saved.has_value(); }, 20000)); },
            [&] { answer(int(online->calls.size()) - 1, QStringLiteral("Text"), nowId()); }};
        for (const int step : {0, 1}) {
            // ends[0] waits for the save and ends[1] answers the translation: for PDF (format 1)
            // the save ends first, for odt the order is reversed, and either way the spinner must
            // stay after the first end and go after the second.
            ends[format == 1 ? step : 1 - step]();
            qvtest::spin(20);
            EXPECT_EQ(QVMProgressOverlay::HUDForView(general->toTranslateTextView()) != nullptr, step == 0);
        }
        EXPECT_TRUE(saved && saved->isNull());
    }
}

// A failed docx conversion offers Save as RTF naming report.rtf; if that file exists, a second
// question asks before replacing it. The docx is never written.
TEST_F(GeneralViewDocumentsTest, FailedConversionNamesTheRtfItOffersAndReplacesOneOnlyWhenAsked) {
    fillResult();
    backend.route("POST", "/v2/api/v3/quorvaldeConvertDocument", FakeReply::withStatus(500));
    backend.route("POST", "/quorvaldeConvertDocument", FakeReply::withStatus(500));
    const int first = QVMAlertPresenter::kFirstButtonReturn;
    const int second = QVMAlertPresenter::kSecondButtonReturn;
    struct Case {
        const char *name;
        QByteArray existing; // empty: no report.rtf beside report.docx
        QList<int> answers;  // "Save as RTF", then the replace question
        int alertsShown;
        bool rtfWritten;
    };
    // In the first case the first answer takes Save as RTF and the second declines the replace, so
    // two alerts are shown and the user's report.rtf keeps its content.
    const QList<Case> cases = {
        {"an rtf of the user's there, kept", "the user's", {first, second}, 2, false},
        {"an rtf of the user's there, replaced", "the user's", {first, first}, 2, true},
        {"nothing there", {}, {first}, 1, true},
        {"closed", {}, {second}, 1, false},
    };
    const QString docx = dir.filePath(QStringLiteral("report.docx"));
    const QString rtf = dir.filePath(QStringLiteral("report.rtf"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(rtf);
        if (!c.existing.isEmpty())
            file(QStringLiteral("report.rtf"), c.existing);
        alerts->shown.clear();
        alerts->answers = c.answers;
        std::optional<platform::Error> result;
        general->saveResultToUrl(2, QUrl::fromLocalFile(docx),
                                 [&result](const platform::Error &error) { result = error; });
        ASSERT_TRUE(qvtest::waitUntil([&] { return result.has_value(); }, 10000));
        ASSERT_EQ(alerts->shown.size(), c.alertsShown);
        EXPECT_TRUE(alerts->shown.first().message.contains(QStringLiteral("\u201Creport.rtf\u201D")))
            << alerts->shown.first().message.toStdString();
        if (c.alertsShown > 1) {
            EXPECT_TRUE(alerts->shown.at(1).title.contains(QStringLiteral("\u201Creport.rtf\u201D")));
        }
        EXPECT_FALSE(QFile::exists(docx));
        QFile written(rtf);
        if (!c.rtfWritten) {
            // When nothing was written, the file still holds what was there, or is missing and
            // reads as empty when nothing was.
            EXPECT_EQ(written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray(), c.existing);
            continue;
        }
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            readRtf(written.readAll()).text().contains(QStringLiteral("Line 149 of the translation")));
    }
}

// With the network marked unreachable, every way of opening a document must end in one no-internet
// alert and no HUD; the last case starts the job online and loses the connection during it.
TEST_F(GeneralViewDocumentsTest, DocumentsOfflineSayTheyNeedAConnectionWhicheverWayTheyCame) {
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    const QString document = file(QStringLiteral("notes.docx"), "PK");
    struct Case {
        const char *name;
        std::function<void()> open;
    };
    const QList<Case> cases = {
        {"File, Open",
         [&] {
             general->showOpenPanelWithFileType(0);
             qvtest::spin(20);
             ASSERT_EQ(dialogs().size(), 1);
             // Typed, as a focused dialog takes no selection into its name field.
             auto *name = dialogs().first()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
             ASSERT_NE(name, nullptr);
             name->setText(document);
             static_cast<QDialog *>(dialogs().first())->accept();
         }},
        {"dropped on a panel",
         [&] { general->textViewWasDraggedFile(document, general->fromTranslateTextView()); }},
        {"dropped on the tray window", [&] { general->openStatusItemDroppedFiles({document}); }},
        {"connection lost during the job",
         [&] {
             // Reachable only while the job starts, so this one case connects; it goes unreachable
             // right after, and the socket closes after one frame.
             platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::ReachableViaOther);
             script({frame("progressLog", QJsonObject{{"data", 10}})}, true);
             general->openFileWithUrl(QUrl::fromLocalFile(document));
             platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        c.open();
        ASSERT_TRUE(qvtest::waitUntil([this] { return !alerts->shown.isEmpty(); }, 10000));
        EXPECT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown.first().message, QVLocalizedString(QStringLiteral("_loc_alert_no_internet")));
        EXPECT_TRUE(qvtest::waitUntil([this] { return hud() == nullptr; }));
    }
    // Only the job started online reached the service.
    EXPECT_EQ(backend.webSocket().connectionCount(), 1);
    EXPECT_EQ(analytics->withAction(QStringLiteral("Translate file Start")).size(), 1);
}

// The translated file is offered to the opener hook; when the hook refuses it, a copy with the
// same name, made in a subfolder of copiesFolder, is offered instead. The copies must be
// owner-only, the shared temporary folder must stay empty, and removeCopies must delete
// everything.
TEST_F(GeneralViewDocumentsTest, TranslatedDocumentTheDesktopWillNotOpenIsOpenedFromAPrivateCopy) {
    QTemporaryDir temporary;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    // TMPDIR is redirected to a test folder, so a copy put in the shared temporary folder would
    // fail the emptiness check below.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString name = QStringLiteral("report_de.docx");
    const QString copies = QVMDocumentHandOff::copiesFolder();
    // Returns the permission bits, e.g. 0600 for owner read and write, or -1 when the path cannot
    // be read by stat.
    const auto mode = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    struct Case {
        const char *name;
        bool refuseDownload;
        bool downloadGone;
        bool copied;
    };
    const QList<Case> cases = {
        {"refused, nothing left to copy", true, true, false},
        {"opened where it was saved", false, false, false},
        {"refused: a private copy is opened", true, false, true},
        {"refused again: a second copy keeps the name too", true, false, true},
    };
    QStringList made;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString download = file(name, "translated");
        if (c.downloadGone)
            QFile::remove(download);
        QList<QUrl> offered;
        QVMDocumentHandOff::setOpener([&](const QUrl &url) {
            offered << url;
            // Refuses only the download itself and only when the case says so, so a copy offered
            // after it is accepted.
            return !(c.refuseDownload && url.toLocalFile() == download);
        });
        general->openTranslatedDocument(download);
        const int expected = c.copied ? 2 : 1;
        // The wait's result is not used; the exact count is asserted after a short spin, which
        // also catches an extra offer.
        qvtest::waitUntil([&] { return offered.size() >= expected; }, 5000);
        qvtest::spin(50);
        ASSERT_EQ(offered.size(), expected);
        EXPECT_EQ(offered.first().toLocalFile(), download);
        // The shared temporary folder never gets a copy.
        EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (!c.copied)
            continue;
        const QString copy = offered.at(1).toLocalFile();
        made << copy;
        EXPECT_EQ(QFileInfo(copy).fileName(), name);
        // The copy's grandparent is copiesFolder: each copy sits in its own subfolder, which is
        // how two copies keep the same name.
        EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).path(), copies);
        // Owner-only throughout: the file 0600, its subfolder, the copies folder and that folder's
        // parent 0700.
        EXPECT_EQ(mode(copy), 0600);
        EXPECT_EQ(mode(QFileInfo(copy).path()), 0700);
        EXPECT_EQ(mode(copies), 0700);
        EXPECT_EQ(mode(QFileInfo(copies).path()), 0700);
        QFile copied(copy);
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), QByteArray("translated"));
    }
    ASSERT_EQ(made.size(), 2);
    // The two refused cases with a download present made copies at different paths.
    EXPECT_NE(made.at(0), made.at(1));
    // The next start removes them.
    QVMDocumentHandOff::removeCopies();
    for (const QString &copy : std::as_const(made))
        EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(copies));
    if (previousTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTemp);
}

// Writes into a folder left read and execute only, and under a path whose parent is a plain file;
// every failure must name the file, and the old file must keep its content.
TEST_F(GeneralViewDocumentsTest, FailedWriteIsReportedAndLeavesTheOldFileWhole) {
    fillResult();
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/old.rtf");
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("old content");
    oldFile.close();
    // Read and execute only for the owner: no file can be created or replaced inside.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A folder that is a file cannot take one either, whatever the rights of the test.
    const QString notAFolder = file(QStringLiteral("plain")) + QStringLiteral("/new.rtf");
    // When the test's rights ignore permissions, the folder still reads as writable and the locked
    // case is skipped.
    const bool rightsHold = !QFileInfo(folder).isWritable();
    for (const QString &path : {notAFolder, old}) {
        if (path == old && !rightsHold)
            continue; // running with rights that ignore the folder's
        for (int format : {0, 1}) {
            SCOPED_TRACE(path.toStdString() + " " + std::to_string(format));
            std::optional<platform::Error> ended;
            const platform::Error started = general->saveResultToUrl(
                format, QUrl::fromLocalFile(path), [&ended](const platform::Error &error) { ended = error; });
            ASSERT_TRUE(qvtest::waitUntil([&] { return ended.has_value(); }, 20000));
            // RTF (format 0) fails in the call itself, so the returned error is checked; PDF fails
            // later, so the callback's. The callback must carry the same description either way.
            const platform::Error error = format == 0 ? started : *ended;
            EXPECT_EQ(ended->localizedDescription(), error.localizedDescription());
            EXPECT_FALSE(error.isNull());
            EXPECT_TRUE(error.localizedDescription().contains(QFileInfo(path).fileName()));
        }
    }
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old content"));
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// All the result text is made white; printing must run the dialog once for two clicks, write a
// non-empty PDF, leave the panel's HTML as it was and print from a copy whose every fragment is
// black.
TEST_F(GeneralViewDocumentsTest, PrintingUsesABlackCopyAndLeavesThePanelAsItWas) {
    fillResult();
    QTextCursor cursor(general->toTranslateTextView()->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat white;
    white.setForeground(QColor(Qt::white));
    cursor.mergeCharFormat(white);
    const QString before = general->toTranslateTextView()->toHtml();
    int dialogs = 0;
    // Replaces the print dialog: counts calls, sends the printer to a PDF file and returns true as
    // if the user accepted.
    QVMResultWriter::setPrintDialogRunner([&dialogs, this](QPrinter &printer) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        return true;
    });
    general->showWindowsPrint();
    general->showWindowsPrint(); // a second click while printing loads waits for the same load
    ASSERT_TRUE(qvtest::waitUntil([&] { return dialogs > 0; }));
    qvtest::spin(20);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(general->toTranslateTextView()->toHtml(), before);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("printed.pdf"))).size() > 0);
    // printableDocument hands back an owned copy, so its colours say nothing about the panel,
    // which the HTML check covers.
    const std::unique_ptr<QTextDocument> copy = general->printableDocument();
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(Qt::black));
}

// Of two dropped files only the first, an odt, is taken: the note says only the first is used, the
// odt is reported unsupported and nothing starts. An empty drop shows nothing more.
TEST_F(GeneralViewDocumentsTest, StatusItemDropTakesTheFirstFileAndReportsTheRest) {
    const QString odt = file(QStringLiteral("letter.odt"));
    general->openStatusItemDroppedFiles({odt, file(QStringLiteral("other.pdf"))});
    EXPECT_EQ(general->documentNote(), QString::fromLatin1(QVMGeneralViewController::kOnlyFirstFile));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.first().message, QString::fromLatin1(QVMGeneralViewController::kUnsupportedType));
    EXPECT_EQ(hud(), nullptr);
    general->openStatusItemDroppedFiles({});
    EXPECT_EQ(alerts->shown.size(), 1);
}

// Type 0 offers documents and pictures, type 2 pictures, type 7 nothing; with includeAll an All
// files entry comes first and the panel starts accepting all the kind's extensions, without it
// only the first.
TEST_F(GeneralViewDocumentsTest, OpenPanelOffersTheTypesOfItsKindInOneSingleSelection) {
    struct Case {
        uint type;
        bool includeAll;
        int entries;
        QStringList startsAccepting;
    };
    const QList<Case> cases = {
        {0, true, 13, QVMFileKinds::documentExtensions() + QVMFileKinds::pictureExtensions()},
        {2, true, 4, {"jpg", "jpeg", "png"}},
        {2, false, 3, {"jpg"}},
        {7, false, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QVMOpenPanel panel;
        panel.beginWithFileTypes(QVMFileKinds::fileTypesForOpenPanel(c.type), c.includeAll, {});
        EXPECT_EQ(panel.typeChooserEntries().size(), c.entries);
        if (c.includeAll) {
            EXPECT_EQ(panel.typeChooserEntries().first(), QStringLiteral("All files"));
        }
        EXPECT_EQ(panel.allowedFileTypes(), c.startsAccepting);
        EXPECT_EQ(panel.fileDialog()->fileMode(), QFileDialog::ExistingFile);
    }
    // Entry 2 of a picture panel without All files narrows the accepted types to png alone.
    QVMOpenPanel pictures;
    pictures.beginWithFileTypes(QVMFileKinds::pictureExtensions(), false, {});
    pictures.onFormat(2);
    EXPECT_EQ(pictures.allowedFileTypes(), QStringList{"png"});
}

TEST_F(GeneralViewDocumentsTest, SavedNameAlwaysEndsInTheChosenFormat) {
    const QList<std::tuple<const char *, int, const char *>> names = {
        {"German", 0, "German.rtf"},
        {"German.rtf", 1, "German.pdf"},
        {"v1.2 notes.pdf", 4, "v1.2 notes.html"},
        {"report.txt", 2, "report.txt.docx"},
        {"German", 9, "German"},
    };
    for (const auto &[name, format, expected] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QVMSavePanel::pathWithFormat(QString::fromUtf8(name), format), QString::fromUtf8(expected));
        // Formats 0 to 4 have one extension each, format 9 none.
        EXPECT_EQ(QVMSavePanel::fileTypesWithFileExtension(format).size(), format <= 4 ? 1 : 0);
    }
    std::optional<QUrl> chosen;
    int chosenFormat = -1;
    auto *panel = new QVMSavePanel;
    panel->beginWithTitle(QStringLiteral("German"), [&](int response, int format, const QUrl &url) {
        if (response == QVMSavePanel::kResponseOK)
            chosen = url;
        chosenFormat = format;
    });
    // The filter is selected and onFormat called by hand, as the format chooser's signal would.
    panel->fileDialog()->selectNameFilter(QStringLiteral("PDF (*.pdf)"));
    panel->onFormat(1);
    EXPECT_EQ(panel->allowedFileTypes(), QStringList{"pdf"});
    panel->fileDialog()->selectFile(dir.filePath(QStringLiteral("German.rtf")));
    static_cast<QDialog *>(panel->fileDialog())->accept();
    ASSERT_TRUE(qvtest::waitUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(chosenFormat, 1);
    EXPECT_EQ(chosen->toLocalFile(), dir.filePath(QStringLiteral("German.pdf")));
}

#include "QVMGeneralViewDocumentsTest.moc"
