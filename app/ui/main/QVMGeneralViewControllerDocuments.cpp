/*
 * Opens files into the main translator view, saves or converts the translation panel's text, and
 * prints it. Opening first asks about unsaved panels through proceedAskingToSave. openFileWithUrl
 * then routes the file by its kind: text goes to the source panel and is translated, documents go
 * to translateDocumentWithType, and pictures go to the photo window through a segue. The segue's
 * destination gets the picture URL from m_pendingPictureUrl in prepareForSegue. Saving goes from
 * the save panel to saveResultToUrl, which writes RTF directly, writes PDF in the background, or
 * converts a temporary RTF on the server. Callbacks that may outlive the view hold a QPointer to
 * it and do nothing once it is gone.
 */
#include "ui/main/QVMGeneralViewController.h"

#include "ui/controls/PaddingTextView.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/main/QVMDocumentHandOff.h"
#include "ui/main/QVMFileKinds.h"
#include "ui/main/QVMTextFileLoader.h"
#include "ui/panels/QVMOpenPanel.h"
#include "ui/panels/QVMResultWriter.h"
#include "ui/panels/QVMSavePanel.h"

#include "core/DevLogger.h"
#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVSettingsService.h"
#include "platform/Format.h"
#include "services/documents/QVPdfModule.h"
#include "services/documents/QVWebSocketManager.h"
#include "services/network/QVRequestManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

// A URL that is not a file URL gives its path part instead, so a bare path with no scheme still
// reaches the file-kind checks.
QString localPath(const QUrl &url) {
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

void showError(const QString &message) {
    QVMUtils::showErrorAlertWithMessage(message);
}

// Indexed by the save panel's format number: index 2 gives docx, 3 gives odt and 4 gives html.
// saveResultToUrl writes formats 0 and 1 itself and reads this list only for indices 2 to 4, which
// is why the first two entries are empty.
const QStringList &conversionFormats() {
    static const QStringList formats{QString(), QString(), QStringLiteral("docx"), QStringLiteral("odt"),
                                     QStringLiteral("html")};
    return formats;
}

} // namespace

// The hooks capture nothing and get the view as an argument. A dropped file goes with m_fromText
// when m_saveDirection is 1 and with m_toText otherwise.
void QVMGeneralViewController::installDocumentHooks() {
    QVMInterfaceHooks &hooks = QVMInterfaceHooks::shared();
    hooks.onOpenFile = [](QVMGeneralViewController *view) { view->onOpenFile(); };
    hooks.openDroppedFile = [](QVMGeneralViewController *view, const QString &path) {
        view->textViewWasDraggedFile(path, view->m_saveDirection == 1 ? view->m_fromText : view->m_toText);
    };
}

// The file button needs the network. Without it the popup is shown, nothing is tracked, and no
// panel opens.
void QVMGeneralViewController::onOpenFile() {
    if (!isNetworkAvailableNoMessage()) {
        showInternetUnavailablePopup();
        return;
    }
    trackEvent(QStringLiteral("Click File button"),
               {{QStringLiteral("panel_language_from"), QVSettingsService::languageFrom()}});
    showOpenPanelWithFileType(1, true);
}

// No network check: without one the photo service recognises and translates the picture offline.
void QVMGeneralViewController::onOpenPhoto() {
    showOpenPanelWithFileType(2, true);
}

void QVMGeneralViewController::onOpenTranslateWebPages() {
    if (!isNetworkAvailableNoMessage()) {
        showInternetUnavailablePopup();
        return;
    }
    trackEvent(QStringLiteral("Click Web button"),
               {{QStringLiteral("panel_language_from"), QVSettingsService::languageFrom()}});
    // If the stored controller cannot be cast to QVMBaseVC, the check falls through and the segue
    // opens a window as if none were there.
    if (m_webPageController) {
        // One web window: bring it forward rather than opening a second.
        if (auto *controller = qobject_cast<QVMBaseVC *>(m_webPageController.data())) {
            controller->view()->window()->raise();
            controller->view()->window()->activateWindow();
            return;
        }
    }
    // A failed segue is only logged; the user sees no alert.
    const platform::Error error = performSegueWithIdentifier(QString::fromLatin1(kWebPageSegue), this);
    if (!error.isNull())
        DevLogger::logError(error, QStringLiteral("onOpenTranslateWebPages"));
}

// When no flag is given, all file types are allowed only for type 0.
void QVMGeneralViewController::showOpenPanelWithFileType(uint type) {
    showOpenPanelWithFileType(type, type == 0);
}

void QVMGeneralViewController::showOpenPanelWithFileType(uint type, bool includeAll) {
    // The panel is shown later, possibly after a save alert with its own event loop, so the lambda
    // checks that the view still exists.
    QPointer<QVMGeneralViewController> self(this);
    const auto showPanel = [self, type, includeAll] {
        if (self)
            self->beginOpenPanel(type, includeAll);
    };
    // Asked before the panel: once a file is chosen, opening it is what the user is waiting for.
    proceedAskingToSave(showPanel);
}

// If the factory gives no panel, a plain QVMOpenPanel is built. In both cases it is parented to
// the view, so Qt deletes it with the view.
void QVMGeneralViewController::beginOpenPanel(uint type, bool includeAll) {
    auto *panel =
        QVMInterfaceFactory::shared().instantiateNib<QVMOpenPanel>(QStringLiteral("QVMOpenPanel"), view());
    if (!panel)
        panel = new QVMOpenPanel(view());
    QPointer<QVMGeneralViewController> self(this);
    panel->beginWithFileTypes(
        QVMFileKinds::fileTypesForOpenPanel(type), includeAll, [self](int response, const QUrl &url) {
            if (!self)
                return;
            if (response != QVMOpenPanel::kResponseOK) {
                self->trackEvent(QStringLiteral("Open file - cancel"));
                return;
            }
            self->trackEvent(QStringLiteral("Open file"),
                             {{QStringLiteral("format"), QFileInfo(url.path()).suffix()}});
            self->openFileWithUrl(url);
        });
}

// A translation already in the history is not lost by opening another file: no question then.
void QVMGeneralViewController::openFileAskingToSave(const QUrl &url) {
    if (hasUnsavedPanels())
        showSaveDialogWithUrl(url);
    else
        openFileWithUrl(url);
}

// The URL is captured by value, so the file still opens after the save alert and save panel have
// finished.
void QVMGeneralViewController::showSaveDialogWithUrl(const QUrl &url) {
    QPointer<QVMGeneralViewController> self(this);
    askToSaveThen([self, url] {
        if (self)
            self->openFileWithUrl(url);
    });
}

// When nothing is unsaved, proceed runs at once within this call. Otherwise it runs only after a
// successful save or a "Don't save"; Cancel drops it.
void QVMGeneralViewController::proceedAskingToSave(const std::function<void()> &proceed) {
    if (hasUnsavedPanels())
        askToSaveThen(proceed);
    else
        proceed();
}

// The static quitApplication serves directly as the continuation, so quitting waits for the same
// save answer as opening a file.
void QVMGeneralViewController::quitAskingToSave() {
    proceedAskingToSave(quitApplication);
}

void QVMGeneralViewController::quitApplication() {
    // The quit event itself, as a queued quit sends it: the windows close as at any quit.
    if (QCoreApplication *application = QCoreApplication::instance())
        QCoreApplication::postEvent(application, new QEvent(QEvent::Quit));
}

void QVMGeneralViewController::askToSaveThen(const std::function<void()> &proceed) {
    // A short title a window manager shows whole; the question itself goes in the box.
    QVMAlertPresenter::Request question{QVLocalizedString(QStringLiteral("_loc_alert_title_unsaved")),
                                        QVLocalizedString(QStringLiteral("_loc_alert_title_not_saved")),
                                        {QVLocalizedString(QStringLiteral("_loc_menu_save")),
                                         QVLocalizedString(QStringLiteral("_loc_cancel")),
                                         QVLocalizedString(QStringLiteral("_loc_alert_button_dont_save"))}};
    // Escape returns the second button, Cancel, so dismissing the box never discards or saves
    // anything.
    question.escapeButton = 1;
    // The box runs its own loop: the view may be gone when it returns.
    QPointer<QVMGeneralViewController> self(this);
    const auto answer = QVMUtils::runAlert(question);
    if (!self)
        return;
    // Save hands proceed to the save panel, which runs it only after a write that reports no
    // error. "Don't save" runs it at once. Cancel or any other answer runs nothing.
    switch (answer) {
    case QVMAlertPresenter::kFirstButtonReturn:
        showWindowsSave(proceed);
        break;
    case QVMAlertPresenter::kThirdButtonReturn:
        proceed();
        break;
    default:
        break;
    }
}

// Returns true once a handler is chosen, not once the file is read. Text files load
// asynchronously, and their read errors appear later in their own alert.
bool QVMGeneralViewController::openFileWithUrl(const QUrl &url) {
    const QString path = localPath(url);
    switch (QVMFileKinds::kindOfFile(path)) {
    case QVMFileKinds::Kind::Text:
        openTextFile(path);
        return true;
    case QVMFileKinds::Kind::Document:
        // A document is passed with its lowercased extension as the type, together with the
        // original URL rather than the local path.
        translateDocumentWithType(QVMFileKinds::lowerExtension(path), url);
        return true;
    case QVMFileKinds::Kind::Picture:
        openPicture(url);
        return true;
    case QVMFileKinds::Kind::Unsupported:
        break;
    }
    showError(tr(kUnsupportedType));
    return false;
}

void QVMGeneralViewController::openTextFile(const QString &path) {
    QPointer<QVMGeneralViewController> self(this);
    // If the load fails, the panels stay as they were and only the error's description is shown.
    m_textFiles->load(path, [self](const QString &text, const platform::Error &error) {
        if (!self)
            return;
        if (error) {
            showError(error.localizedDescription());
            return;
        }
        // A text and its own translation: the one shown before goes with its text.
        self->clear();
        self->m_fromText->setPlainText(text);
        self->m_fromText->setFocus();
        // Here, whichever window is open: the text is the main view's.
        self->shouldTranslateText(text);
    });
}

bool QVMGeneralViewController::isLoadingTextFile() const {
    return m_textFiles->isLoading();
}

void QVMGeneralViewController::textViewWasDraggedFile(const QString &path, PaddingTextView *textView) {
    Q_UNUSED(textView)
    openFileAskingToSave(QUrl::fromLocalFile(path));
}

// Only the first path is opened; the status bar notes that the others were skipped. An unsupported
// extension is logged, but the path still goes to openFileWithUrl, which shows the
// unsupported-type alert.
void QVMGeneralViewController::openStatusItemDroppedFiles(const QStringList &paths) {
    if (paths.isEmpty())
        return;
    if (paths.size() > 1)
        showDocumentNote(tr(kOnlyFirstFile));
    const QUrl url = QUrl::fromLocalFile(paths.first());
    if (QVMFileKinds::kindOfFile(paths.first()) == QVMFileKinds::Kind::Unsupported)
        DevLogger::logNonFatal(QStringLiteral("Extension not supported"),
                               {{QStringLiteral("extension"), QVMFileKinds::lowerExtension(paths.first())}});
    openFileWithUrl(url);
}

// The note is kept in m_documentNote even when the window is not a QMainWindow. It stays in the
// status bar for 20000 ms, that is 20 seconds.
void QVMGeneralViewController::showDocumentNote(const QString &text) {
    m_documentNote = text;
    if (auto *window = qobject_cast<QMainWindow *>(view()->window()))
        window->statusBar()->showMessage(text, 20000);
}

void QVMGeneralViewController::openPicture(const QUrl &url) {
    // Only the header is read here; the photo window decodes the picture off this thread.
    QImageReader reader(url.toLocalFile());
    // isLocalFile is tested first. For a non-file URL the reader was given an empty path, and the
    // alert is shown either way.
    if (!url.isLocalFile() || !reader.canRead()) {
        showError(QString::fromLatin1(kUnreadablePicture));
        return;
    }
    trackEvent(QStringLiteral("Click Image button"),
               {{QStringLiteral("panel_language_from"), QVSettingsService::languageFrom()}});
    if (auto *previous = qobject_cast<QVMBaseVC *>(m_photoController.data()))
        previous->view()->close(); // one photo window: the new picture replaces the old
    // prepareForSegue passes this URL to the destination's setUrl. It is cleared once
    // performSegueWithIdentifier returns, so a later segue does not pick up an old picture.
    m_pendingPictureUrl = url;
    const platform::Error error = performSegueWithIdentifier(QString::fromLatin1(kPhotoSegue), this);
    m_pendingPictureUrl.clear();
    if (!error.isNull())
        DevLogger::logError(error, QStringLiteral("openPicture"));
}

void QVMGeneralViewController::prepareForSegue(const QString &identifier, QObject *destination,
                                               QObject *sender) {
    Q_UNUSED(sender)
    if (identifier == QLatin1String(kPhotoSegue)) {
        // The destination is reached through Qt's meta-object system by method name. If a method
        // is missing, invokeMethod returns false and the step is skipped.
        QMetaObject::invokeMethod(destination, "setUrl", Q_ARG(QUrl, m_pendingPictureUrl));
        QMetaObject::invokeMethod(destination, "setParentView", Q_ARG(QObject *, this));
        setPhotoRecognitionController(destination);
    } else if (identifier == QLatin1String(kWebPageSegue)) {
        setWebPageController(destination);
    }
}

// The save panel is titled with the target language's name, or left untitled when there are no
// default settings.
void QVMGeneralViewController::showWindowsSave(std::function<void()> afterSaved) {
    auto *panel =
        QVMInterfaceFactory::shared().instantiateNib<QVMSavePanel>(QStringLiteral("QVMSavePanel"), view());
    if (!panel)
        panel = new QVMSavePanel(view());
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    const QString title = record.isNull() ? QString() : record.languageTo().languageName();
    QPointer<QVMGeneralViewController> self(this);
    panel->beginWithTitle(title, [self, afterSaved](int response, int format, const QUrl &url) {
        if (!self)
            return;
        if (response != QVMSavePanel::kResponseOK) {
            self->trackEvent(QStringLiteral("Save file- cancel"));
            return;
        }
        self->trackEvent(QStringLiteral("Save file"),
                         {{QStringLiteral("format"), QFileInfo(url.path()).suffix()}});
        // Only errors known at once are shown here. Errors from a background PDF write or a server
        // conversion are shown by saveResultToUrl's own callbacks, and afterSaved runs only when
        // the completion gets a null error.
        const platform::Error error =
            self->saveResultToUrl(format, url, [afterSaved](const platform::Error &result) {
                if (result.isNull() && afterSaved)
                    afterSaved();
            });
        if (!error.isNull())
            showError(error.localizedDescription());
    });
}

// Format 0 is RTF, 1 is PDF, and 2 to 4 are server conversions, so formatIndex 3 asks for odt. The
// completion runs once on every path. A synchronous result is both passed to it and returned,
// while the PDF and conversion paths return a null error and report later through the completion.
platform::Error
QVMGeneralViewController::saveResultToUrl(int formatIndex, const QUrl &url,
                                          std::function<void(const platform::Error &)> completion) {
    const QString path = url.toLocalFile();
    platform::Error error;
    if (formatIndex == 0) {
        error = QVMResultWriter::writeRtf(*m_toText->document(), path);
    } else if (formatIndex == 1) {
        // Written off this thread; the spinner shows meanwhile and the result comes as a
        // conversion's does.
        const std::function<void()> done = showSpinnerForOperation();
        QVMResultWriter::writePdfInBackground(
            *m_toText->document(), path, this, [done, completion](const platform::Error &result) {
                done();
                if (!result.isNull()) {
                    DevLogger::logError(result, QStringLiteral("Write returned error"));
                    showError(result.localizedDescription());
                }
                if (completion)
                    completion(result);
            });
        return {};
    } else if (formatIndex >= 2 && formatIndex <= 4) {
        // The RTF goes up from a file of its own: the chosen path gets only converted bytes.
        auto folder = std::make_shared<QTemporaryDir>();
        const QString rtfPath = folder->filePath(QStringLiteral("Translation.rtf"));
        error = folder->isValid()
                    ? QVMResultWriter::writeRtf(*m_toText->document(), rtfPath)
                    : QVMResultWriter::fileError(rtfPath, QStringLiteral("no temporary folder"));
        if (error.isNull()) {
            convertDocumentWithUrl(QUrl::fromLocalFile(rtfPath), conversionFormats().at(formatIndex), url,
                                   [folder, completion](const platform::Error &result) {
                                       if (completion)
                                           completion(result);
                                   });
            return {};
        }
    } else {
        error = QVMResultWriter::fileError(path, QStringLiteral("unknown format"));
    }
    if (completion)
        completion(error);
    return error;
}

void QVMGeneralViewController::convertDocumentWithUrl(
    const QUrl &rtfUrl, const QString &format, const QUrl &target,
    std::function<void(const platform::Error &)> completion) {
    // The spinner has its own owner from showSpinnerForOperation, so a translation finishing
    // meanwhile does not hide it.
    const std::function<void()> done = showSpinnerForOperation();
    QPointer<QVMGeneralViewController> self(this);
    const QString path = target.toLocalFile();
    QVRequestManager::instance().convertDocument(
        rtfUrl, format,
        [done, path, completion](const QByteArray &data) {
            const platform::Error error = QVMResultWriter::writeData(data, path);
            if (!error.isNull()) {
                DevLogger::logError(error, QStringLiteral("Write returned error"));
                showError(error.localizedDescription());
            }
            done();
            if (completion)
                completion(error);
        },
        [self, done, path, completion](const platform::Error &error) {
            if (!error.isNull())
                DevLogger::logError(error, QStringLiteral("convertDocument"));
            done();
            if (!self)
                return;
            // The fallback file keeps the target's name but uses format index 0, the one
            // saveResultToUrl writes as RTF.
            const QString rtfPath = QVMSavePanel::pathWithFormat(path, 0);
            const QString reason = error.isNull() ? QString() : error.localizedDescription();
            // The alert names the file it offers to write; an existing one is replaced only when agreed.
            QString message =
                platform::format(QVLocalizedString(QStringLiteral("_loc_alert_convert_failed_save_rtf")),
                                 QFileInfo(rtfPath).fileName());
            if (!reason.isEmpty())
                message += QStringLiteral("\n\n") + reason;
            QVMUtils::showAlertWithTitle(QVLocalizedString(QStringLiteral("_loc_alert_title_error")), message,
                                         QVLocalizedString(QStringLiteral("_loc_button_save_as_rtf")),
                                         [self, rtfPath] {
                                             if (!self || !QVMSavePanel::confirmReplace(rtfPath))
                                                 return;
                                             const platform::Error rtfError = QVMResultWriter::writeRtf(
                                                 *self->m_toText->document(), rtfPath);
                                             if (!rtfError.isNull())
                                                 showError(rtfError.localizedDescription());
                                         },
                                         QVLocalizedString(QStringLiteral("_loc_close")), {});
            // The completion always gets a non-null error here. A null error from the failure path
            // becomes a code 400 error, so afterSaved in showWindowsSave does not run after a
            // failed conversion.
            if (completion)
                completion(error.isNull() ? platform::Error(QStringLiteral("com.translator"), 400,
                                                            QStringLiteral("The conversion failed"))
                                          : error);
        });
}

std::unique_ptr<QTextDocument> QVMGeneralViewController::printableDocument() const {
    return QVMResultWriter::printableCopy(*m_toText->document());
}

// m_printLoading ignores further clicks while the PDF module loads. The spinner appears only when
// the module is not loaded yet; otherwise done does nothing.
void QVMGeneralViewController::showWindowsPrint() {
    // Printing loads with the PDF module, the first time it is asked for.
    if (m_printLoading)
        return;
    m_printLoading = true;
    const std::function<void()> done =
        QVPdfModule::isLoaded() ? std::function<void()>([] {}) : showSpinnerForOperation();
    QVPdfModule::load(this, [this, done] {
        m_printLoading = false;
        done();
        QVMResultWriter::print(*m_toText->document(), view());
    });
}

// Returns false for a null view or a file that cannot be opened. The whole file is read as UTF-8;
// "html" and "markdown" pick the parser, and any other option sets plain text.
bool QVMGeneralViewController::setAttributedTextToTextView(QTextEdit *textView, const QUrl &fileUrl,
                                                           const QString &options) {
    QFile file(fileUrl.toLocalFile());
    if (!textView || !file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    if (options == QLatin1String("html"))
        textView->setHtml(text);
    else if (options == QLatin1String("markdown"))
        textView->setMarkdown(text);
    else
        textView->setPlainText(text);
    return true;
}
