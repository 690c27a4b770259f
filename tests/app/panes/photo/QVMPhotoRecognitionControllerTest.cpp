/*
 * Tests for the photo recognition window. A fake translator records every request the window
 * makes, so each test can answer it by hand with a success, a failure or a late reply. The test
 * then checks the window's overlay, error line, buttons, history records, log lines and analytics
 * events. The fixture installs the fake through the controller's translator factory in SetUp and
 * clears it in TearDown, and open() builds a controller, shows it and waits for pictureLoaded
 * before returning. The last tests check the window placement helpers on plain widgets, and how
 * the window looks when the colour scheme changes.
 */
#include "app/ui/GeneralViewTestSupport.h"
#include "app/ui/TabWalk.h"
#include "app/ui/WindowChecks.h"

#include "panes/photo/QVMPhotoRecognitionController.h"
#include "services/graphics/QVMStyleService.h"
#include "services/photo/QVPhotoService.h"
#include "ui/controls/QVMProgressHUD.h"
#include "ui/foundation/QVMWindowPlacement.h"
#include "ui/panels/QVMOpenPanel.h"
#include "ui/style/QVMAppearance.h"

#include "core/models/QVPackageFolders.h"
#include "platform/AppPaths.h"
#include "platform/NetworkStatus.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace uitest;

namespace {

// One request the window made, answered by the test.
struct PhotoRequest {
    // Kept as handed to translate, so a test can compare it with what was loaded.
    QImage picture;
    QString from, to; // locale identifiers of the pair asked for
    // The three callbacks are stored, not called, so the test alone decides when and how a request
    // ends; calling one after cancel() plays a late answer.
    QVMPhotoTranslator::Progress progress;
    QVMPhotoTranslator::Success success;
    QVMPhotoTranslator::Failure failure;
    // Set only by cancel(), just before the failure callback runs.
    bool cancelled = false;
};

// Never answers by itself: every request stays open until a test calls one of its stored
// callbacks.
class FakePhotoTranslator : public QVMPhotoTranslator {
public:
    // The list belongs to the fixture and outlives every fake; the fake only appends to it.
    explicit FakePhotoTranslator(QList<std::shared_ptr<PhotoRequest>> *requests) : m_requests(requests) {}
    void translate(const QImage &picture, const QVLanguageRealm &from, const QVLanguageRealm &to,
                   Progress progress, Success success, Failure failure) override {
        // Each call makes a fresh record and remembers it as the current one; the shared pointer
        // keeps the record alive for the fixture's list after the fake and its controller are
        // gone.
        m_request = std::make_shared<PhotoRequest>(PhotoRequest{
            picture, from.localeIdentifier(), to.localeIdentifier(), progress, success, failure, false});
        m_requests->append(m_request);
    }
    // Only the most recent request is marked and failed; earlier requests in the list are left as
    // they were.
    void cancel() override {
        // As the service does: the cancellation arrives through the failure block.
        m_request->cancelled = true;
        // The error uses the service's own domain and Cancelled code, so the controller sees the
        // same error as for a real cancellation; the Escape step in the second test relies on this
        // showing no error text.
        m_request->failure(platform::Error(QString::fromLatin1(QVPhotoService::kErrorDomain),
                                           QVPhotoService::Cancelled, QStringLiteral("cancelled")));
    }

private:
    QList<std::shared_ptr<PhotoRequest>> *m_requests;
    // The latest request, and the only one cancel() can reach.
    std::shared_ptr<PhotoRequest> m_request;
};

} // namespace

// Each test gets a model store, a language pair of en_GB to de_DE, the fake translator and a 40 x
// 20 picture on disk.
class PhotoWindowTest : public GeneralViewFixture<ModelStoreTest> {
protected:
    void SetUp() override {
        // The base fixture comes first, because setPair and the picture's directory are only
        // usable after the base SetUp has run.
        GeneralViewFixture<ModelStoreTest>::SetUp();
        setPair(QStringLiteral("en_GB"), QStringLiteral("de_DE"));
        // The factory captures this, so each new controller gets its own fake that appends to the
        // same list. Requests therefore pile up across every controller a test opens, which is why
        // tests clear the list or index from its end.
        QVMPhotoRecognitionController::setTranslatorFactory(
            [this] { return std::make_unique<FakePhotoTranslator>(&requests); });
        picturePath = dir.filePath(QStringLiteral("sign.png"));
        // An ASSERT in SetUp ends the test before its body when the picture cannot be saved.
        ASSERT_TRUE(solidImage(40, 20, Qt::darkGreen).save(picturePath));
    }
    void TearDown() override {
        // The controller goes first, while the factory and the store still exist. As a QPointer,
        // photo is null once the controller has gone with its window, and the delete then does
        // nothing.
        delete photo;
        QVMPhotoRecognitionController::setTranslatorFactory({});
        GeneralViewFixture<ModelStoreTest>::TearDown();
    }
    // The window on the picture, shown, with its first request made (or the picture refused).
    QVMPhotoRecognitionController *open(const QString &path, QVMGeneralViewController *parent = nullptr) {
        photo = new QVMPhotoRecognitionController;
        photo->setUrl(QUrl::fromLocalFile(path));
        photo->setParentController(parent);
        // Records then take their time from the fixture's now, which no test moves, so two
        // successes can share one timestamp.
        photo->setClock([this] { return now; });
        // The spy is made before show(), so a pictureLoaded emitted while showing is still caught.
        QSignalSpy loaded(photo.data(), &QVMPhotoRecognitionController::pictureLoaded);
        photo->view()->show();
        EXPECT_TRUE(qvtest::waitUntil([&] { return !loaded.isEmpty(); }));
        // Lets queued work run, so the first request has been made (or the picture refused) by the
        // time open returns.
        qvtest::spin(10);
        return photo;
    }
    void succeed(int index, const QString &recognized, const QString &translated) {
        // The answer picture is 80 x 40, twice the fixture picture, so the zoom test can tell the
        // translated picture from the original by size.
        requests.at(index)->success(solidImage(80, 40, Qt::white), recognized, translated);
        qvtest::spin(10);
    }
    // The overlay is found through the scroll view it covers; null means no overlay is shown.
    bool overlayShown() const { return QVMProgressOverlay::HUDForView(photo->scrollView()) != nullptr; }
    void key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the view and handled synchronously, so no focus is needed and the
        // effect can be checked on the next line.
        QCoreApplication::sendEvent(photo->view(), &event);
    }

    // Every request from every controller opened in the test, in the order they were made.
    QList<std::shared_ptr<PhotoRequest>> requests;
    // A QPointer turns null when the controller is destroyed; tests poll that to see that the
    // window closed.
    QPointer<QVMPhotoRecognitionController> photo;
    QString picturePath;
};

// Each case opens a fresh controller on one unreadable file, checks the refusal, then deletes it.
TEST_F(PhotoWindowTest, PictureThatCannotBeReadIsRefusedWithNothingSent) {
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a picture");
    file.close();
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    // Opening for writing creates the file with no bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    const QList<QPair<const char *, QString>> cases = {
        {"missing file", dir.filePath(QStringLiteral("gone.png"))},
        {"text named as a picture", text},
        {"empty file", empty},
    };
    for (const auto &[name, path] : cases) {
        SCOPED_TRACE(name);
        open(path);
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_EQ(photo->errorText(), QString::fromLatin1(QVMPhotoRecognitionController::kUnreadablePicture));
        // Unlike a failed request, a refused picture offers no retry.
        EXPECT_TRUE(photo->retryButton()->isHidden());
        EXPECT_FALSE(overlayShown());
        // Asking for a translation directly still sends nothing for a picture that was refused.
        photo->onTransleteImage();
        EXPECT_TRUE(requests.isEmpty());
        delete photo;
    }
}

TEST_F(PhotoWindowTest, FailureShowsTryAgainAndCancellationShowsNothing) {
    open(picturePath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(overlayShown());
    // A network error whose description is "refused"; both the error line and the analytics event
    // must carry those words.
    requests.at(0)->failure(
        platform::Error(QStringLiteral("NSURLErrorDomain"), -1004, QStringLiteral("refused")));
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(photo->errorText().contains(QStringLiteral("refused")));
    ASSERT_FALSE(photo->retryButton()->isHidden());
    EXPECT_EQ(analytics->withAction(QStringLiteral("Image traslate")).last().params.value("error"),
              QStringLiteral("refused"));

    // The retry makes a second request and clears the error line.
    photo->retryButton()->click();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(photo->errorText().isEmpty());
    // The fake's cancel() answers through the failure callback with the Cancelled code; the window
    // must treat it as no error.
    key(Qt::Key_Escape); // while the overlay shows: cancels, the window stays
    EXPECT_TRUE(requests.at(1)->cancelled);
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(photo->errorText().isEmpty());
    ASSERT_TRUE(photo);
    // No success came, so no record was written.
    EXPECT_EQ(history().size(), 0);
    key(Qt::Key_Escape); // nothing running: closes, and the controller goes with its window
    // The controller is destroyed after the window closes rather than at once, hence the wait.
    EXPECT_TRUE(qvtest::waitUntil([this] { return photo.isNull(); }));
}

TEST_F(PhotoWindowTest, NewRequestCancelsTheOldOneWhoseLateAnswerIsIgnored) {
    open(picturePath);
    // A second request while the first is still open cancels the first.
    photo->onTransleteImage();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests.at(0)->cancelled);
    EXPECT_TRUE(overlayShown());
    // A success arriving for the cancelled request must change nothing: the overlay stays up for
    // request 1 and no text is shown.
    requests.at(0)->success(solidImage(8, 8, Qt::red), QStringLiteral("old"), QStringLiteral("alt"));
    EXPECT_TRUE(overlayShown());
    EXPECT_TRUE(photo->translatedText().isEmpty());
    succeed(1, QStringLiteral("STOP"), QStringLiteral("HALT"));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(photo->translatedText(), QStringLiteral("HALT"));
    // Only the answer to the live request writes a record.
    EXPECT_EQ(history().size(), 1);
}

// The fixture clock never moves, so both successes share one time, yet each must get its own
// record and id.
TEST_F(PhotoWindowTest, EverySuccessWritesItsOwnRecordEvenWithinOneSecond) {
    open(picturePath);
    succeed(0, QStringLiteral("EXIT"), QStringLiteral("AUSGANG"));
    photo->onTransleteImage();
    succeed(1, QStringLiteral("ENTRANCE"), QStringLiteral("EINGANG"));
    const QList<QVTranslationRealm> records = history();
    ASSERT_EQ(records.size(), 2);
    EXPECT_NE(records.at(0).idTranslation(), records.at(1).idTranslation());
    QStringList originals;
    for (const QVTranslationRealm &record : records) {
        originals << record.originalText();
        // Every record written by this window has type 1.
        EXPECT_EQ(record.translationType(), 1);
        EXPECT_EQ(record.languageFrom().localeIdentifier(), QStringLiteral("en_GB"));
        EXPECT_EQ(record.languageTo().localeIdentifier(), QStringLiteral("de_DE"));
        // value_or(true) makes a missing favourite flag fail the check, as does a set one.
        EXPECT_FALSE(record.isFavorite().value_or(true));
    }
    EXPECT_EQ(originals, (QStringList{"EXIT", "ENTRANCE"}));
    EXPECT_EQ(photo->translationObject().originalText(), QStringLiteral("ENTRANCE"));
}

TEST_F(PhotoWindowTest, OnlyALanguageChangeTranslatesAgainWhileShown) {
    open(picturePath);
    succeed(0, QStringLiteral("EXIT"), QStringLiteral("AUSGANG"));
    // Whatever the call returns, a change of translation mode must make no new request.
    ASSERT_FALSE(QVSettingsService::setTranslationMode(1));
    qvtest::spin(20);
    EXPECT_EQ(requests.size(), 1);
    setPair(QStringLiteral("en_GB"), QStringLiteral("fr_FR"));
    // A changed pair reaches the shown window asynchronously, so the test waits for the new
    // request.
    ASSERT_TRUE(qvtest::waitUntil([this] { return requests.size() >= 2; }));
    succeed(int(requests.size() - 1), QStringLiteral("EXIT"), QStringLiteral("SORTIE"));
    EXPECT_EQ(history().last().languageTo().localeIdentifier(), QStringLiteral("fr_FR"));

    // Hidden, the window ignores the pair change below, so the request count stays the same.
    photo->view()->hide(); // a hidden window follows nothing
    const qsizetype before = requests.size();
    setPair(QStringLiteral("en_GB"), QStringLiteral("de_DE"));
    qvtest::spin(20);
    EXPECT_EQ(requests.size(), before);
}

TEST_F(PhotoWindowTest, CopyAndShareNeedATranslation) {
    // openWindow gives the fixture's main window, which then becomes the photo window's parent
    // controller.
    openWindow();
    open(picturePath, general);
    EXPECT_FALSE(photo->copyButton()->isEnabled());
    EXPECT_FALSE(photo->shareButton()->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Copying before any translation must leave the clipboard as it was.
    photo->onCopyText();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    succeed(0, QStringLiteral("EXIT"), QStringLiteral("AUSGANG"));
    ASSERT_TRUE(photo->copyButton()->isEnabled());
    photo->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("AUSGANG"));
    // Share hands the recognised text to the main window's source view and its translation to the
    // result, counts one analytics event and closes the photo window.
    photo->shareButton()->click();
    EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), QStringLiteral("EXIT"));
    EXPECT_TRUE(resultText().startsWith(QStringLiteral("AUSGANG")));
    EXPECT_EQ(analytics->withAction(QStringLiteral("Click Share")).size(), 1);
    EXPECT_TRUE(qvtest::waitUntil([this] { return photo.isNull(); }));
}

TEST_F(PhotoWindowTest, FavouriteStarMarksTheRecordLocallyWithoutAnAccount) {
    open(picturePath);
    // The star stays disabled until there is a record to mark.
    EXPECT_FALSE(photo->favoriteButton()->isEnabled());
    succeed(0, QStringLiteral("EXIT"), QStringLiteral("AUSGANG"));
    ASSERT_TRUE(photo->favoriteButton()->isEnabled());
    EXPECT_EQ(photo->favoriteButton()->text(), QStringLiteral("\u2606"));
    const QList<QPair<const char *, bool>> clicks = {{"Add Favorite", true}, {"Delete Favorite", false}};
    // The two clicks run in order: the first marks the record as a favourite, the second unmarks
    // it, each with its own analytics event.
    for (const auto &[event, favourite] : clicks) {
        SCOPED_TRACE(event);
        photo->favoriteButton()->click();
        // Falling back to the opposite value makes a missing flag fail in both rounds.
        EXPECT_EQ(history().first().isFavorite().value_or(!favourite), favourite);
        EXPECT_EQ(photo->favoriteButton()->isChecked(), favourite);
        // The star is filled only for a favourite.
        EXPECT_EQ(photo->favoriteButton()->text(),
                  favourite ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
        EXPECT_EQ(analytics->withAction(QString::fromLatin1(event)).size(), 1);
    }
}

TEST_F(PhotoWindowTest, ZoomScalesThePictureAndIsReportedOnceAfterTheLastMove) {
    const QString tiny = dir.filePath(QStringLiteral("tiny.png"));
    ASSERT_TRUE(solidImage(5, 5, Qt::blue).save(tiny));
    // Worked sizes: 40 x 20 at 50 % gives 20 x 10 and at 400 % gives 160 x 80. The 5 x 5 picture
    // at 10 % would be 0.5 x 0.5, which rounds to 0, so the picture keeps its own size.
    struct Case {
        const char *name;
        QString path;
        int percent;
        QSize shown;
    };
    const QList<Case> cases = {
        {"a size of 0 keeps the picture", tiny, 10, QSize(5, 5)},
        {"smaller", picturePath, 50, QSize(20, 10)},
        {"larger", picturePath, 400, QSize(160, 80)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.path);
        photo->sliderZoom()->setValue(c.percent);
        EXPECT_EQ(photo->shownImage().size(), c.shown);
        delete photo;
    }

    open(picturePath);
    // Clears the events from opening, so only the zoom moves below are counted.
    analytics->events.clear();
    // Three quick moves: nothing may be reported at once, one report must come later, and after
    // another 600 ms of quiet there must still be only that one.
    for (int percent : {120, 150, 200})
        photo->sliderZoom()->setValue(percent);
    EXPECT_TRUE(analytics->withAction(QStringLiteral("Image scale")).isEmpty());
    ASSERT_TRUE(qvtest::waitUntil(
        [this] { return !analytics->withAction(QStringLiteral("Image scale")).isEmpty(); }));
    qvtest::spin(600);
    const QList<Event> scaled = analytics->withAction(QStringLiteral("Image scale"));
    ASSERT_EQ(scaled.size(), 1);
    EXPECT_EQ(scaled.first().params.value("image_size").toString(), QStringLiteral("0.5"));
    // After a success the translated picture is the one scaled.
    succeed(int(requests.size() - 1), QStringLiteral("EXIT"), QStringLiteral("AUSGANG"));
    // The last zoom was 200 %, and 80 x 40 at 200 % is 160 x 80: the answer picture, not the 40 x
    // 20 original, is the one scaled.
    EXPECT_EQ(photo->shownImage().size(), QSize(160, 80));
}

TEST_F(PhotoWindowTest, EveryControlIsNamedReadableAndTabWalksItInReadingOrder) {
    openWindow();
    struct Case {
        const char *name;
        std::function<void()> reach;
        QStringList stops;
    };
    // The cases run in this order on fresh controllers. "failed" answers the request made by its
    // own open(). "working" leaves that request open. "translated" answers it with a success. Each
    // case lists the tab stops expected in that state.
    const QList<Case> cases = {
        {"failed",
         [this] { requests.last()->failure(platform::Error(QStringLiteral("NSURLErrorDomain"), -1004, {})); },
         {"Picture", "Try again", "Language of the text in the picture", "Zoom", "Close"}},
        {"working", [] {}, {"Picture", "Cancel", "Language of the text in the picture", "Zoom", "Close"}},
        {"translated",
         [this] { succeed(int(requests.size() - 1), QStringLiteral("EXIT"), QStringLiteral("AUSGANG")); },
         {"Picture", "Language of the text in the picture", "Zoom", "Copy", "Favourite", "Use in main window",
          "Close"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(picturePath, general);
        c.reach();
        qvtest::spin(20);
        expectEveryControlNamed(photo->view());
        expectReadableInBothPalettes(photo->view());
        // The tab walk starts on the picture, its first stop.
        photo->scrollView()->setFocus();
        EXPECT_EQ(tabWalk(photo->view()).join(" > ").toStdString(), c.stops.join(" > ").toStdString());
        // The style draws no focus for the picture: its frame shows it, in the text colour.
        for (const bool onPicture : {false, true}) {
            (onPicture ? static_cast<QWidget *>(photo->scrollView()) : photo->closeButton())->setFocus();
            qvtest::spin(20);
            const QImage shot = photo->scrollView()->grab().toImage();
            // The pixel at the left edge, halfway down, lies on the scroll view's frame.
            const QColor frame = shot.pixelColor(0, shot.height() / 2);
            EXPECT_EQ(frame == photo->scrollView()->palette().color(QPalette::Text), onPicture)
                << frame.name().toStdString();
        }
        // Deleted so the next case's open() works on a fresh window.
        delete photo;
    }
}

TEST_F(PhotoWindowTest, PictureShowsEachPartInPlaceAtEveryZoom) {
    // Four coloured quarters: a wrong mapping from the view to the picture shows another colour.
    QImage quarters(80, 60, QImage::Format_ARGB32);
    // Each quarter has its own colour, so any error in offset or scale lands on a neighbour's
    // colour.
    const QList<QPair<QRect, QColor>> parts = {{QRect(0, 0, 40, 30), Qt::red},
                                               {QRect(40, 0, 40, 30), Qt::green},
                                               {QRect(0, 30, 40, 30), Qt::blue},
                                               {QRect(40, 30, 40, 30), Qt::yellow}};
    for (const auto &[area, colour] : parts)
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                quarters.setPixelColor(x, y, colour);
    const QString path = dir.filePath(QStringLiteral("quarters.png"));
    ASSERT_TRUE(quarters.save(path));
    open(path);
    for (int percent : {10, 50, 100, 400}) {
        SCOPED_TRACE(percent);
        photo->sliderZoom()->setValue(percent);
        const QImage shown = photo->photoImageView()->grab().toImage();
        // At 10 % the 80 x 60 picture is shown as 8 x 6.
        ASSERT_EQ(shown.size(), QSize(80 * percent / 100, 60 * percent / 100));
        for (const auto &[area, colour] : parts) {
            // Worked at 10 %: the red quarter's centre (20, 15) becomes (2, 1.5), which rounds to
            // (2, 2), inside the 4 x 3 red corner of the 8 x 6 image.
            const QPointF centre = QRectF(area).center() * percent / 100.0;
            EXPECT_EQ(shown.pixelColor(centre.toPoint()), colour) << area.x() << "," << area.y();
        }
    }
}

// What the user's set-up explains is one plain line; only the unexplained gets a report.
TEST_F(PhotoWindowTest, AnExpectedFailureIsOnePlainLineAndNeverAReport) {
    struct Case {
        const char *name;
        platform::Error error;
        bool reported;
        // When empty, the error's localized description must appear instead.
        const char *shown; // empty: the error's own words
    } cases[] = {
        {"recognition not offered offline for the language",
         platform::Error(
             QStringLiteral("com.translator"), -202,
             QStringLiteral("Text recognition in pictures is not available offline for this language.")),
         false, ""},
        {"translation package not downloaded",
         platform::Error(QStringLiteral("com.translator"), -204,
                         QStringLiteral("Download the German package.")),
         false, ""},
        {"recognition data missing",
         platform::Error(QStringLiteral("QVRecognitionOperation"), 1, QStringLiteral("no eng.traineddata")),
         false, "cannot be read on this computer"},
        {"no network", platform::Error(QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("offline")),
         false, ""},
        {"the engine failed",
         platform::Error(QStringLiteral("QVRecognitionOperation"), 2, QStringLiteral("engine failed")), true,
         "could not start"},
    };
    // One window serves every case; each case sends a new request and fails it.
    open(picturePath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reporter for each case, so its records and lines hold only this case's failure.
        ScopedCrashReporter reporter;
        photo->onTransleteImage();
        ASSERT_FALSE(requests.isEmpty());
        requests.last()->failure(c.error);
        EXPECT_TRUE(photo->errorText().contains(*c.shown ? QString::fromLatin1(c.shown)
                                                         : c.error.localizedDescription()))
            << photo->errorText().toStdString();
        // The reporter's lists are read under its own mutex.
        QMutexLocker lock(&reporter.reporter->mutex);
        EXPECT_EQ(reporter.reporter->records.size(), c.reported ? 1 : 0);
        const QStringList lines =
            reporter.reporter->lines.filter(QString::fromLatin1(QVMPhotoRecognitionController::kFailedLog));
        // Every failure logs exactly one line with the failed-log marker, whether or not it is
        // reported.
        ASSERT_EQ(lines.size(), 1);
        // The "[expected]" prefix marks exactly the failures that are not reported.
        EXPECT_EQ(lines.first().startsWith(QStringLiteral("[expected]")), !c.reported)
            << lines.first().toStdString();
    }
}

// Pictures are recognised offline too: the picture button offers its chooser with or without network.
TEST_F(PhotoWindowTest, ThePictureButtonOffersItsChooserWithOrWithoutNetwork) {
    // Uses Qt's own file dialog, so findChild below can find the chooser as a QFileDialog.
    QVMOpenPanel::setUseQtDialog(true);
    openWindow();
    for (const auto status :
         {platform::NetworkStatus::NotReachable, platform::NetworkStatus::ReachableViaOther}) {
        SCOPED_TRACE(int(status));
        platform::NetworkStatus::shared().setOverride(status);
        alerts->shown.clear();
        // With or without network, the chooser must open and no alert may appear.
        general->onOpenPhoto();
        QFileDialog *chooser = general->view()->window()->findChild<QFileDialog *>();
        EXPECT_TRUE(alerts->shown.isEmpty());
        ASSERT_NE(chooser, nullptr);
        chooser->reject();
        // Deleted so the next round cannot find this dialog again.
        delete chooser;
    }
    QVMOpenPanel::setUseQtDialog(false);
}

// The picture's text is read in the source language when it can be, else in English when that
// can be; a text in the target's language goes into the source. The window's choice translates
// again with the language chosen, and the record keeps the pair used.
TEST_F(PhotoWindowTest, ThePictureIsReadInTheLanguageOfItsTextWithAChoiceInTheWindow) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A temporary root keeps the recognition data folder made below away from the real one.
    platform::AppPaths::setRoot(home.path());
    // Each language gets a recognition code, which names the data file looked for in the folder.
    write([](platform::Transaction &tx) {
        for (const auto &[locale, code] : {std::pair{"en_GB", "eng"}, {"de_DE", "deu"}, {"fr_FR", "fra"}})
            tx.createOrUpdate(QVLanguageRealm::storeClassName(),
                              {{"localeIdentifier", locale}, {"tesseractLanguageCode", code}});
    });
    const QString tessdata = QVPackageFolders::unpackFolderForType(QStringLiteral("tesseract"));
    ASSERT_TRUE(QDir().mkpath(tessdata));
    // The source is German and the target English, so "read" in each case is de_DE when German
    // data can be used.
    setPair(QStringLiteral("de_DE"), QStringLiteral("en_GB"));
    const struct {
        const char *name;
        bool online;
        QStringList installed; // recognition data on this computer
        const char *read, *from, *to;
        QStringList offered;
    } cases[] = {
        {"the source's data installed", false, {"deu", "eng"}, "de_DE", "de_DE", "en_GB", {"de_DE", "en_GB"}},
        {"only English installed", false, {"eng"}, "en_GB", "en_GB", "de_DE", {"en_GB"}},
        {"nothing installed", false, {}, "de_DE", "de_DE", "en_GB", {"de_DE"}},
        // The catalogue marks English for pictures; the source is offered too.
        {"online, the backend reads", true, {}, "de_DE", "de_DE", "en_GB", {"de_DE", "en_GB"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::NetworkStatus::shared().setOverride(c.online ? platform::NetworkStatus::ReachableViaOther
                                                               : platform::NetworkStatus::NotReachable);
        // The folder is emptied and rebuilt for each case; empty files are enough, since only the
        // presence of a data file is varied.
        QDir(tessdata).removeRecursively();
        QDir().mkpath(tessdata);
        for (const QString &code : c.installed) {
            QFile data(QDir(tessdata).filePath(code + QStringLiteral(".traineddata")));
            ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        }
        // Cleared so the count of 1 below refers to this controller's first request only.
        requests.clear();
        open(picturePath);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(photo->textLanguage().localeIdentifier(), QString::fromLatin1(c.read));
        EXPECT_EQ(requests.last()->from, QString::fromLatin1(c.from));
        EXPECT_EQ(requests.last()->to, QString::fromLatin1(c.to));
        QStringList offered;
        for (int i = 0; i < photo->languageBox()->count(); ++i)
            offered << photo->languageBox()->itemData(i).toString();
        for (const QString &locale : c.offered)
            EXPECT_TRUE(offered.contains(locale)) << locale.toStdString();
        // Together with the contains checks, this makes the offered list exactly the expected
        // locales.
        EXPECT_EQ(offered.size(), c.offered.size()) << offered.join(", ").toStdString();
        EXPECT_EQ(photo->languageBox()->currentData().toString(), QString::fromLatin1(c.read));
        delete photo;
    }

    // Choosing in the window translates again; the record keeps the pair the request used.
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    // All three data files are present, so every language can be read offline in the second part.
    for (const char *code : {"deu", "eng", "fra"}) {
        QFile data(QDir(tessdata).filePath(QString::fromLatin1(code) + QStringLiteral(".traineddata")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    }
    // en_US shares the recognition code with en_GB; both must appear in the list under different
    // names.
    addLanguage("en_US", "English (US)", "en", {});
    write([](platform::Transaction &tx) {
        tx.createOrUpdate(QVLanguageRealm::storeClassName(),
                          {{"localeIdentifier", "en_US"}, {"tesseractLanguageCode", "eng"}});
    });
    requests.clear();
    open(picturePath);
    // Two variants of a language read apart in the list.
    QStringList names;
    for (int i = 0; i < photo->languageBox()->count(); ++i)
        names << photo->languageBox()->itemText(i);
    // Four entries: en_GB, de_DE, fr_FR and en_US.
    EXPECT_EQ(names.size(), 4) << names.join(", ").toStdString();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
        << names.join(", ").toStdString();
    const int french = photo->languageBox()->findData(QStringLiteral("fr_FR"));
    ASSERT_GE(french, 0);
    photo->languageBox()->setCurrentIndex(french);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the signal is emitted by hand.
    emit photo->languageBox()->activated(french);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last()->from, QStringLiteral("fr_FR"));
    EXPECT_EQ(requests.last()->to, QStringLiteral("en_GB"));
    succeed(1, QStringLiteral("SORTIE"), QStringLiteral("EXIT"));
    ASSERT_FALSE(history().isEmpty());
    EXPECT_EQ(history().last().languageFrom().localeIdentifier(), QStringLiteral("fr_FR"));
    EXPECT_EQ(history().last().languageTo().localeIdentifier(), QStringLiteral("en_GB"));
    // The network override and the root are reset, so later tests do not inherit them.
    platform::NetworkStatus::shared().setOverride(std::nullopt);
    platform::AppPaths::setRoot(QString());
}

// A failure says what is missing in words: never the folder the data was looked for in, the
// recogniser's file, a language code or an error number.
TEST_F(PhotoWindowTest, AFailureSaysWhatIsMissingInWordsWithoutAPathOrACode) {
    const struct {
        const char *name;
        platform::Error error;
        const char *says;
        QStringList never;
    } cases[] = {
        {"recognition data missing",
         platform::Error(
             QStringLiteral("QVRecognitionOperation"), 1,
             QStringLiteral("No recognition data for \"eng\" in /root/.cache/LanguagePacks/tessdata")),
         "Text in English (UK) cannot be read on this computer",
         {"/", "eng", "tessdata"}},
        {"recogniser missing",
         platform::Error(
             QStringLiteral("QVRecognitionOperation"), 2,
             QStringLiteral("The recognizer is not available: /usr/lib/libqvocr.so: cannot open")),
         "The text recognition could not start on this computer.",
         {"/", ".so"}},
        {"an error with nothing to say",
         platform::Error(QStringLiteral("QVPhotoService"), 7),
         "",
         {"7", "error"}},
        {"the server's own words",
         platform::Error(QStringLiteral("NSURLErrorDomain"), -1001,
                         QStringLiteral("The server did not answer.")),
         "The server did not answer.",
         {"-1001"}},
    };
    // One window handles all cases, each with a new request that fails.
    open(picturePath);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        photo->onTransleteImage();
        requests.last()->failure(c.error);
        const QString line = photo->errorText();
        // Every failure line begins with the same fixed message before its details.
        EXPECT_TRUE(line.startsWith(QString::fromLatin1(QVMPhotoRecognitionController::kFailedMessage)));
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.says))) << line.toStdString();
        for (const QString &part : c.never)
            EXPECT_FALSE(line.contains(part)) << part.toStdString() << " in " << line.toStdString();
    }
}

// On a 1440 x 900 screen (and any other) the window, frame included, lies within the free area,
// centred on the main window where it can be.
TEST(PhotoPlacement, TheWindowAndItsFrameLieWithinTheFreeArea) {
    // The free area below a 27-pixel panel is 873 high.
    const QRect screen(0, 0, 1440, 900);
    const QRect belowPanel(0, 27, 1440, 873);
    // The frame adds 23 above, 5 below and 1 on each side.
    const QMargins openbox(1, 23, 1, 5), none;
    const struct {
        const char *name;
        QSize wanted;
        QPoint centre;
        QRect available;
        QMargins frame;
        QSize size;
    } cases[] = {
        {"centred on a centred main window", {760, 660}, {720, 450}, screen, openbox, {760, 660}},
        {"a main window low on the screen", {760, 660}, {720, 800}, screen, openbox, {760, 660}},
        {"taller than the free area", {760, 1200}, {720, 450}, belowPanel, openbox, {760, 845}},
        {"wider and taller than the screen", {2000, 1200}, {720, 450}, screen, none, {1440, 900}},
        {"a main window off the left edge", {760, 660}, {-300, 450}, screen, openbox, {760, 660}},
        {"the allowance before the frame is known",
         {760, 660},
         {720, 880},
         screen,
         QVMWindowPlacement::kFrameAllowance,
         {760, 660}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The result excludes the frame; adding the frame back gives the outer rectangle that must
        // fit.
        const QRect inside = QVMWindowPlacement::geometryWithin(c.wanted, c.centre, c.available, c.frame);
        const QRect outside = inside.marginsAdded(c.frame);
        EXPECT_TRUE(c.available.contains(outside))
            << outside.x() << "," << outside.y() << " " << outside.width() << "x" << outside.height();
        EXPECT_EQ(inside.size(), c.size);
        // Nothing moved that did not have to: centred on the main window where that fits.
        QRect centred(QPoint(), outside.size());
        centred.moveCenter(c.centre);
        // When the outer rectangle, centred on the main window, already fits, it must be used
        // unchanged.
        if (c.available.contains(centred)) {
            EXPECT_EQ(outside, centred);
        }
    }
}

// A window that sticks out is moved no further than it must; one wider than the area gives way in
// width only, its height still following what its content needs.
TEST(WindowPlacement, AWindowMovesOnlyAsFarAsItMustAndGivesWayOnlyWhereItDoesNotFit) {
    QWidget window;
    auto *content = new QWidget;
    (new QVBoxLayout(&window))->addWidget(content);
    // A 300-wide window placed 250 from the right edge sticks out, so keepOnScreen must move it
    // left until its frame touches the right edge and leave its top where it was.
    window.setGeometry(0, 0, 300, 200);
    const QRect area = window.screen()->availableGeometry();
    window.move(area.right() - 250, area.top() + 40);
    window.show();
    QVMWindowPlacement::keepOnScreen(&window);
    EXPECT_EQ(window.frameGeometry().right(), area.right());
    EXPECT_EQ(window.frameGeometry().top(), area.top() + 40);

    // Content wider than the whole area: the window's minimum width gives way to the room on
    // screen.
    content->setMinimumSize(area.width() + 100, 100);
    QVMWindowPlacement::keepOnScreen(&window);
    EXPECT_EQ(window.minimumWidth(), QVMWindowPlacement::room(&window).width());
    // Height is not capped this way: once the layout is activated, the window's minimum height
    // still follows the content.
    content->setMinimumHeight(area.height() / 2);
    window.layout()->activate();
    EXPECT_GE(window.minimumHeight(), area.height() / 2);
}

// A shown window whose content then asks for more than the screen holds (a picture, another tab)
// is kept on the screen, in both directions.
TEST(WindowPlacement, AWindowWhoseContentGrowsAfterItIsShownStaysOnTheScreen) {
    for (const Qt::Orientation grows : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(grows == Qt::Vertical ? "taller" : "wider");
        QWidget window;
        auto *content = new QWidget;
        (new QVBoxLayout(&window))->addWidget(content);
        window.resize(300, 200);
        // Installed before show, so it watches growth that happens after the window is up.
        QVMWindowPlacement::keepOnScreenAsItGrows(&window);
        window.show();
        qvtest::spin(10);
        const QRect area = window.screen()->availableGeometry();
        // The content grows past the area in one direction only, each direction in its own round.
        content->setMinimumSize(grows == Qt::Horizontal ? QSize(area.width() + 100, 100)
                                                        : QSize(100, area.height() + 100));
        qvtest::spin(20);
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    }
}

// The window itself, shown over a main window that sits low on the screen.
TEST_F(PhotoWindowTest, TheWindowOpensWithinTheScreensFreeArea) {
    openWindow();
    QWidget *main = general->view()->window();
    const QRect available = main->screen()->availableGeometry();
    // Only the top third of the main window's frame height stays above the bottom of the free
    // area, so a window centred on it would stick out below.
    main->move(available.left(), available.bottom() - main->frameGeometry().height() / 3);
    qvtest::spin(10);
    photo = new QVMPhotoRecognitionController;
    photo->setUrl(QUrl::fromLocalFile(picturePath));
    // A top-level window owned by the main window.
    photo->view()->setParent(main, Qt::Window); // as the main view's segue does
    photo->view()->show();
    qvtest::spin(20);
    // The frame included, the window must lie within the free area.
    EXPECT_TRUE(available.contains(photo->view()->frameGeometry()))
        << photo->view()->frameGeometry().y() << "+" << photo->view()->frameGeometry().height() << " in "
        << available.height();
}

// Around the picture the window takes the colours of the scheme in use, also after a live switch
// back to light (a style sheet would keep the palette it was set in).
TEST_F(PhotoWindowTest, ThePicturesSurroundingsFollowALiveSwitch) {
    // Installs the appearance handling that follows scheme changes; without it no live switch
    // would reach the window.
    QVMAppearance::install(); // as the main window does at start
    open(picturePath);
    QVMStyleService &style = QVMStyleService::shared();
    const struct {
        QVMStyleService::ColorScheme scheme;
        const char *name;
    } steps[] = {{QVMStyleService::ColorScheme::Light, "light"},
                 {QVMStyleService::ColorScheme::Dark, "dark"},
                 {QVMStyleService::ColorScheme::Light, "light again"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        style.setDesktopColorScheme(step.scheme);
        qvtest::spin(20);
        // A pixel near the corner of the scroll view, in the area around the picture.
        const QColor around = photo->scrollView()->grab().toImage().pixelColor(6, 6);
        const QPalette now = QApplication::palette();
        EXPECT_TRUE(around == now.color(QPalette::Window) || around == now.color(QPalette::Base))
            << around.name().toStdString();
    }
    // Back to no preference, so the scheme does not carry over into other tests.
    style.setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
}
