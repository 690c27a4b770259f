/*
 * Shows a picture in its own window, reads the text in it and replaces the picture with its
 * translated version, with a progress overlay while work runs. viewDidLoad wires the widgets built
 * by loadView, fills the language box and starts decoding the picture on the global thread pool.
 * pictureRead then calls onTransleteImage, which asks a translator for a translated image, the
 * recognised text and its translation. The translator comes from the settable factory, or
 * makeDefault when that is empty. The counter m_request is raised on every new request and every
 * cancel, and each translator callback runs only while its number is still current.
 * m_loadingPicture and m_translateWhenLoaded hold back a request until decoding has finished.
 */
#include "QVMPhotoRecognitionController.h"

#include "QVMPhotoFailureText.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"
#include "core/history/QVDataManager.h"
#include "core/settings/QVSettingsService.h"
#include "services/analytics/QVAnalyticsManager.h"
#include "services/favourites/QVFavoritesSync.h"
#include "services/languages/QVLanguageService.h"
#include "services/ocr/QVRecognitionOperation.h"
#include "services/offline/QVTranslatorError.h"
#include "services/photo/QVPhotoLanguages.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/QVMMessageLabel.h"
#include "ui/controls/QVMProgressHUD.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/foundation/QVMWindowPlacement.h"
#include "ui/main/QVMGeneralViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One factory for the whole process, built on first use. It stays empty until setTranslatorFactory
// fills it, and while it is empty onTransleteImage uses makeDefault.
QVMPhotoTranslator::Factory &translatorFactory() {
    static QVMPhotoTranslator::Factory factory;
    return factory;
}

// Seconds since 2001-01-01 00:00:00 UTC, the history's reference date.
double referenceSeconds(const QDateTime &time) {
    // Worked example: 2001-01-01 00:01:00.500 UTC gives 60.5, and earlier times give negative
    // values. msecsTo keeps the milliseconds as the fraction.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(time)) / 1000.0;
}

} // namespace

// The timer is single-shot and every onZoom restarts it, so a slider drag is reported once,
// kTrackZoomDelayMs after it stops moving.
QVMPhotoRecognitionController::QVMPhotoRecognitionController(QObject *parent) : QVMBaseVC(parent) {
    m_trackZoomTimer.setSingleShot(true);
    m_trackZoomTimer.setInterval(kTrackZoomDelayMs);
    connect(&m_trackZoomTimer, &QTimer::timeout, this, &QVMPhotoRecognitionController::trackZoom);
}

// The request number is raised before cancel. The QPointer in each callback is still set while
// this destructor runs, so without the raise a callback fired from inside cancel() would reach a
// controller that is half destroyed.
QVMPhotoRecognitionController::~QVMPhotoRecognitionController() {
    m_token.invalidate();
    ++m_request;
    if (m_translator)
        m_translator->cancel();
}

void QVMPhotoRecognitionController::setParentView(QObject *view) {
    // Anything that is not a QVMGeneralViewController gives null here. The share button then stays
    // disabled and says the main window is closed.
    m_parentController = qobject_cast<QVMGeneralViewController *>(view);
}

// Only translators made after this call are affected. An empty function makes later requests use
// makeDefault again.
void QVMPhotoRecognitionController::setTranslatorFactory(QVMPhotoTranslator::Factory factory) {
    translatorFactory() = std::move(factory);
}

QWidget *QVMPhotoRecognitionController::loadView() {
    auto *root = new QWidget;
    root->setWindowTitle(tr(kTitle));
    root->setObjectName(QStringLiteral("QVMPhotoRecognitionController"));
    root->resize(760, 620);
    auto *layout = new QVBoxLayout(root);

    m_imageView = new QVMPhotoImageView;
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setAccessibleName(tr("Picture"));
    m_scrollView = new QScrollArea;
    m_scrollView->setWidget(m_imageView);
    // Not resizable: the image view keeps the size onZoom gives it, so zooming past the viewport
    // brings up scroll bars instead of squeezing the picture.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAlignment(Qt::AlignCenter);
    // Arrow keys pan a zoomed picture, so the keyboard needs a stop here.
    m_scrollView->setFocusPolicy(Qt::StrongFocus);
    m_scrollView->setAccessibleName(tr("Picture"));
    m_scrollView->setObjectName(QStringLiteral("photoPicture"));
    m_scrollView->setToolTip(tr("The picture, with its translation once it is ready"));
    layout->addWidget(m_scrollView, 1);

    auto *errorRow = new QHBoxLayout;
    m_errorLabel = new QVMMessageLabel;
    // The line carries the server's and the engine's own words: never markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAccessibleName(tr("Problem"));
    m_errorLabel->setToolTip(tr("What went wrong"));
    m_retryButton = new QPushButton(tr("Try again"));
    m_retryButton->setAccessibleName(tr("Try again"));
    m_retryButton->setToolTip(tr("Translate the picture again"));
    errorRow->addWidget(m_errorLabel, 1);
    errorRow->addWidget(m_retryButton);
    layout->addLayout(errorRow);
    // Both stay hidden until showError gets a non-empty text.
    m_errorLabel->hide();
    m_retryButton->hide();

    auto *bar = new QHBoxLayout;
    auto *languageLabel = new QLabel(tr("Text in"));
    m_languageBox = new QComboBox;
    m_languageBox->setObjectName(QStringLiteral("textLanguage"));
    m_languageBox->setAccessibleName(tr("Language of the text in the picture"));
    m_languageBox->setToolTip(
        tr("The language the picture's text is written in: it is read in this language"));
    m_languageBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    languageLabel->setBuddy(m_languageBox);
    auto *zoomLabel = new QLabel(tr("Zoom"));
    m_slider = new QSlider(Qt::Horizontal);
    // The value is a percentage of the picture's size, so 100 shows it at its decoded size.
    m_slider->setRange(kZoomMinimum, kZoomMaximum);
    m_slider->setSingleStep(kZoomStep);
    m_slider->setPageStep(kZoomStep * 5);
    m_slider->setValue(100);
    m_slider->setAccessibleName(tr("Zoom"));
    m_slider->setToolTip(tr("Zoom, in percent of the picture's size (Ctrl++ and Ctrl+-)"));
    zoomLabel->setBuddy(m_slider);
    m_copyButton = new QToolButton;
    m_copyButton->setText(tr("Copy"));
    m_copyButton->setAccessibleName(tr("Copy"));
    m_favoriteButton = new QToolButton;
    // Outline star; updateButtons swaps it for the filled star when the stored translation is a
    // favourite.
    m_favoriteButton->setText(QStringLiteral("\u2606"));
    m_favoriteButton->setCheckable(true);
    m_favoriteButton->setAccessibleName(tr("Favourite"));
    m_shareButton = new QPushButton(tr("Use in main window"));
    m_shareButton->setAccessibleName(tr("Use in main window"));
    m_closeButton = new QPushButton(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->setToolTip(tr("Close this window (Escape)"));
    for (QWidget *button : {static_cast<QWidget *>(m_copyButton), static_cast<QWidget *>(m_favoriteButton)})
        button->setFocusPolicy(Qt::StrongFocus);
    bar->addWidget(languageLabel);
    bar->addWidget(m_languageBox);
    bar->addWidget(zoomLabel);
    bar->addWidget(m_slider, 1);
    bar->addWidget(m_copyButton);
    bar->addWidget(m_favoriteButton);
    bar->addWidget(m_shareButton);
    bar->addWidget(m_closeButton);
    layout->addLayout(bar);

    // Tab follows the screen order: the picture, the retry button, then the bar from left to
    // right.
    QWidget::setTabOrder(m_scrollView, m_retryButton);
    QWidget::setTabOrder(m_retryButton, m_languageBox);
    QWidget::setTabOrder(m_languageBox, m_slider);
    QWidget::setTabOrder(m_slider, m_copyButton);
    QWidget::setTabOrder(m_copyButton, m_favoriteButton);
    QWidget::setTabOrder(m_favoriteButton, m_shareButton);
    QWidget::setTabOrder(m_shareButton, m_closeButton);
    return root;
}

void QVMPhotoRecognitionController::viewDidLoad() {
    QWidget *root = view();
    // Closing deletes the root widget, and the destroyed connection below then deletes this
    // controller as well. The root filter catches Escape; the scroll-area filter redraws the focus
    // frame.
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->installEventFilter(this);
    m_scrollView->installEventFilter(this);
    markPictureFocus();
    // The window goes with its controller: the main window must not keep handing it requests.
    connect(root, &QObject::destroyed, this, &QObject::deleteLater);

    connect(m_slider, &QSlider::valueChanged, this, &QVMPhotoRecognitionController::onZoom);
    connect(m_copyButton, &QToolButton::clicked, this, &QVMPhotoRecognitionController::onCopyText);
    connect(m_favoriteButton, &QToolButton::clicked, this, &QVMPhotoRecognitionController::onFavorite);
    connect(m_shareButton, &QPushButton::clicked, this, &QVMPhotoRecognitionController::onShare);
    connect(m_closeButton, &QPushButton::clicked, this, &QVMPhotoRecognitionController::onClose);
    connect(m_retryButton, &QPushButton::clicked, this, &QVMPhotoRecognitionController::onTransleteImage);
    // activated fires only for user choices. fillLanguages also refills the box under a signal
    // blocker, so its own changes never come back here.
    connect(m_languageBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString locale = m_languageBox->itemData(index).toString();
        setTextLanguage(QVLanguageService::languageForLocaleIdentifier(locale));
    });
    // QSlider clamps to its range, so a Ctrl++ at kZoomMaximum leaves the value unchanged, and no
    // valueChanged or onZoom follows.
    auto *zoomIn = new QShortcut(QKeySequence::ZoomIn, root);
    connect(zoomIn, &QShortcut::activated, this,
            [this] { m_slider->setValue(m_slider->value() + kZoomStep); });
    auto *zoomOut = new QShortcut(QKeySequence::ZoomOut, root);
    connect(zoomOut, &QShortcut::activated, this,
            [this] { m_slider->setValue(m_slider->value() - kZoomStep); });
    auto *copy = new QShortcut(QKeySequence::Copy, root);
    connect(copy, &QShortcut::activated, this, &QVMPhotoRecognitionController::onCopyText);

    // Languages come first, so m_textLanguage is set before the first request. updateButtons
    // disables zoom and copy until there is a picture.
    fillLanguages();
    updateButtons();
    loadPicture();
}

void QVMPhotoRecognitionController::viewWillAppear() {
    // std::exchange returns the old flag and sets it, so placement happens on the first appearance
    // only.
    if (!std::exchange(m_placed, true)) {
        QVMWindowPlacement::placeOnScreen(view());
        // The picture and its translation arrive later and may ask for more room than there is.
        QVMWindowPlacement::keepOnScreenAsItGrows(view());
    }
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    // Settings changes are only observed on a managed record. The token is kept so
    // viewWillDisappear and the destructor can stop the callbacks.
    if (record.isNull() || !record.isManaged())
        return;
    QPointer<QVMPhotoRecognitionController> self(this);
    m_token = record.observe(
        [self](const platform::ObjectChange &change) {
            if (!self || change.deleted)
                return;
            if (change.properties.contains(QStringLiteral("languageFrom")) ||
                change.properties.contains(QStringLiteral("languageTo"))) {
                // A new source may be the picture's language: the choice starts again from it.
                self->m_textLanguage = QVLanguageRealm();
                self->fillLanguages();
                self->onTransleteImage();
            }
        },
        {QStringLiteral("languageFrom"), QStringLiteral("languageTo")});
}

void QVMPhotoRecognitionController::viewDidAppear() {
    QVAnalyticsManager::trackViewsFromArray({QString::fromLatin1(kScreenName)});
    m_slider->setFocus();
    // The window manager's real frame is known once the window is up: still inside the free area?
    QVMWindowPlacement::keepOnScreen(view());
}

void QVMPhotoRecognitionController::fillLanguages() {
    const bool online = isNetworkAvailableNoMessage();
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    // An existing choice is kept. Only a null one is derived from the settings' source language
    // and the network state.
    if (m_textLanguage.isNull() && !record.isNull())
        m_textLanguage = QVPhotoLanguages::defaultTextLanguage(record.languageFrom(), online);
    // The blocker keeps clear, addItem and setCurrentIndex from emitting, so the box's own refill
    // starts no translation.
    const QSignalBlocker quiet(m_languageBox);
    m_languageBox->clear();
    // Full names: two variants of a language ("English (UK)", "English (US)") stay apart.
    for (const QVLanguageRealm &language : QVPhotoLanguages::choices(m_textLanguage, online)) {
        const QString name =
            language.languageName().isEmpty() ? language.localeIdentifier() : language.languageName();
        m_languageBox->addItem(name, language.localeIdentifier());
        m_languageBox->setItemData(m_languageBox->count() - 1, QVMUtils::plainToolTip(name), Qt::ToolTipRole);
    }
    if (!m_textLanguage.isNull())
        m_languageBox->setCurrentIndex(m_languageBox->findData(m_textLanguage.localeIdentifier()));
}

// Picking the entry that is already selected, or a null language, returns here, so it does not
// restart a translation.
void QVMPhotoRecognitionController::setTextLanguage(const QVLanguageRealm &language) {
    if (language.isNull() || language.localeIdentifier() == m_textLanguage.localeIdentifier())
        return;
    m_textLanguage = language;
    fillLanguages();
    onTransleteImage();
}

void QVMPhotoRecognitionController::viewWillDisappear() {
    // Observation stops while the window is hidden; viewWillAppear starts it again.
    m_token.invalidate();
}

// The picture's frame shows when the keyboard is on it (the style draws no focus for a scroll area),
// in the live palette's text colour. A plain frame, not a style sheet: a sheet keeps the palette of
// the moment it was set, and the picture's background would stay dark after a switch to light.
void QVMPhotoRecognitionController::markPictureFocus() {
    const bool focused = m_scrollView->hasFocus();
    m_scrollView->setFrameShape(QFrame::Box);
    m_scrollView->setFrameShadow(QFrame::Plain);
    m_scrollView->setLineWidth(focused ? 2 : 1);
    m_scrollView->setForegroundRole(focused ? QPalette::Text : QPalette::Mid);
}

// The first Escape cancels a running or pending translation, and a second one closes the window.
// Returning true stops the key there. Focus events still pass on to the base filter after the
// frame is redrawn.
bool QVMPhotoRecognitionController::eventFilter(QObject *watched, QEvent *event) {
    if (isViewLoaded() && watched == m_scrollView &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        markPictureFocus();
    if (isViewLoaded() && watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (isTranslating() || m_translateWhenLoaded)
            cancelTranslation();
        else
            view()->close();
        return true;
    }
    return QVMBaseVC::eventFilter(watched, event);
}

QWidget *QVMPhotoRecognitionController::overlayView() const {
    return m_scrollView;
}

void QVMPhotoRecognitionController::loadPicture() {
    // Both flags are set before the worker starts. Any onTransleteImage during decoding, whether
    // from the language box or a settings change, then only marks a request as pending.
    m_loadingPicture = true;
    m_translateWhenLoaded = true;
    // Large photographs take a while to decode: the window and its overlay show meanwhile.
    if (QVMProgressHUD *hud = QVMSpinner::showProgressWithCancel(overlayView(), this))
        hud->setButtonAction([this] { cancelTranslation(); });
    // A URL that is not a local file gives an empty path. The worker then posts a null image, and
    // pictureRead shows it as unreadable.
    const QString path = m_url.isLocalFile() ? m_url.toLocalFile() : QString();
    QPointer<QVMPhotoRecognitionController> self(this);
    // The worker captures copies only: the path and the QPointer. The QPointer is read only in the
    // queued lambda, which runs in the application object's thread after the window may have
    // closed.
    QThreadPool::globalInstance()->start([path, self] {
        QImage picture;
        if (!path.isEmpty()) {
            QImageReader reader(path);
            // The reader applies the file's orientation metadata, such as EXIF rotation, so camera
            // photos come out upright.
            reader.setAutoTransform(true);
            picture = reader.read();
            // The display format, made here: converting a large photograph takes a while.
            if (!picture.isNull())
                picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, picture] {
                if (self)
                    self->pictureRead(picture);
            },
            Qt::QueuedConnection);
    });
}

void QVMPhotoRecognitionController::pictureRead(const QImage &picture) {
    m_loadingPicture = false;
    // Readable means non-null with a positive width and height. Only then does m_photo change and
    // the view get sized.
    const bool readable = !picture.isNull() && picture.width() > 0 && picture.height() > 0;
    if (readable) {
        m_photo = picture;
        onZoom();
        m_trackZoomTimer.stop(); // showing the picture is not a zoom of the user's
    }
    const bool translate = m_translateWhenLoaded;
    m_translateWhenLoaded = false;
    // Three outcomes. An unreadable picture ends the request and shows an error with no retry
    // button. A pending request starts now. If cancelTranslation cleared the pending flag during
    // decoding, the overlay is released. pictureLoaded is emitted last in every case.
    if (!readable) {
        endRequest();
        showError(QString::fromLatin1(kUnreadablePicture), false);
    } else if (translate) {
        onTransleteImage();
    } else {
        endRequest();
    }
    updateButtons();
    emit pictureLoaded(readable);
}

void QVMPhotoRecognitionController::onTransleteImage() {
    // While decoding runs, the request is only remembered; pictureRead starts it once the picture
    // is there.
    if (m_loadingPicture) {
        m_translateWhenLoaded = true;
        return;
    }
    if (m_photo.isNull())
        return; // an unreadable picture is never sent
    // A running translator is replaced. The number is raised before cancel so anything that
    // translator reports, even from inside cancel(), is ignored.
    if (m_translator) {
        ++m_request; // the old request's end must show nothing
        m_translator->cancel();
        m_translator.reset();
    }
    showError(QString(), false);
    // The overlay shown by loadPicture is reused when present. addOwner lets endRequest hide it
    // only after every owner has let go.
    QVMProgressHUD *hud = qobject_cast<QVMProgressHUD *>(QVMProgressOverlay::HUDForView(overlayView()));
    if (!hud)
        hud = QVMSpinner::showProgressWithCancel(overlayView(), this);
    if (hud) {
        hud->addOwner(this);
        hud->setProgress(0.0f);
        hud->setButtonAction([this] { cancelTranslation(); });
    }
    // Worked example: m_request 4 becomes 5 and is captured. A later cancel or new request raises
    // it to 6, and then current() is false for every callback holding 5.
    const quint64 request = ++m_request;
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    if (m_textLanguage.isNull())
        fillLanguages();
    const QVPhotoLanguages::Pair pair =
        QVPhotoLanguages::pairFor(m_textLanguage, record.languageFrom(), record.languageTo());
    m_requestFrom = pair.from;
    m_requestTo = pair.to;
    const auto &factory = translatorFactory();
    m_translator = factory ? factory() : QVMPhotoTranslator::makeDefault();
    QPointer<QVMPhotoRecognitionController> self(this);
    // Each callback needs both the controller alive and its request still the latest. The progress
    // callback also needs the overlay widget alive.
    const auto current = [self, request] { return self && self->m_request == request; };
    QPointer<QWidget> overlay(overlayView());
    m_translator->translate(
        m_photo, pair.from, pair.to,
        [current, overlay](double fraction) {
            if (!current() || !overlay)
                return;
            if (QVMProgressOverlay *hud = QVMProgressOverlay::HUDForView(overlay))
                hud->setProgress(float(fraction));
        },
        [self, current](const QImage &picture, const QString &recognized, const QString &translated) {
            if (current())
                self->translationSucceeded(picture, recognized, translated);
        },
        [self, current](const platform::Error &error) {
            if (current())
                self->translationFailed(error);
        });
    updateButtons();
}

void QVMPhotoRecognitionController::cancelTranslation() {
    // Clearing the flag stops pictureRead from starting a request after decoding. The number is
    // raised only when a translator exists; translationFinished is emitted in every case.
    m_translateWhenLoaded = false;
    if (m_translator) {
        ++m_request;
        m_translator->cancel();
    }
    endRequest();
    updateButtons();
    emit translationFinished();
}

void QVMPhotoRecognitionController::endRequest() {
    // Deleted later: a translator may be ending its own call into this controller.
    if (m_translator) {
        // Ownership is released and the delete is queued for a later event-loop turn, so a
        // translator that called in here is not destroyed while its call is still running.
        QVMPhotoTranslator *finished = m_translator.release();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finished] { delete finished; }, Qt::QueuedConnection);
    }
    // The overlay is hidden only when no other owner still holds it.
    if (QVMProgressOverlay *hud = QVMProgressOverlay::HUDForView(overlayView())) {
        hud->removeOwner(this);
        if (!hud->hasOwners())
            QVMProgressOverlay::hideHUDForView(overlayView());
    }
}

void QVMPhotoRecognitionController::translationSucceeded(const QImage &picture, const QString &recognized,
                                                         const QString &translated) {
    trackEvent(QStringLiteral("Image traslate"),
               {{QStringLiteral("panel_language_to"), m_requestTo.localeIdentifier()}});
    // onZoom prefers m_translatedPhoto, so the translated picture replaces the original at the
    // current zoom level.
    m_translatedPhoto = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    onZoom();
    m_recognizeText = recognized;
    m_translatedText = translated;
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // m_clock can supply the time. The id is the whole seconds since the reference date: 60.7
    // seconds becomes 60.
    m_translationId = qint64(referenceSeconds(now));
    QPointer<QVMPhotoRecognitionController> self(this);
    const platform::Error error = QVDataManager::sharedInstance().saveTranslationWithIdTranslation(
        m_translationId, 1, m_requestFrom, m_requestTo, false, recognized, translated, QString(), QString(),
        referenceSeconds(now), [self](const QVTranslationRealm &stored) {
            if (!self)
                return;
            self->m_translationObject = stored;
            self->m_translationId = stored.idTranslation().value_or(self->m_translationId);
            self->updateButtons();
        });
    // A failed save is logged only. The translation still shows, but the favourite button stays
    // disabled without a stored record.
    if (!error.isNull())
        DevLogger::logError(error, QStringLiteral("saveTranslationWithIdTranslation"));
    endRequest();
    updateButtons();
    emit translationFinished();
}

void QVMPhotoRecognitionController::translationFailed(const platform::Error &error) {
    // The request ends first, so the overlay goes away in every branch below. A cancellation shows
    // no message.
    endRequest();
    if (QVMPhotoTranslator::isCancellation(error)) {
        updateButtons();
        emit translationFinished();
        return;
    }
    QString description;
    if (!error.isNull()) {
        // Failures the user's set-up explains go to the developer log as one plain line. Any other
        // failure is logged as an error report.
        if (isExpectedFailure(error))
            DevLog(QString::fromLatin1(DevLogger::kExpectedLineFormat), QString::fromLatin1(kFailedLog),
                   error.localizedDescription(), error.domain(), QString::number(error.code()));
        else
            DevLogger::logError(error, QString::fromLatin1(kFailedLog));
        description = error.localizedDescription();
    }
    trackEvent(QStringLiteral("Image traslate"),
               {{QStringLiteral("panel_language_to"), m_requestTo.localeIdentifier()},
                {QStringLiteral("error"), description}});
    // The fixed failure message, followed by a reason when failureText gives one for this error
    // and source language. A retry button is shown with it.
    QString line = QString::fromLatin1(kFailedMessage);
    const QString reason = QVMPhotoFailureText::failureText(error, m_requestFrom);
    if (!reason.isEmpty())
        line += QLatin1Char(' ') + reason;
    showError(line, true);
    updateButtons();
    emit translationFinished();
}

// What a user's set-up explains: no network, a package not installed or not offered for the
// language, recognition data missing. Only other failures are worth a report.
bool QVMPhotoRecognitionController::isExpectedFailure(const platform::Error &error) {
    // Checks run in order: the logger's general conditions first, then translator errors for an
    // unsupported or missing package, then recognition errors for missing language data. Any other
    // domain or code counts as unexpected.
    if (DevLogger::isExpectedCondition(error))
        return true;
    if (error.domain() == QLatin1String(QVTranslatorError::kDomain))
        return error.code() == QVTranslatorError::NotSupported ||
               error.code() == QVTranslatorError::NotInstalled;
    return error.domain() == QLatin1String(QVRecognitionOperation::kErrorDomain) &&
           error.code() == QVRecognitionOperation::LanguageDataMissing;
}

QString QVMPhotoRecognitionController::errorText() const {
    // Empty while the label is hidden, and also before the view is built.
    return m_errorLabel && !m_errorLabel->isHidden() ? m_errorLabel->text() : QString();
}

void QVMPhotoRecognitionController::showError(const QString &text, bool canRetry) {
    m_errorLabel->setText(text);
    // An empty text hides both the label and the retry button. canRetry false hides only the
    // button, as for an unreadable picture.
    m_errorLabel->setVisible(!text.isEmpty());
    m_retryButton->setVisible(!text.isEmpty() && canRetry);
}

void QVMPhotoRecognitionController::updateButtons() {
    // Called after every change of state. Copy needs translated text. Share needs recognised text
    // and a main window. Favourite needs translated text and a stored record. Each disabled
    // control's tooltip says why.
    const bool hasTranslation = !m_translatedText.isEmpty();
    const QString noTranslation = isTranslating() ? tr("The picture is still being translated")
                                                  : tr("There is no translation yet");
    m_copyButton->setEnabled(hasTranslation);
    m_copyButton->setToolTip(hasTranslation ? tr("Copy the translation (Ctrl+C)")
                                            : noTranslation);
    m_shareButton->setEnabled(!m_recognizeText.isEmpty() && m_parentController);
    m_shareButton->setToolTip(
        m_shareButton->isEnabled()
            ? tr("Put the text and its translation into the main window")
            : (m_parentController ? noTranslation : tr("The main window is closed")));
    const bool favourite = !m_translationObject.isNull() && m_translationObject.isFavorite().value_or(false);
    m_favoriteButton->setEnabled(hasTranslation && !m_translationObject.isNull());
    m_favoriteButton->setChecked(favourite);
    // Filled only for a favourite, as the history's stars.
    m_favoriteButton->setText(favourite ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    m_favoriteButton->setToolTip(!m_favoriteButton->isEnabled() ? noTranslation
                                 : favourite ? tr("Remove the translation from your favourites")
                                             : tr("Add the translation to your favourites"));
    m_slider->setEnabled(!m_photo.isNull());
    if (m_photo.isNull())
        m_slider->setToolTip(tr("There is no picture to zoom"));
    else
        m_slider->setToolTip(tr("Zoom, in percent of the picture's size (Ctrl++ and Ctrl+-)"));
}

void QVMPhotoRecognitionController::onZoom() {
    // Worked example: slider 150 with an 800×600 base gives 1200×900. A null base gives 0×0, and
    // the view is left as it was.
    const QImage &base = m_translatedPhoto.isNull() ? m_photo : m_translatedPhoto;
    const float value = float(m_slider->value());
    m_width = int(value * float(base.width()) / 100.0f);
    m_height = int(value * float(base.height()) / 100.0f);
    m_trackZoomTimer.start();
    if (m_width > 0 && m_height > 0) {
        // Compared by cache key, so slider steps only resize the view and do not set the same
        // image again.
        if (m_imageView->image().cacheKey() != base.cacheKey())
            m_imageView->setImage(base);
        m_imageView->resize(m_width, m_height);
    }
}

QImage QVMPhotoRecognitionController::shownImage() const {
    // The view's current image, scaled to the view's current widget size.
    return resizeImage(m_imageView->image(), m_imageView->width(), m_imageView->height());
}

QImage QVMPhotoRecognitionController::resizeImage(const QImage &image, int newWidth, int newHeight) {
    // A null image, or a width or height of zero or less, gives a null image.
    if (image.isNull() || newWidth <= 0 || newHeight <= 0)
        return {};
    QImage resized(newWidth, newHeight, QImage::Format_ARGB32_Premultiplied);
    // A transparent fill with SourceOver drawing keeps the source's own transparency. The whole
    // source is drawn into the whole target without keeping its aspect ratio, so 800×600 into
    // 400×400 comes out squeezed.
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(QRectF(0, 0, newWidth, newHeight), image, QRectF(QPointF(0, 0), image.size()));
    return resized;
}

void QVMPhotoRecognitionController::trackZoom() {
    // Reported as a fraction of the slider's maximum: value 150 with a maximum of 300 gives "0.5".
    trackEvent(QStringLiteral("Image scale"),
               {{QStringLiteral("image_size"),
                 QString::number(double(m_slider->value()) / double(m_slider->maximum()))}});
}

void QVMPhotoRecognitionController::onCopyText() {
    // Ctrl+C also lands here. With no translation the clipboard is left untouched.
    if (m_translatedText.isEmpty())
        return;
    QApplication::clipboard()->setText(m_translatedText);
    trackEvent(QStringLiteral("Click Copy"), {{QStringLiteral("translated_text"), m_translatedText}});
}

void QVMPhotoRecognitionController::onFavorite() {
    if (m_translatedText.isEmpty() || m_translationObject.isNull())
        return;
    // The stored mark is flipped. The first callback gets the stored record back and refreshes the
    // button; the second only records a removal event.
    const bool wasFavorite = m_translationObject.isFavorite().value_or(false);
    trackEvent(wasFavorite ? QStringLiteral("Delete Favorite") : QStringLiteral("Add Favorite"));
    QPointer<QVMPhotoRecognitionController> self(this);
    // The local mark changes at once; the synchroniser keeps the account in step, or keeps it pending.
    const platform::Error error = QVFavoritesSync::shared().toggle(
        m_translationObject, !wasFavorite,
        [self](const QVTranslationRealm &stored) {
            if (!self)
                return;
            self->m_translationObject = stored;
            self->trackEvent(QStringLiteral("Add Bookmarks Image"));
            self->updateButtons();
        },
        [self] {
            if (self)
                self->trackEvent(QStringLiteral("Remove Bookmarks Image"),
                                 {{QStringLiteral("method"), QStringLiteral("star")}});
        });
    if (!error.isNull())
        DevLogger::logError(error, QStringLiteral("onFavorite"));
    updateButtons();
}

void QVMPhotoRecognitionController::onShare() {
    // The window closes even when nothing could be handed over. A missing translation is reported
    // to analytics as kNill.
    if (m_parentController && !m_recognizeText.isEmpty()) {
        m_parentController->setTextAndTranslation(m_recognizeText, m_translatedText);
        trackEvent(QStringLiteral("Click Share"),
                   {{QStringLiteral("recognized_text"), m_recognizeText},
                    {QStringLiteral("translated_text"),
                     m_translatedText.isEmpty() ? QString::fromLatin1(kNill) : m_translatedText}});
    }
    view()->close();
}

void QVMPhotoRecognitionController::onClose() {
    trackEvent(QStringLiteral("Image close"));
    view()->close();
}

void QVMPhotoRecognitionController::trackEvent(const QString &action, const QVariantMap &params) {
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategory), action, params);
}

void installPhotoPane() {
    // Registers the controller for the main view's photo segue as a Show segue, and points the
    // open-photo hook at the main view's own onOpenPhoto.
    QVMInterfaceFactory::shared().registerSegue<QVMPhotoRecognitionController>(
        QString::fromLatin1(QVMGeneralViewController::kPhotoSegue), QVMInterfaceFactory::SegueKind::Show);
    QVMInterfaceHooks::shared().onOpenPhoto = [](QVMGeneralViewController *view) { view->onOpenPhoto(); };
}
