// How the main view shows texts: parts of speech coloured off the interface
// thread, the transliteration under the result, sentence pairs, the panels'
// buttons, clearing, copy and paste, dictation and speech.
#include "ui/main/QVMGeneralViewController.h"

#include "services/graphics/QVMImage.h"
#include "ui/controls/PaddingTextView.h"
#include "ui/controls/QVMControls.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/main/QVMDictationProvider.h"
#include "ui/main/QVMPartOfSpeechHighlighter.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QThreadPool>
#include <QToolButton>

#include <utility>

namespace {

// Every default read or written in this file goes through this one shared store, so a value saved
// by one handler is the value the next render reads back.
platform::UserDefaults &defaults() {
    return QVMUtils::sharedDefaults();
}

// The transliteration stands on its own line under the translation, in grey.
constexpr QChar kTransliterationSeparator = QLatin1Char('\n');

// The same grey is used when the result is first shown and again when the analysed colours arrive,
// so the transliteration line keeps one colour through both steps.
QColor transliterationColor() {
    return QColor(Qt::gray);
}

} // namespace

// The pop-ups are cleared before the titles go in, so calling this again does not add them twice.
// The saved choices are restored only after the items exist, and the highlighting and enabled
// state are worked out last, once both selections are set.
void QVMGeneralViewController::lazyPartOfSpeech() {
    const QStringList titles = QVMGeneralServices::shared().analysis().partsOfSpeechTitlesArray();
    for (QComboBox *popUp : {m_partOfSpeechFrom, m_partOfSpeechTo}) {
        popUp->clear();
        popUp->addItems(titles);
        tintPartOfSpeechImage(popUp);
    }
    m_partOfSpeechFrom->setCurrentIndex(
        int(defaults().integerForKey(QString::fromLatin1(kUserDefaultPartOfSpeechTypeFrom))));
    m_partOfSpeechTo->setCurrentIndex(
        int(defaults().integerForKey(QString::fromLatin1(kUserDefaultPartOfSpeechTypeTo))));
    updatePartsOfSpeechButtons();
    updatePartsOfSpeechButtonsState();
}

// The picture is drawn white and takes the pop-up's text colour, light or dark.
void QVMGeneralViewController::tintPartOfSpeechImage(QComboBox *popUp) {
    // If the picture cannot be loaded, the pop-up simply gets no image item and keeps its titles.
    QImage image = QVMImage::imageNamed(QString::fromLatin1(kPartOfSpeechImage));
    if (image.isNull())
        return;
    // The conversion gives the picture an alpha channel, which SourceIn needs. The fill then keeps
    // each pixel's coverage and replaces its colour, so a white glyph takes on the ButtonText
    // colour.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), popUp->palette().color(QPalette::ButtonText));
    painter.end();
    QVMControls::addImageItemWithImage(popUp, image);
}

// The index is stored before the source panel is redrawn because updateTranslateViewFrom reads the
// type back from the defaults, not from the pop-up.
void QVMGeneralViewController::onPartOfSpeechFrom() {
    const int index = m_partOfSpeechFrom->currentIndex();
    defaults().setInteger(index, QString::fromLatin1(kUserDefaultPartOfSpeechTypeFrom));
    updatePartsOfSpeechButtons();
    updateTranslateViewFrom();
    QVariantMap params = parameters();
    params.insert(QStringLiteral("type"), index);
    trackEvent(QStringLiteral("Click Morphology From"), params);
}

// This mirrors onPartOfSpeechFrom for the result panel: the new index is saved first, then the
// result is redrawn and the choice is tracked.
void QVMGeneralViewController::onPartOfSpeechTo() {
    const int index = m_partOfSpeechTo->currentIndex();
    defaults().setInteger(index, QString::fromLatin1(kUserDefaultPartOfSpeechTypeTo));
    DevLog(QStringLiteral("%ld"), long(index));
    updatePartsOfSpeechButtons();
    updateTranslateViewTo();
    QVariantMap params = parameters();
    params.insert(QStringLiteral("type"), index);
    trackEvent(QStringLiteral("Click Morphology To"), params);
}

// The panel colour is reset even when the settings are not usable. Only the analysis is skipped
// then, so the text still changes colour.
void QVMGeneralViewController::updateTranslateViewFrom() {
    setPanelTextColor(m_fromText);
    const qint64 type = defaults().integerForKey(QString::fromLatin1(kUserDefaultPartOfSpeechTypeFrom));
    const QString text = m_fromText->toPlainText();
    const QVTranslateSettings record = settings();
    if (!record.isValid() || !record.languageFrom().isValid())
        return;
    renderPanel(true, text, record.languageFrom().languageString(), type, QString());
}

void QVMGeneralViewController::updateTranslateViewToWithUseTrans(bool useTransliteration) {
    renderResult(useTransliteration, false);
}

void QVMGeneralViewController::renderResult(bool useTransliteration, bool newTranslation) {
    // A transliteration line appears only when the caller asks for it and the user's setting
    // allows it. The outcome is kept in the member for later redraws.
    m_isToTextViewWithTrans =
        useTransliteration && defaults().boolForKey(QString::fromLatin1(kTransliterationSetting));
    setPanelTextColor(m_toText);
    const qint64 type = defaults().integerForKey(QString::fromLatin1(kUserDefaultPartOfSpeechTypeTo));
    const QVTranslateSettings record = settings();
    // The result panel shows the stored record, not whatever the panel holds.
    if (m_translateObject.isNull() || !m_translateObject.isValid() || !record.isValid() ||
        !record.languageTo().isValid())
        return;
    renderPanel(false, m_translateObject.translatedText(), record.languageTo().languageString(), type,
                m_isToTextViewWithTrans ? m_translateObject.transliterationTranslatedText() : QString(),
                newTranslation);
}

// The panel holds the record on screen, with or without its transliteration line.
bool QVMGeneralViewController::resultShowsRecord(const QString &shown) const {
    // For example, translated "Hola" with transliteration "Ola" matches either "Hola" or
    // "Hola\nOla". With no transliteration, only the bare translation matches.
    const QString translated = m_translateObject.translatedText();
    const QString transliteration = m_translateObject.transliterationTranslatedText();
    return shown == translated ||
           (!transliteration.isEmpty() && shown == translated + kTransliterationSeparator + transliteration);
}

void QVMGeneralViewController::renderPanel(bool source, const QString &text, const QString &language,
                                           qint64 type, const QString &transliteration, bool newTranslation) {
    // Index 0 is the source panel and 1 is the result panel. Each side counts its renders on its
    // own, so a new source render never cancels a result render.
    const int side = source ? 0 : 1;
    if (!source) {
        // The words show at once; their colours follow when the analysis is done.
        const QString shown =
            transliteration.isEmpty() ? text : text + kTransliterationSeparator + transliteration;
        const QString current = m_toText->toPlainText();
        // What the user made of the translation is theirs: only a new translation replaces it.
        if (!newTranslation && current != shown && !resultShowsRecord(current))
            return;
        // The text is replaced only when it differs, so a redraw of the same translation leaves
        // the cursor and the undo history alone.
        if (current != shown)
            m_toText->setPlainText(shown);
        // Undo in the result panel never brings back another text's translation.
        if (newTranslation)
            m_toText->document()->clearUndoRedoStacks();
        QList<QVMColorSpan> grey;
        if (!transliteration.isEmpty())
            grey.append({int(text.size()) + 1, int(transliteration.size()), transliterationColor()});
        m_toHighlighter->setColors(shown, grey);
        m_toText->setFont(m_fromText->font());
    }
    // Each call takes a fresh number for its side. applyRender drops any result whose number is no
    // longer the newest, so with several quick changes only the last analysis is painted.
    const quint64 generation = ++m_renderGeneration[side];
    // Incremented once per worker started. applyRender decrements it first thing, before any early
    // return, so the count stays balanced.
    ++m_pendingRenders;
    // The worker holds its own reference to the analysis service, so the service stays alive while
    // the job runs. The theme colour is read here on the interface thread and passed in by value.
    const std::shared_ptr<QVMTextAnalysis> analysis = QVMGeneralServices::shared().analysisService();
    const QColor base = themeTextColor();
    QPointer<QVMGeneralViewController> self(this);
    QThreadPool::globalInstance()->start([=] {
        const QList<QVMColorSpan> spans = analysis->partsOfSpeechColors(text, language, type, base);
        platform::dispatchAsyncMain([=] {
            // The controller may be destroyed while the analysis runs. The guarded pointer turns
            // that case into a no-op instead of a call on a dead object.
            if (self)
                self->applyRender(source, generation, text, spans, transliteration);
        });
    });
}

void QVMGeneralViewController::applyRender(bool source, quint64 generation, const QString &text,
                                           const QList<QVMColorSpan> &spans, const QString &transliteration) {
    // This decrement matches the increment in renderPanel and happens even for results that are
    // about to be discarded.
    --m_pendingRenders;
    const int side = source ? 0 : 1;
    // Only the newest render of a panel, and only onto the text it was made from.
    if (generation != m_renderGeneration[side])
        return;
    if (source) {
        if (m_fromText->toPlainText() != text)
            return;
        m_fromHighlighter->setColors(text, spans);
        textDidChange(m_fromText);
        return;
    }
    const QString shown =
        transliteration.isEmpty() ? text : text + kTransliterationSeparator + transliteration;
    // The result is applied only while the panel still shows exactly this text with this
    // transliteration, and the stored record still holds the same translation that was analysed.
    if (m_toText->toPlainText() != shown || m_translateObject.isNull() || !m_translateObject.isValid() ||
        m_translateObject.translatedText() != text)
        return;
    // The analysis spans cover only the translated text, so the grey run for the transliteration
    // line is added again here. Without it, setColors would drop it.
    QList<QVMColorSpan> all = spans;
    if (!transliteration.isEmpty())
        all.append({int(text.size()) + 1, int(transliteration.size()), transliterationColor()});
    m_toHighlighter->setColors(shown, all);
    textDidChange(m_toText);
}

void QVMGeneralViewController::updateSentencesWithCompletion(std::function<void()> completion) {
    const QString from = m_fromText->toPlainText();
    const QString to = shownTranslation();
    // Only the newest request installs its sentences and runs its completion. An earlier caller's
    // completion is dropped silently when a later call overtakes it.
    const quint64 generation = ++m_sentenceGeneration;
    const std::shared_ptr<QVMTextAnalysis> analysis = QVMGeneralServices::shared().analysisService();
    QPointer<QVMGeneralViewController> self(this);
    ++m_pendingRenders;
    QThreadPool::globalInstance()->start([=] {
        const QList<QVSentenceDTO> original = analysis->sentences(from);
        const QList<QVSentenceDTO> translated = analysis->sentences(to);
        platform::dispatchAsyncMain([=] {
            if (!self)
                return;
            // The pending count is decremented before the staleness check so that outdated jobs
            // still balance it.
            --self->m_pendingRenders;
            if (generation != self->m_sentenceGeneration)
                return;
            self->m_originalSentences = original;
            self->m_translatedSentences = translated;
            if (completion)
                completion();
        });
    });
}

void QVMGeneralViewController::updatePartsOfSpeechButtons() {
    QVMControls::highlightSelectedItem(m_partOfSpeechFrom);
    QVMControls::highlightSelectedItem(m_partOfSpeechTo);
}

// Without a valid pair of languages, both pop-ups keep whatever state they had.
void QVMGeneralViewController::updatePartsOfSpeechButtonsState() {
    const QVTranslateSettings record = settings();
    if (!record.isValid() || !record.languageFrom().isValid() || !record.languageTo().isValid())
        return;
    QVMTextAnalysis &analysis = QVMGeneralServices::shared().analysis();
    const auto apply = [&analysis](QComboBox *popUp, PaddingTextView *text, const QVLanguageRealm &language) {
        // An empty reason means enabled. A missing part-of-speech list or an unsupported language
        // takes precedence over an empty panel as the reason shown.
        QString reason;
        if (popUp->count() == 0 ||
            !analysis.isPartOfSpeechDetectionAvailableForLanguage(language.languageString()))
            reason = QVLocalizedString(QStringLiteral("_loc_reason_no_parts_of_speech"));
        else if (text->document()->isEmpty())
            reason = QVLocalizedString(QStringLiteral("_loc_reason_no_text"));
        QVMControlAvailability::setEnabled(popUp, reason.isEmpty(), reason);
    };
    apply(m_partOfSpeechFrom, m_fromText, record.languageFrom());
    apply(m_partOfSpeechTo, m_toText, record.languageTo());
}

// Off without the connection the backend's translation needs, or between languages it does not take.
void QVMGeneralViewController::updateOnlineButton(QToolButton *button,
                                                  bool (QVLanguageMode::*capable)() const,
                                                  const char *languagesReason, const char *offlineReason) {
    const QVTranslateSettings record = settings();
    // The member pointer picks which capability is asked. Both languages must have it: a
    // document-capable source paired with an incapable target still disables the button.
    const bool languages = record.isValid() && (record.languageFrom().languageModes().*capable)() &&
                           (record.languageTo().languageModes().*capable)();
    const bool online = isNetworkAvailableNoMessage();
    // When offline, the offline reason is shown even if the languages would also fail. For
    // example, offline with capable languages shows the offline text and the offline brief.
    m_availability->setWanted(
        button, languages && online,
        QVLocalizedString(QString::fromLatin1(online ? languagesReason : offlineReason)),
        QVLocalizedString(online ? QStringLiteral("_loc_reason_languages_brief")
                                 : QStringLiteral("_loc_reason_offline_brief")));
}

void QVMGeneralViewController::updateFileButton() {
    updateOnlineButton(m_fileButton, &QVLanguageMode::translateDocument, "_loc_reason_no_documents",
                       "_loc_reason_offline_documents");
}

void QVMGeneralViewController::updateWebPageButton() {
    updateOnlineButton(m_webPageButton, &QVLanguageMode::translateWebSite, "_loc_reason_no_web_pages",
                       "_loc_reason_offline_web_pages");
}

void QVMGeneralViewController::updateTranslationCompany() {
    m_translatedViaField->setHidden(true);
    m_translatedViaImage->setHidden(true);
}

// The highlighters are cleared before the panels are emptied. textDidChange is called on the
// result panel so that the share, copy, favourite and clear buttons follow the now-empty panels.
void QVMGeneralViewController::clear() {
    // Whatever is still on its way belongs to the cleared text, and so does the record shown.
    ++m_generation;
    m_deferredTimer.stop();
    showSpinner(false);
    setTranslateObject({});
    m_originalText.clear();
    m_translatedText.clear();
    m_translationCompany.clear();
    m_fromHighlighter->clearColors();
    m_toHighlighter->clearColors();
    m_fromText->setPlainText(QString());
    m_toText->setPlainText(QString());
    textDidChange(m_toText);
    setPanelTextColor(m_fromText);
    setPanelTextColor(m_toText);
    // Speech is stopped too, since what was being read belonged to the cleared text.
    QVMGeneralServices::shared().speech().stopSpeaking();
}

void QVMGeneralViewController::onCopyFromTranslated() {
    trackEvent(QStringLiteral("Click Copy"));
    highlightTextInTextView(m_toText);
    writeToPasteBoard(shownTranslation());
}

void QVMGeneralViewController::opPasteToOriginal() {
    trackEvent(QStringLiteral("Click Paste"));
    const QString text = readFromPasteBoard();
    // An empty clipboard leaves the panels unchanged and starts no translation.
    if (text.isEmpty())
        return;
    statusItemViewDidChangeText(0, text);
    translateOperation();
}

void QVMGeneralViewController::onMicrophone() {
    const std::shared_ptr<QVMDictationProvider> provider = QVMInterfaceHooks::shared().dictationProvider;
    if (!provider)
        return; // the button is hidden then; a shortcut may still land here
    const QString key = QString::fromLatin1(kIsNotNeedAlert);
    if (defaults().boolForKey(key)) {
        onMicrophoneAction();
        return;
    }
    // The flag is set before the alert appears, so the alert shows at most once, whichever button
    // dismisses it.
    defaults().setBool(true, key);
    QPointer<QVMGeneralViewController> self(this);
    // Only the close button goes on to dictation. The settings button opens the provider's page
    // and does not start dictating. The lambda holds its own reference to the provider, so it
    // stays alive until the alert closes.
    QVMUtils::showAlertWithTitle(
        QVLocalizedString(QStringLiteral("_loc_microphone_settings_title")),
        QVLocalizedString(QStringLiteral("_loc_microphone_settings_message")),
        QVLocalizedString(QStringLiteral("_loc_settings_title")),
        [provider] {
            // Linux has no system dictation settings: only a provider's own page opens.
            const QUrl page = provider->settingsUrl();
            if (page.isValid() && !page.isEmpty())
                QVMLinkOpener::open(page);
        },
        QVLocalizedString(QStringLiteral("_loc_close")),
        [self] {
            if (self)
                self->onMicrophoneAction();
        });
}

void QVMGeneralViewController::onMicrophoneAction() {
    // The provider is read again because the hooks may have changed since the alert. Its absence
    // is reported through notAvailable rather than ignored.
    const std::shared_ptr<QVMDictationProvider> provider = QVMInterfaceHooks::shared().dictationProvider;
    if (!provider) {
        QVMInterfaceHooks::notAvailable("dictationProvider");
        return;
    }
    trackEvent(QStringLiteral("Click Dictation button"),
               {{QStringLiteral("panel_language_from"), settings().languageFrom().localeIdentifier()}});
    provider->startDictation(m_fromText);
}

void QVMGeneralViewController::onSpeechSynthesisFrom() {
    speak(true);
}

void QVMGeneralViewController::onSpeechSynthesisTo() {
    speak(false);
}

// One speech service serves both panels: either speaker stops whatever speaks.
void QVMGeneralViewController::speak(bool source) {
    QVMSpeech &speech = QVMGeneralServices::shared().speech();
    // The same language feeds both the tracking parameters and the speech call, so the logged
    // language is the one actually spoken.
    const QVLanguageRealm language = source ? settings().languageFrom() : settings().languageTo();
    const QVariantMap params{{QString::fromLatin1(source ? "panel_language_from" : "panel_language_to"),
                              language.localeIdentifier()}};
    QToolButton *button = source ? m_fromSpeakerButton : m_toSpeakerButton;
    // The button shows what speaks, not what its click toggled.
    button->setChecked(false);
    if (speech.speaking()) {
        trackEvent(QStringLiteral("Click Stop Pronunciation"), params);
        // This flag tells the completion callback that the early end was requested, so no failure
        // note appears for it.
        m_speechStopped = true;
        speech.stopSpeaking();
        return;
    }
    trackEvent(QStringLiteral("Click Pronunciation"), params);
    if (!speech.hasVoiceOutput()) {
        showDocumentNote(QVLocalizedString(QStringLiteral("_loc_speech_no_output")));
        return;
    }
    // The text is read at click time, so later edits do not change what is being spoken.
    const QString text = source ? m_fromText->toPlainText() : shownTranslation();
    button->setChecked(true);
    m_speechStopped = false;
    QPointer<QVMGeneralViewController> self(this);
    // The guarded button lets the callback uncheck it only if it still exists. This is separate
    // from the controller check below.
    QPointer<QToolButton> held(button);
    speech.speakText(text, language, [self, held, params](bool spokenToEnd) {
        if (held)
            held->setChecked(false);
        if (!self)
            return;
        // A stop the user asked for is no failure; anything else ending early is said.
        if (!spokenToEnd && !std::exchange(self->m_speechStopped, false))
            self->showDocumentNote(QVLocalizedString(QStringLiteral("_loc_speech_no_output")));
        self->trackEvent(QStringLiteral("Completed Pronunciation"), params);
    });
}

void QVMGeneralViewController::textDidChange(PaddingTextView *view) {
    checkSpeakerButtonsState();
    // Colours made for another text go as soon as the text changes.
    QVMPartOfSpeechHighlighter *highlighter = view == m_fromText ? m_fromHighlighter : m_toHighlighter;
    // An empty coloredText means no colours are set. Colours are cleared only when they belong to
    // a different text than the panel now shows.
    if (highlighter && !highlighter->coloredText().isEmpty() &&
        highlighter->coloredText() != view->toPlainText())
        highlighter->clearColors();
    // A key in a long text costs no copy of it: emptiness is the document's to say.
    if (view == m_toText) {
        const bool hasText = !m_toText->document()->isEmpty();
        const QString reason = QVLocalizedString(QStringLiteral("_loc_reason_no_translation"));
        m_availability->setWanted(m_shareButton, hasText, reason);
        QVMControlAvailability::setEnabled(m_toPasteboardButton, hasText, reason);
        m_availability->setWanted(m_favoriteButton, hasText, reason);
        // The favourite mark is cleared along with the buttons when the translation goes.
        if (!hasText)
            m_favoriteButton->setChecked(false);
    }
    // Clear stays on while either panel has text, and both panels are checked on every change of
    // either one.
    QVMControlAvailability::setEnabled(m_clearButton,
                                       !m_fromText->document()->isEmpty() || !m_toText->document()->isEmpty(),
                                       QVLocalizedString(QStringLiteral("_loc_reason_panels_empty")));
    updatePartsOfSpeechButtonsState();
}

void QVMGeneralViewController::selectionDidChange(PaddingTextView *view) {
    const QTextCursor cursor = view->textCursor();
    const QString selected = cursor.selectedText();
    const QVTranslateSettings record = settings();
    // QTextCursor::selectedText reports line breaks as U+2029, so a selection spanning lines
    // counts as more than one word. Tabs are not checked.
    const bool oneWord = !selected.isEmpty() && !selected.contains(QLatin1Char(' ')) &&
                         !selected.contains(QChar::ParagraphSeparator);
    if (oneWord) {
        const QString locale =
            (view == m_fromText ? record.languageFrom() : record.languageTo()).localeIdentifier();
        // The dictionary pane looks up English words only.
        const QString word = locale.startsWith(QLatin1String("en")) ? selected : QString();
        QVMGeneralServices::shared().lexicalMeaning().showLexicalMeaningAndWordEntriesForText(word, locale);
    }
}

// The sentence under the cursor and its pair in the other panel.
void QVMGeneralViewController::cursorDidMove(PaddingTextView *view) {
    const QTextCursor cursor = view->textCursor();
    const QList<QVSentenceDTO> &sentences = view == m_fromText ? m_originalSentences : m_translatedSentences;
    // The start of the selection decides the sentence, so a selection is treated like a cursor at
    // its first character.
    const quint64 position = quint64(cursor.selectionStart());
    for (const QVSentenceDTO &sentence : sentences) {
        // Ranges are half-open. A sentence at location 10 with length 5 covers positions 10 to 14,
        // and position 15 falls to the next one. The first match wins, and a position in no
        // sentence, such as past stale sentence data, highlights nothing.
        if (position >= sentence.range().location &&
            position < sentence.range().location + sentence.range().length) {
            highlightTextViewsWithTag(sentence.tag());
            return;
        }
    }
}
