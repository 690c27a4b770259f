// The translation flow of the main view: triggers, online and offline roads,
// the history write and the prompts after a translation.
#include "ui/main/QVMGeneralViewController.h"

#include "ui/controls/PaddingTextView.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMAlertPresenter.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/main/QVMPartOfSpeechHighlighter.h"
#include "ui/style/QVMColor.h"
#include "ui/window/QVGeneralWindowController.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"
#include "core/QVVisibleText.h"
#include "core/history/QVDataManager.h"
#include "core/localization/QVLocalizedString.h"
#include "core/mapping/JSONMapping.h"
#include "core/settings/QVSettingsService.h"
#include "platform/Format.h"
#include "platform/UserDefaults.h"
#include "services/favourites/QVFavoritesSync.h"
#include "services/favourites/QVQuorvaldeRequestManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

namespace {

// Errors with this code count as cancellations: the failure handlers then show no alert and leave
// the translation panel as it is.
constexpr qint64 kCancelledCode = -999;
constexpr const char *kWindowControllerProperty = QVGeneralWindowController::kWindowControllerProperty;

// A null error is never a cancellation, whatever code it has.
bool isCancelled(const platform::Error &error) {
    return error && error.code() == kCancelledCode;
}

// Analytics gets the kNull text in place of an empty value, so an empty text and a missing record
// look the same in the parameters.
QString nullIfEmpty(const QString &value) {
    return value.isEmpty() ? QString::fromLatin1(QVMGeneralViewController::kNull) : value;
}

} // namespace

// An auto-detect source or an empty locale never counts as the same pair. Only equal, non-empty
// identifiers do; for example "de" to "de" gives true.
bool QVMGeneralViewController::isSameLanguagePair(const QVLanguageRealm &from, const QVLanguageRealm &to) {
    return !from.isNull() && !to.isNull() && !from.isAuto() && !from.localeIdentifier().isEmpty() &&
           from.localeIdentifier() == to.localeIdentifier();
}

// The photo window comes first, then the web window, and only without either is the main panel
// translated. Exactly one of the three runs.
void QVMGeneralViewController::translateOperation() {
    if (m_photoController) {
        QMetaObject::invokeMethod(m_photoController, "onTransleteImage");
        return;
    }
    if (m_webPageController) {
        QMetaObject::invokeMethod(m_webPageController, "translate");
        return;
    }
    shouldTranslateText(m_fromText->toPlainText());
}

void QVMGeneralViewController::shouldTranslateText(const QString &text) {
    // The source text is recorded before the blank and same-pair checks, so m_originalText follows
    // the panel even when nothing is sent.
    m_originalText = text;
    // Blank text has nothing to translate.
    if (QVVisibleText::isBlank(text))
        return;
    // One language on both sides translates nothing and would fill the history with copies.
    const QVTranslateSettings record = settings();
    if (isSameLanguagePair(record.languageFrom(), record.languageTo())) {
        showDocumentNote(platform::format(QVLocalizedString(QStringLiteral("_loc_translate_same_pair")),
                                          record.languageTo().languageName()));
        return;
    }
    // Network availability picks the road each time: online when reachable, otherwise the offline
    // engine with its package check.
    if (isNetworkAvailableNoMessage())
        translateWithText(text);
    else
        translateOfflineWithText(text);
}

// Each request gets a generation one above the last. m_pending holds the generations whose replies
// have not come yet.
quint64 QVMGeneralViewController::beginRequest() {
    const quint64 generation = ++m_generation;
    m_pending.insert(generation);
    showSpinner(true);
    return generation;
}

// Suppose 5 and 6 are pending and 5 ends: 6 is still pending, so the spinner stays. When 6 ends it
// hides. If showHistory has since raised m_generation to 7 without adding it, any ending request
// hides the spinner.
void QVMGeneralViewController::endRequest(quint64 generation) {
    m_pending.remove(generation);
    // The spinner tells about the newest request only.
    if (!m_pending.contains(m_generation))
        showSpinner(false);
}

// Within kThrottleMs of the last send, nothing is sent and the given text is dropped. The timer is
// set for the time left in the window; if 300 ms have passed, it is set to kThrottleMs minus 300.
// A negative elapsed time, from a clock set back, sends at once.
void QVMGeneralViewController::translateWithText(const QString &text) {
    const QDateTime current = now();
    if (m_lastTranslationTime) {
        const qint64 elapsed = m_lastTranslationTime->msecsTo(current);
        if (elapsed >= 0 && elapsed < kThrottleMs) {
            // Sent when the window ends, with whatever the panel holds then.
            m_deferredTimer.start(int(kThrottleMs - elapsed));
            return;
        }
    }
    m_deferredTimer.stop();
    m_lastTranslationTime = current;
    const QVTranslateSettings record = settings();
    Request request;
    request.text = text;
    request.from = record.languageFrom();
    request.to = record.languageTo();
    // Whether the source was auto is fixed at send time, because the settings may change before
    // the reply arrives.
    request.fromWasAutoDetection = request.from.isAuto();
    request.generation = beginRequest();
    QPointer<QVMGeneralViewController> self(this);
    // Each callback gets its own copy of the request, so the generation and languages stay those
    // of this send whatever changes meanwhile.
    QVMGeneralServices::shared().online().translate(
        text, request.from.localeIdentifier(), request.to.localeIdentifier(),
        [self, request](const QVariantMap &reply) {
            if (self)
                self->onlineTranslationSucceeded(request, reply);
        },
        [self, request](const platform::Error &error) {
            if (self)
                self->onlineTranslationFailed(request, error);
        });
}

// The window is checked again, because another send may have happened since the timer started. The
// send then goes through shouldTranslateText, so the blank, same-pair and network checks use the
// panel's current text.
void QVMGeneralViewController::sendDeferredTranslation() {
    if (m_lastTranslationTime) {
        const qint64 elapsed = m_lastTranslationTime->msecsTo(now());
        if (elapsed >= 0 && elapsed < kThrottleMs) {
            m_deferredTimer.start(int(kThrottleMs - elapsed));
            return;
        }
    }
    shouldTranslateText(m_fromText->toPlainText());
}

// The newest translation with the same text and pair takes the reply, so
// translating a text again moves it up instead of adding a row.
QVTranslationRealm QVMGeneralViewController::recordToReuse(const Request &request) const {
    // Only the single newest record by createdDate is compared. An older row with the same text
    // and pair is not reused, and a second identical translation adds a row once another record
    // came in between.
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    const QVTranslationRealm newest(store.objects(QVTranslationRealm::storeClassName())
                                        .sorted(QStringLiteral("createdDate"), false)
                                        .first());
    if (newest.isNull() || newest.originalText() != request.text)
        return {};
    if (newest.languageFrom().localeIdentifier() != request.from.localeIdentifier() ||
        newest.languageTo().localeIdentifier() != request.to.localeIdentifier())
        return {};
    return newest;
}

void QVMGeneralViewController::onlineTranslationSucceeded(const Request &request, const QVariantMap &reply) {
    // The request is ended first, so spinner state is right on every early return below.
    endRequest(request.generation);
    const QString detectedCode = reply.value(QStringLiteral("detectedLanguage")).toString();
    // Detection is tracked whenever the reply carries the key, even with an empty value.
    if (request.fromWasAutoDetection && reply.contains(QStringLiteral("detectedLanguage")))
        trackEvent(QStringLiteral("Detect Language"));
    // Detected in the language it was to be translated into: shown, but not stored as a translation.
    if (request.fromWasAutoDetection && !detectedCode.isEmpty() &&
        detectedCode == request.to.languageString()) {
        // The reply's text reaches the panel only when this is the newest request; older ones are
        // dropped without a record.
        if (isNewest(request.generation)) {
            m_toText->setPlainText(reply.value(QStringLiteral("translatedText")).toString());
            showDocumentNote(platform::format(QVLocalizedString(QStringLiteral("_loc_translate_same_pair")),
                                              request.to.languageName()));
        }
        return;
    }

    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    QVTranslationRealm record;
    QVLanguageRealm detected;
    const double created = QVBaseTranslateModel::timeIntervalSinceReferenceDate(now());
    // Without a store the write is skipped and the error below is shown with the raw translation.
    platform::Error error = store.isNull() ? platform::Error(QStringLiteral("platform.store"), 1,
                                                             QStringLiteral("The history cannot be opened"))
                                           : platform::Error();
    if (!error) {
        // record and detected are filled inside the transaction through the reference capture and
        // read after it commits.
        error = store.write([&](platform::Transaction &tx) {
            QVariantMap dictionary = reply;
            const QVTranslationRealm reuse = recordToReuse(request);
            if (!reuse.isNull()) {
                // The reply gets the existing row's id, so createOrUpdateInRealm updates that row
                // instead of adding one. A record without an id passes 0.
                dictionary.insert(QStringLiteral("idTranslation"), reuse.idTranslation().value_or(0));
                // A favourite stays one when its text is translated again.
                dictionary.remove(QStringLiteral("isFavorite"));
                record = QVTranslationRealm(
                    JSONMapping::createOrUpdateInRealm(tx, QVTranslationRealm::storeClassName(), dictionary));
            } else {
                record = QVTranslationRealm::createNewInRealm(tx, dictionary);
            }
            // A null record leaves the transaction early; the code 400 error below then reports
            // it.
            if (record.isNull())
                return;
            // The fresh creation date moves a reused row to the top of the createdDate order that
            // recordToReuse reads.
            record.setCreatedDate(tx, created);
            record.setLanguageFrom(tx, request.from);
            // The detected code is looked up by languageString. When no language matches, the
            // source stays the requested one, which may be the auto entry.
            if (request.fromWasAutoDetection && !record.detectedLanguage().isEmpty()) {
                detected = QVLanguageRealm(
                    store.objects(QVLanguageRealm::storeClassName())
                        .filter(platform::Key(QStringLiteral("languageString")) == record.detectedLanguage())
                        .first());
                if (!detected.isNull())
                    record.setLanguageFrom(tx, detected);
            }
            record.setLanguageTo(tx, request.to);
        });
    }
    if (!error && record.isNull())
        error = platform::Error(QStringLiteral("com.translator"), 400,
                                QVLocalizedString(QStringLiteral("_loc_error")));
    // A failed history write still shows the translated text if the request is the newest, so the
    // user sees the result even though it was not stored.
    if (error) {
        DevLogger::logError(error, QStringLiteral("translateWithText:"));
        if (isNewest(request.generation)) {
            m_toText->setPlainText(reply.value(QStringLiteral("translatedText")).toString());
            showTranslationError(error);
        }
        return;
    }
    // The symbol count grows for every stored result, including ones a newer request has
    // overtaken.
    QVSettingsService::increaseTranslateWithSymbolsCount(request.text.size());
    // A newer request owns the panels; this result is kept in the history only.
    if (!isNewest(request.generation))
        return;
    // The detected language becomes the selected source, and the window controller and text
    // alignment follow it.
    if (!detected.isNull()) {
        QVSettingsService::setLanguageFrom(detected);
        languageSelectionDidChange();
    }
    m_translationCompany = record.translationViaCompany();
    showRecordOnScreen(record);
    m_favoriteButton->setChecked(false);
    trackEvent(QStringLiteral("Translate"), parameters());
    m_originalText = record.originalText();
    m_translatedText = record.translatedText();
    m_toText->setFont(m_fromText->font());
    const QVTranslateSettings current = settings();
    // Auto-speak runs only for a target language with a non-empty voice locale.
    if (current.autoSpeak() && !current.languageTo().voiceLocale().isEmpty())
        onSpeechSynthesisTo();
    logRateEvent();
    showCrossPromoIfNecessary();
    showRegistrationOfferIfNeeded();
}

void QVMGeneralViewController::onlineTranslationFailed(const Request &request, const platform::Error &error) {
    // Every failure is tracked. The panel is cleared and an alert shown only for the newest
    // request that was not cancelled.
    endRequest(request.generation);
    trackEvent(QStringLiteral("Translate Error"),
               {{QStringLiteral("error"), error ? error.localizedDescription() : QString()}});
    if (isNewest(request.generation) && !isCancelled(error)) {
        dropTranslationOfAnotherPair(request.from, request.to);
        showTranslationError(error);
    }
}

// A pair that could not be translated leaves no translation of another pair under its names.
void QVMGeneralViewController::dropTranslationOfAnotherPair(const QVLanguageRealm &from,
                                                            const QVLanguageRealm &to) {
    // The shown record stays when its pair is the failed one. An auto source matches any stored
    // source: with en→fr shown, a failed auto→fr keeps it, while a failed en→de clears the
    // translation panel and the record.
    const QVTranslationRealm shown = m_translateObject;
    if (shown.isNull() || !shown.isValid())
        return;
    // A detected source is stored as the language it turned out to be.
    const bool sameFrom = from.isAuto() || shown.languageFrom().localeIdentifier() == from.localeIdentifier();
    if (sameFrom && shown.languageTo().localeIdentifier() == to.localeIdentifier())
        return;
    // The record, cached texts, highlighter colours and panel are cleared together, then
    // textDidChange and the colour reset make the panel's dependants follow.
    setTranslateObject({});
    m_translatedText.clear();
    m_translationCompany.clear();
    m_toHighlighter->clearColors();
    m_toText->setPlainText(QString());
    textDidChange(m_toText);
    setPanelTextColor(m_toText);
}

// An error without a description, or a null one, shows the generic localized error text.
void QVMGeneralViewController::showTranslationError(const platform::Error &error) {
    const QString message = error ? error.localizedDescription() : QString();
    QVMUtils::showErrorAlertWithMessage(message.isEmpty() ? QVLocalizedString(QStringLiteral("_loc_error"))
                                                          : message);
}

void QVMGeneralViewController::showRecordOnScreen(const QVTranslationRealm &record) {
    setTranslateObject(record);
    renderResult(true, true);
    updateTranslationCompany();
    updateSentencesWithCompletion();
}

void QVMGeneralViewController::translateOfflineWithText(const QString &text) {
    QVMOfflineTranslator &offline = QVMGeneralServices::shared().offline();
    // Packages are checked before any request is made. On failure no generation is used and the
    // spinner never shows.
    const platform::Error check = offline.checkOfflinePackagesForSelectedLanguages();
    if (check) {
        dropTranslationOfAnotherPair(settings().languageFrom(), settings().languageTo());
        // A package that can be downloaded gets a Download button that opens the offline packages
        // tab; every other check error is a plain alert.
        if (check.code() == kErrorPackageCanBeDownloaded) {
            QPointer<QVMGeneralViewController> self(this);
            QVMUtils::showAlertWithTitle(
                QVLocalizedString(QStringLiteral("_loc_alert_title_error")), check.localizedDescription(),
                QVLocalizedString(QStringLiteral("_loc_alert_button_download")),
                [self] {
                    if (self)
                        self->openSettingsTab(kSettingsTabOfflinePackages);
                },
                QVLocalizedString(QStringLiteral("_loc_close")), [] {});
        } else {
            QVMUtils::showErrorAlertWithMessage(check.localizedDescription());
        }
        return;
    }
    const QVTranslateSettings record = settings();
    Request request;
    request.text = text;
    request.from = record.languageFrom();
    request.to = record.languageTo();
    // fromWasAutoDetection keeps its default here; the offline road neither detects a language nor
    // changes the selected source.
    request.generation = beginRequest();
    QPointer<QVMGeneralViewController> self(this);
    offline.translatedTextFromText(text,
                                   [self, request](const QString &translated, const platform::Error &error) {
                                       if (self)
                                           self->offlineTranslationFinished(request, translated, error);
                                   });
}

// endRequest runs first, as online, so the spinner follows the newest request on every exit.
void QVMGeneralViewController::offlineTranslationFinished(const Request &request, const QString &translated,
                                                          const platform::Error &error) {
    endRequest(request.generation);
    QVMAnalytics &analytics = QVMGeneralServices::shared().analytics();
    if (error) {
        analytics.trackEvent(QStringLiteral("error"), QStringLiteral("logic error"),
                             error.localizedDescription(), 1.0);
        if (isNewest(request.generation) && !isCancelled(error)) {
            dropTranslationOfAnotherPair(request.from, request.to);
            showTranslationError(error);
        }
        return;
    }
    QVSettingsService::increaseTranslateWithSymbolsCount(request.text.size());
    postTranslateWithText(request, translated);
    // The analytics label joins the two locale identifiers with a hyphen, e.g. "en-fr", and the
    // value is the text's length.
    analytics.trackEvent(QStringLiteral("translate"),
                         platform::format(QStringLiteral("%@-%@"), request.from.localeIdentifier(),
                                          request.to.localeIdentifier()),
                         QStringLiteral("text offline"), double(request.text.size()));
    if (isNewest(request.generation))
        logRateEvent();
}

// The engine gives no transliteration: the record keeps none, so the result
// is never shown twice.
void QVMGeneralViewController::postTranslateWithText(const Request &request, const QString &translated) {
    // Newness is read once, before the save: the panel gets the text at once, while the stored
    // record is shown only if nothing newer started before its callback.
    const bool newest = isNewest(request.generation);
    if (newest) {
        m_toText->setPlainText(translated);
        m_originalText = request.text;
    }
    const QDateTime current = now();
    QPointer<QVMGeneralViewController> self(this);
    const quint64 generation = request.generation;
    // The identifier is derived from the current time, so each offline translation is stored as a
    // new row rather than reused.
    const platform::Error error = QVDataManager::sharedInstance().saveTranslationWithIdTranslation(
        QVBaseTranslateModel::identifierForDate(current), 1, request.from, request.to, false, request.text,
        translated, QString(), QString(), QVBaseTranslateModel::timeIntervalSinceReferenceDate(current),
        [self, generation, request, translated](const QVTranslationRealm &stored) {
            // The generation is checked again, because a newer request or a history choice may
            // have come in before the stored record reaches this callback.
            if (!self || !self->isNewest(generation))
                return;
            self->m_translatedText = translated;
            self->showRecordOnScreen(stored);
        });
    // A save error is always logged, but only shown when the request was the newest at the time of
    // the call.
    if (error) {
        DevLogger::logError(error, QStringLiteral("postTranslateWithText:"));
        if (newest)
            showTranslationError(error);
    }
}

// The window controller is found through a dynamic property on the window. No controller, or a
// controller without the method, makes the hook report the feature as not available.
void QVMGeneralViewController::openSettingsTab(int tab) {
    QObject *controller = nullptr;
    if (isViewLoaded() && view()->window())
        controller = view()->window()->property(kWindowControllerProperty).value<QObject *>();
    if (!controller || !QMetaObject::invokeMethod(controller, "showSettingsScreenWithTab", Q_ARG(int, tab)))
        QVMInterfaceHooks::notAvailable("showSettingsScreenWithTab");
}

void QVMGeneralViewController::showHistory(const QVTranslationRealm &record) {
    // Only a live translation record is shown; null, deleted or other classes of objects are
    // ignored.
    if (record.isNull() || !record.isValid() || record.className() != QVTranslationRealm::storeClassName())
        return;
    // What the history shows replaces whatever is still on its way.
    ++m_generation;
    m_deferredTimer.stop();
    showSpinner(false);
    setTranslateObject(record);
    // Going through statusItemViewDidChangeText clears the translation panel's undo history, so
    // undo cannot bring back the previous translation.
    statusItemViewDidChangeText(0, record.originalText());
    statusItemViewDidChangeText(1, record.translatedText());
    // The record's languages become the selection, and languageSelectionDidChange passes them to
    // the window and the text alignment.
    QVSettingsService::setLanguageFrom(record.languageFrom());
    QVSettingsService::setLanguageTo(record.languageTo());
    languageSelectionDidChange();
    m_favoriteButton->setChecked(record.isFavorite().value_or(false));
    updateTranslationCompany();
    updateTranslateViewFrom();
    renderResult(true, true);
    updateSentencesWithCompletion();
    // The keyboard stays where the record was chosen: a history row keeps it for its own keys.
    trackEvent(QStringLiteral("History panel - Element Selected"), parameters());
}

void QVMGeneralViewController::showHistoryAskingToSave(const QVTranslationRealm &record) {
    QPointer<QVMGeneralViewController> self(this);
    proceedAskingToSave([self, record] {
        // A save takes a while: the record may have gone from the history meanwhile.
        if (self && !record.isNull() && record.isValid())
            self->showHistory(record);
    });
}

void QVMGeneralViewController::bookmarkStatusChanged(const QVTranslationRealm &record) {
    setTranslateObject(record);
}

void QVMGeneralViewController::statusItemViewDidChangeText(uint side, const QString &text) {
    // Side 0 is the source panel; any other value writes the translation panel.
    PaddingTextView *view = side == 0 ? m_fromText : m_toText;
    // Replacing through a cursor keeps the change as one undoable edit in the source panel.
    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    // A translation put in is no edit of the one before: undo cannot bring that back.
    if (side != 0)
        view->document()->clearUndoRedoStacks();
}

void QVMGeneralViewController::setTextAndTranslation(const QString &text, const QString &translation,
                                                     const QVTranslationRealm &record) {
    // What is on its way belongs to the panels being replaced.
    ++m_generation;
    m_deferredTimer.stop();
    showSpinner(false);
    // The record is kept only when both its texts match exactly. Otherwise the panels show the
    // texts with no record, the favourite button is unchecked, and rendering stops at the early
    // return.
    const bool same = !record.isNull() && record.isValid() && record.originalText() == text &&
                      record.translatedText() == translation;
    setTranslateObject(same ? record : QVTranslationRealm());
    m_originalText = text;
    m_translatedText = translation;
    m_fromText->setPlainText(text);
    m_toText->setPlainText(translation);
    textDidChange(m_toText);
    m_favoriteButton->setChecked(same && record.isFavorite().value_or(false));
    if (!same)
        return;
    updateTranslateViewFrom();
    renderResult(true, true);
    updateSentencesWithCompletion();
}

bool QVMGeneralViewController::hasUnsavedPanels() const {
    // Both panels empty means nothing is unsaved. Text without a live record means unsaved. With a
    // record, any difference in either text means unsaved, and panels that match it do not.
    const QString original = m_fromText->toPlainText();
    // shownTranslation drops whatever is shown under the stored translation, so a transliteration
    // alone does not make the panels unsaved.
    const QString translation = shownTranslation();
    if (original.isEmpty() && translation.isEmpty())
        return false;
    const bool stored = !m_translateObject.isNull() && m_translateObject.isValid();
    return !stored || m_translateObject.originalText() != original ||
           m_translateObject.translatedText() != translation;
}

void QVMGeneralViewController::languageSelectionDidChange() {
    QObject *controller = nullptr;
    if (isViewLoaded() && view()->window())
        controller = view()->window()->property(kWindowControllerProperty).value<QObject *>();
    if (controller)
        QMetaObject::invokeMethod(controller, "updateLanguages");
    updateTextViewRightToLeftIfNeeded();
}

void QVMGeneralViewController::updateTextViewRightToLeftIfNeeded() {
    const QVTranslateSettings record = settings();
    const auto align = [](PaddingTextView *view, bool rtl) {
        QTextOption option = view->document()->defaultTextOption();
        // AlignAbsolute makes left and right literal, so a right-to-left language sits on the
        // right whatever the widget's layout direction.
        option.setAlignment(rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute);
        view->document()->setDefaultTextOption(option);
    };
    align(m_fromText, record.languageFrom().isRTL());
    align(m_toText, record.languageTo().isRTL());
}

QString QVMGeneralViewController::shownTranslation() const {
    const QString shown = m_toText->toPlainText();
    // When the panel shows the record, the stored translation alone is returned in place of the
    // panel's full text.
    if (m_isToTextViewWithTrans && m_translateObject.isValid() && resultShowsRecord(shown))
        return m_translateObject.translatedText();
    return shown;
}

void QVMGeneralViewController::replaceTextsAfterSwitch() {
    // An empty translation panel leaves everything as it is.
    if (m_toText->toPlainText().isEmpty())
        return;
    // The translation alone: a transliteration shown under it is not source text.
    const QString former = shownTranslation();
    clear();
    m_fromText->setPlainText(former);
    updateTranslateViewFrom();
}

void QVMGeneralViewController::updateBufferFromService(const QString &text, int type) {
    // Type 0 fills the source panel and runs the normal translate action; type 1 passes the text
    // to the agent hook; any other type is ignored.
    if (type == 0) {
        m_fromText->setPlainText(text);
        translateOperation();
    } else if (type == 1) {
        QVMInterfaceHooks::call(QVMInterfaceHooks::shared().showAgentForText, "showAgentForText", text);
    }
}

QVariantMap QVMGeneralViewController::parameters() const {
    const QVTranslationRealm &record = m_translateObject;
    // Without a valid record, all four values are the kNull text.
    const bool valid = record.isValid();
    return {
        {QStringLiteral("original_text"), nullIfEmpty(valid ? record.originalText() : QString())},
        {QStringLiteral("translated_text"), nullIfEmpty(valid ? record.translatedText() : QString())},
        {QStringLiteral("language_from"),
         nullIfEmpty(valid ? record.languageFrom().localeIdentifier() : QString())},
        {QStringLiteral("language_to"),
         nullIfEmpty(valid ? record.languageTo().localeIdentifier() : QString())},
    };
}

void QVMGeneralViewController::syncronizeBookmarks() {
    const std::function<void()> done = showSpinnerForOperation();
    // Changes made offline go first, so a favourite removed here does not come back with the fetch.
    QVFavoritesSync::shared().flush([done](bool) {
        // The client stores what it receives.
        QVQuorvaldeRequestManager::instance().getFavoritesWithLimit(
            kFavoritesLimit, 0, done, [done](const platform::Error &) { done(); });
    });
}

void QVMGeneralViewController::showInternetUnavailablePopup() {
    QVMUtils::showAlertWithTitle(QVLocalizedString(QStringLiteral("_loc_alert_title_error")),
                                 QVLocalizedString(QStringLiteral("_loc_alert_no_internet")),
                                 QVLocalizedString(QStringLiteral("_loc_button_ok")), {});
}

bool QVMGeneralViewController::writeToPasteBoard(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Returns false only when there is no clipboard; otherwise the text is set and reported as
    // written.
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return true;
}

QString QVMGeneralViewController::readFromPasteBoard() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

void QVMGeneralViewController::highlightTextInTextView(PaddingTextView *textView) {
    // The existing selections are kept and restored later, so the blue flash sits on top of any
    // highlighting already there.
    const QList<QTextEdit::ExtraSelection> before = textView->extraSelections();
    QTextEdit::ExtraSelection all;
    all.cursor = QTextCursor(textView->document());
    all.cursor.select(QTextCursor::Document);
    all.format.setBackground(QVMColor::highlightedBlueColor());
    textView->setExtraSelections(before + QList<QTextEdit::ExtraSelection>{all});
    QPointer<PaddingTextView> target(textView);
    // Dropping earlier connections leaves only this restore on the timer, so a new highlight does
    // not also run an older one's restore.
    m_unhighlightTimer.disconnect();
    connect(&m_unhighlightTimer, &QTimer::timeout, this, [target, before] {
        if (target)
            target->setExtraSelections(before);
    });
    m_unhighlightTimer.start(kHighlightMs);
}

void QVMGeneralViewController::showSpinner(bool show) {
    if (show)
        QVMSpinner::showSpinner(m_toText, this);
    else
        QVMSpinner::hideSpinner(m_toText, this);
}

std::function<void()> QVMGeneralViewController::showSpinnerForOperation() {
    // An owner of its own, so neither this operation's end nor a translation's ends the other's.
    auto *owner = new QObject(this);
    QVMSpinner::showSpinner(m_toText, owner);
    QPointer<QWidget> target(m_toText);
    QPointer<QObject> held(owner);
    // Both pointers are checked, so calling the closure after the panel or the owner is gone does
    // not touch them. The owner is deleted later.
    return [target, held] {
        if (target && held)
            QVMSpinner::hideSpinner(target, held);
        if (held)
            held->deleteLater();
    };
}

void QVMGeneralViewController::highlightTextViewsWithTag(qint64 tag) {
    // Tags count from 1; tag 3 picks index 2 in both lists. Tag 0, or an empty list, returns
    // without removing any highlight.
    if (tag == 0 || m_originalSentences.isEmpty() || m_translatedSentences.isEmpty())
        return;
    // Both panels: the earlier pair goes before the new one is shown.
    m_fromText->unhighlight();
    m_toText->unhighlight();
    if (!QVMUtils::sharedDefaults().boolForKey(QString::fromLatin1(kHighlightTranslatedSentences)))
        return;
    // safeObjectAtIndex lets a tag beyond either list highlight only the side that has that
    // sentence.
    if (const auto sentence = safeObjectAtIndex(m_originalSentences, tag - 1))
        m_fromText->highlightRange(int(sentence->range().location), int(sentence->range().length));
    if (const auto sentence = safeObjectAtIndex(m_translatedSentences, tag - 1))
        m_toText->highlightRange(int(sentence->range().location), int(sentence->range().length));
}

void QVMGeneralViewController::checkSpeakerButtonsState() {
    const QVTranslateSettings record = settings();
    checkStateForSpeakerButton(m_toSpeakerButton, m_toText, record.languageTo());
    checkStateForSpeakerButton(m_fromSpeakerButton, m_fromText, record.languageFrom());
}

void QVMGeneralViewController::checkStateForSpeakerButton(QToolButton *button, PaddingTextView *view,
                                                          const QVLanguageRealm &language) {
    // A language is speakable when its own modes allow speech synthesis or when the speech service
    // can play its locale; an invalid language never is.
    const bool speakable =
        language.isValid() &&
        (language.languageModes().speechSynthesis() ||
         QVMGeneralServices::shared().speech().isSupportedLocaleForPlay(language.localeIdentifier()));
    QString reason;
    // An empty panel gives its reason before a missing voice. An empty reason enables the button,
    // and any other reason disables it with that explanation.
    if (view->document()->isEmpty())
        reason = QVLocalizedString(QStringLiteral("_loc_reason_no_text_to_speak"));
    else if (!speakable)
        reason = QVLocalizedString(QStringLiteral("_loc_reason_no_voice"));
    QVMControlAvailability::setEnabled(button, reason.isEmpty(), reason);
}
