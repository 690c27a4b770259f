/*
 * Runs the dictionary pane: a search field, a message line, an entry view and a list of related
 * words, each of the last two beside a flag of the current language. Each search raises a
 * generation counter. It then asks the data source for the entry and for autocomplete words, and
 * every reply compares its generation so that only the newest search reaches the widgets. An empty
 * entry falls back to the backend's plain translations, then to a message. Without a network the
 * word list is fetched first and the entry request follows it. The last drawing step is kept so a
 * palette change can redraw the entry. Flag, speech and reply callbacks hold the controller
 * through QPointer and do nothing once it is gone.
 */
#include "panes/dictionary/QVMDicrionaryController.h"

#include "core/localization/QVLocalizedString.h"
#include "services/analytics/QVAnalyticsManager.h"
#include "services/dictionary/QVMLexicalMeaningService.h"
#include "services/dictionary/WNWorldNet.h"
#include "services/languages/QVLanguageService.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/QVMLinkTextView.h"
#include "ui/controls/QVMMessageLabel.h"
#include "ui/controls/QVMRemoteImage.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMUtils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Side of each flag label. The placeholder is drawn at twice this size and scaled down by
// setScaledContents.
constexpr int kFlagSize = 20;

QLabel *makeFlag(QWidget *parent, const QString &name) {
    auto *flag = new QLabel(parent);
    flag->setFixedSize(kFlagSize, kFlagSize);
    flag->setScaledContents(true);
    flag->setAccessibleName(name);
    flag->setToolTip(name);
    return flag;
}

// Marks a flag showing the disc below, which is redrawn when the palette changes.
constexpr const char *kDrawnPlaceholder = "qvDrawnFlagPlaceholder";

// A neutral disc in the text colour where a language has no flag.
QPixmap flagPlaceholder(const QPalette &palette) {
    // At 40 by 40, the disc sits at (2, 2) with a size of 36, leaving room for the 2-pixel pen
    // inside the pixmap.
    QPixmap pixmap(kFlagSize * 2, kFlagSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Text), 2));
    painter.setBrush(palette.color(QPalette::Mid));
    painter.drawEllipse(QRectF(2, 2, kFlagSize * 2 - 4, kFlagSize * 2 - 4));
    return pixmap;
}

QString localized(const char *key) {
    return QVLocalizedString(QString::fromLatin1(key));
}

} // namespace

void installDictionaryPane(QVMInterfaceFactory &factory) {
    factory.registerController<QVMDicrionaryController>(QStringLiteral("Main"),
                                                        QStringLiteral("QVMDicrionaryController"));
}

QVMDicrionaryController::QVMDicrionaryController(QObject *parent)
    : QVMBaseVC(parent), m_source(QVMDictionaryDataSource::makeDefault()) {}

QVMDicrionaryController::~QVMDicrionaryController() = default;

// A null source is replaced by the default, so m_source is never null when a search runs.
void QVMDicrionaryController::setDataSource(std::shared_ptr<QVMDictionaryDataSource> source) {
    m_source = source ? std::move(source) : QVMDictionaryDataSource::makeDefault();
}

QWidget *QVMDicrionaryController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QVMDicrionaryView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    m_searchField = new QLineEdit(root);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(tr("Search dictionary"));
    m_searchField->setToolTip(tr("Type a word and press Return to look it up"));
    m_searchField->setPlaceholderText(tr("Type a word…"));
    // The field accepts ten times the word limit. Text beyond the limit therefore still reaches
    // the length check in performLexicalMeaningAndWordEntries, which answers it with the one-word
    // message.
    m_searchField->setMaxLength(kMaximumWordLength * 10);
    layout->addWidget(m_searchField);

    m_messageLabel = new QVMMessageLabel(root);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    // Failures carry the backend's and the files' words: never markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAccessibleName(tr("Dictionary message"));
    m_messageLabel->setToolTip(tr("What the dictionary has to say about the search"));
    layout->addWidget(m_messageLabel);

    auto *entryRow = new QHBoxLayout;
    m_flagEntry = makeFlag(root, tr("Language of the entry"));
    entryRow->addWidget(m_flagEntry, 0, Qt::AlignTop);
    m_entryView = new QVMLinkTextView(root);
    m_entryView->setObjectName(QStringLiteral("synonymsTextView"));
    m_entryView->setAccessibleName(tr("Dictionary entry"));
    m_entryView->setToolTip(tr("The entry of the word; the arrow keys move between its links, Return "
                               "follows one"));
    // The browser follows no link itself; anchorClicked hands every link to linkClicked.
    m_entryView->setOpenLinks(false);
    m_entryView->setOpenExternalLinks(false);
    entryRow->addWidget(m_entryView, 1);
    layout->addLayout(entryRow, 3);

    auto *wordsRow = new QHBoxLayout;
    m_flagWords = makeFlag(root, tr("Language of the related words"));
    wordsRow->addWidget(m_flagWords, 0, Qt::AlignTop);
    m_wordsList = new QListWidget(root);
    m_wordsList->setObjectName(QStringLiteral("worldsTableView"));
    m_wordsList->setAccessibleName(tr("Related words"));
    m_wordsList->setAccessibleDescription(tr("Words that begin like the one looked up"));
    m_wordsList->setToolTip(tr("Click a word or press Return on it to look it up"));
    m_wordsList->setSelectionMode(QAbstractItemView::SingleSelection);
    wordsRow->addWidget(m_wordsList, 1);
    layout->addLayout(wordsRow, 2);

    // Tab moves from the field to the word list and then to the entry, not in layout order.
    QWidget::setTabOrder(m_searchField, m_wordsList);
    QWidget::setTabOrder(m_wordsList, m_entryView);
    return root;
}

void QVMDicrionaryController::viewDidLoad() {
    // The renderer draws into m_entryView. The language code starts as the source language from
    // settings, and is empty when there are no settings.
    m_renderer = std::make_unique<QVMLexicalMeaningRenderer>(m_entryView);
    m_languageCode = settings().isNull() ? QString() : settings().languageFrom().localeIdentifier();
    showMessage({});
    m_dataWords.clear();
    connect(m_searchField, &QLineEdit::returnPressed, this, &QVMDicrionaryController::onSearch);
    connect(m_wordsList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { rowChosen(m_wordsList->row(item)); });
    // These filters feed eventFilter: palette redraws for the entry and flags, and Return on the
    // list.
    m_wordsList->installEventFilter(this);
    m_entryView->installEventFilter(this);
    m_flagEntry->installEventFilter(this);
    m_flagWords->installEventFilter(this);
    connect(m_entryView, &QTextBrowser::anchorClicked, this, &QVMDicrionaryController::linkClicked);
}

void QVMDicrionaryController::viewWillAppear() {
    resetFlagToDefault();
    const QVTranslateSettings record = settings();
    // Only a managed record is observed. A change to either language refreshes both flags, and the
    // token is dropped in viewWillDisappear.
    if (!record.isNull() && record.isManaged()) {
        QPointer<QVMDicrionaryController> self(this);
        m_token = record.observe(
            [self](const platform::ObjectChange &change) {
                if (self && !change.deleted)
                    self->resetFlagToDefault();
            },
            {QStringLiteral("languageFrom"), QStringLiteral("languageTo")});
    }
    QPointer<QVMDicrionaryController> self(this);
    // A word chosen elsewhere arrives here with its language and is searched in this pane.
    QVMLexicalMeaningService::sharedInstance().addUpdateBlock(
        [self](const QString &word, const QString &languageCode) {
            if (self)
                self->showWordFromMainView(word, languageCode);
        });
}

void QVMDicrionaryController::viewDidAppear() {
    QVAnalyticsManager::trackViewsFromArray({QString::fromLatin1(kScreenName)});
}

void QVMDicrionaryController::viewWillDisappear() {
    m_token.invalidate();
}

void QVMDicrionaryController::showWordFromMainView(const QString &word, const QString &languageCode) {
    // The language is replaced before the flags and the search, so both use the new sides.
    m_languageCode = languageCode;
    resetFlagToDefault();
    showLexicalMeaningAndWordEntriesForText(word);
}

void QVMDicrionaryController::onSearch() {
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategory),
                                                        QString::fromLatin1(kUseDictionaryEvent), {});
    performLexicalMeaningAndWordEntries();
}

void QVMDicrionaryController::showLexicalMeaningAndWordEntriesForText(const QString &text) {
    view();
    m_searchField->setText(text);
    performLexicalMeaningAndWordEntries();
}

bool QVMDicrionaryController::networkAvailable() const {
    return isNetworkAvailableNoMessage();
}

// Example: "  cat " is trimmed to "cat". Text with any line break, or longer than
// kMaximumWordLength, gets the one-word message, and empty text gets the description. Both cases
// clear the renderer and m_rendering, so a palette change cannot redraw the previous entry.
void QVMDicrionaryController::performLexicalMeaningAndWordEntries() {
    view();
    const QString word = m_searchField->text().trimmed();
    // A new search: whatever an older one still brings is dropped.
    const quint64 generation = ++m_generation;
    QVMSpinner::hideSpinner(m_entryView, this);
    QVMSpinner::hideSpinner(m_wordsList, this);
    if (word.isEmpty() || word.size() > kMaximumWordLength || word.contains(QLatin1Char('\n')) ||
        word.contains(QChar::LineSeparator) || word.contains(QChar::ParagraphSeparator)) {
        m_rendering = nullptr;
        m_renderer->clear();
        updateData({});
        showMessage(word.isEmpty() ? localized(kDescriptionKey) : tr(kOneWordMessage));
        return;
    }
    showMessage({});
    // Online, the entry and word requests run side by side. Offline, only the word request starts
    // here, and its finish starts the entry request.
    if (networkAvailable()) {
        performLexicalMeaning(generation, word);
        performWordEntries(generation, word, false);
    } else {
        performWordEntries(generation, word, true);
    }
}

// If m_languageCode matches the stored source, the pair is used as stored; otherwise it is
// reversed. With settings en to fr and m_languageCode "fr", the source is fr and the target is en.
QVLanguageRealm QVMDicrionaryController::sourceSide() const {
    const QVTranslateSettings record = settings();
    if (record.isNull())
        return {};
    return record.languageFrom().localeIdentifier() == m_languageCode ? record.languageFrom()
                                                                      : record.languageTo();
}

QVLanguageRealm QVMDicrionaryController::targetSide() const {
    const QVTranslateSettings record = settings();
    if (record.isNull())
        return {};
    return record.languageFrom().localeIdentifier() == m_languageCode ? record.languageTo()
                                                                      : record.languageFrom();
}

// Both replies carry the generation and the word. A reply that arrives after a newer search is
// dropped in showEntry or entryFailed.
void QVMDicrionaryController::performLexicalMeaning(quint64 generation, const QString &word) {
    const QString from = sourceSide().isNull() ? QString() : sourceSide().localeIdentifier();
    const QString to = targetSide().isNull() ? QString() : targetSide().localeIdentifier();
    QVMSpinner::showSpinner(m_entryView, this);
    QPointer<QVMDicrionaryController> self(this);
    m_source->lexicalMeaningAndSynonymsForWord(
        word, from, to,
        [self, generation, word](const QVLexicalMeaning &entry, const QVariantMap &synonyms,
                                 const QVariantMap &offlineEntry) {
            if (self)
                self->showEntry(generation, word, entry, synonyms, offlineEntry);
        },
        [self, generation, word](const platform::Error &error) {
            if (self)
                self->entryFailed(generation, word, error);
        });
}

void QVMDicrionaryController::showEntry(quint64 generation, const QString &word,
                                        const QVLexicalMeaning &entry, const QVariantMap &synonyms,
                                        const QVariantMap &offlineEntry) {
    // A reply to an older search is dropped, and that search's spinner was already hidden when the
    // new one began.
    if (!isCurrent(generation))
        return;
    QVMSpinner::hideSpinner(m_entryView, this);
    const QVLanguageRealm source = sourceSide();
    const QVLanguageRealm target = targetSide();
    m_renderer->setLanguages(source.isNull() ? QString() : source.localeIdentifier(),
                             target.isNull() ? QString() : target.localeIdentifier());
    // A non-empty entry wins. Otherwise synonyms and the offline entry are drawn. If both are
    // empty too, entryFailed clears that drawing and turns to translations.
    if (!entry.isNull() && !entry.isEmpty()) {
        render([this, entry] { m_renderer->showLexicalMeaning(entry); });
        return;
    }
    render([this, synonyms, offlineEntry, word] { showSynonyms(synonyms, offlineEntry, word); });
    if (synonyms.isEmpty() && offlineEntry.isEmpty())
        entryFailed(generation, word, {});
}

// Nothing to show of the entry: the backend's plain translations, else a message.
void QVMDicrionaryController::entryFailed(quint64 generation, const QString &word,
                                          const platform::Error &error) {
    if (!isCurrent(generation))
        return;
    QVMSpinner::hideSpinner(m_entryView, this);
    m_rendering = nullptr;
    m_renderer->clear();
    // The error's own text is used when the error is set, its text is non-empty and its domain is
    // not "com.translator"; otherwise the generic no-entry text is used. The result also serves as
    // the fallback if the translation request fails or returns nothing.
    const QString message =
        error && !error.localizedDescription().isEmpty() && error.domain() != QLatin1String("com.translator")
            ? error.localizedDescription()
            : tr(kNoEntryMessage);
    // Offline, only a message is possible. Online, the backend's plain translations are tried
    // before the message is shown.
    if (!networkAvailable()) {
        showMessage(offlineMessage(error, message));
        return;
    }
    const QVLanguageRealm source = sourceSide();
    const QVLanguageRealm target = targetSide();
    QPointer<QVMDicrionaryController> self(this);
    m_source->wordDictionaryMeaningForText(
        word, source.isNull() ? QString() : source.localeIdentifier(),
        target.isNull() ? QString() : target.localeIdentifier(),
        [self, generation, message](const QVariant &result) {
            if (self)
                self->showTranslations(generation, result, message);
        },
        [self, generation, message](const platform::Error &) {
            if (self && self->isCurrent(generation))
                self->showMessage(message);
        });
}

// The offline dictionary is English: a word of another language not found
// there is explained as such, not as a fault of the files.
QString QVMDicrionaryController::offlineMessage(const platform::Error &error, const QString &message) const {
    // With m_languageCode "fr" and a WordNet WordNotFound error, the English-only text is shown.
    // For an English code the given message stays.
    const bool notFound = error.domain() == QLatin1String(QVWordNetDatabase::kErrorDomain) &&
                          (error.code() == QVWordNetDatabase::WordNotFound ||
                           error.code() == QVWordNetDatabase::UnsupportedLanguage);
    if (notFound && !WNWorldNet::isEnglish(m_languageCode))
        return localized(kEnglishOnlyKey);
    return message;
}

void QVMDicrionaryController::showTranslations(quint64 generation, const QVariant &result,
                                               const QString &failureMessage) {
    if (!isCurrent(generation))
        return;
    QStringList translations;
    // Only a list is accepted, and only its non-blank strings, trimmed. Any other result, or a
    // list with no usable item, shows failureMessage.
    if (result.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : result.toList())
            if (item.typeId() == QMetaType::QString && !item.toString().trimmed().isEmpty())
                translations.append(item.toString().trimmed());
    }
    if (translations.isEmpty()) {
        showMessage(failureMessage);
        return;
    }
    render([this, translations] { m_renderer->showTranslations(translations); });
}

// The step is kept as well as run, so eventFilter can run it again when the entry view's palette
// changes. Each step captures its data by value, so a rerun draws the same content.
void QVMDicrionaryController::render(std::function<void()> rendering) {
    m_rendering = std::move(rendering);
    m_rendering();
}

void QVMDicrionaryController::showSynonyms(const QVariantMap &synonyms, const QVariantMap &offlineEntry,
                                           const QString &word) {
    m_renderer->clear();
    const QVTranslateSettings record = settings();
    // Synonyms go with the target language's flag image, and the offline entry goes with the
    // source language's.
    if (!synonyms.isEmpty())
        m_renderer->showSynonyms(
            QVSynonyms::initWithDictionary(synonyms, word),
            record.isNull() ? QImage()
                            : QVMRemoteImage::qvImageFromCacheForPatch(record.languageTo().imageFile()));
    if (!offlineEntry.isEmpty())
        m_renderer->showLexicalMeaningOffline(
            offlineEntry, record.isNull()
                              ? QImage()
                              : QVMRemoteImage::qvImageFromCacheForPatch(record.languageFrom().imageFile()));
}

void QVMDicrionaryController::performWordEntries(quint64 generation, const QString &word, bool entryFollows) {
    QVMSpinner::showSpinner(m_wordsList, this);
    QPointer<QVMDicrionaryController> self(this);
    // Success and failure share this step, with failure passing an empty list. When entryFollows
    // is set, the entry request therefore still runs after a failed autocomplete.
    const auto finish = [self, generation, word, entryFollows](const QVariantList &words) {
        if (!self || !self->isCurrent(generation))
            return;
        QVMSpinner::hideSpinner(self->m_wordsList, self);
        self->updateData(words);
        if (entryFollows)
            self->performLexicalMeaning(generation, word);
    };
    m_source->autocompleteForWord(word, m_languageCode, finish,
                                  [finish](const platform::Error &) { finish({}); });
}

void QVMDicrionaryController::updateData(const QVariantList &words) {
    m_dataWords.clear();
    for (const QVariant &word : words) {
        // At most kMaximumWords rows are kept; items beyond that are ignored.
        if (m_dataWords.size() == kMaximumWords)
            break;
        m_dataWords.append(word.toString());
    }
    m_wordsList->clear();
    m_wordsList->addItems(m_dataWords);
    // The list's own tooltip never shows over its rows: each row says what a click does.
    for (int row = 0; row < m_wordsList->count(); ++row) {
        const QString action = tr("Look up \u201c%1\u201d (click or Return)").arg(m_dataWords.at(row));
        m_wordsList->item(row)->setToolTip(QVMUtils::plainToolTip(action));
        m_wordsList->item(row)->setData(Qt::AccessibleDescriptionRole, action);
    }
    // setCurrentRow emits no itemClicked, so selecting the first row triggers no search.
    if (!m_dataWords.isEmpty()) {
        // Selected by code: shows where the list starts and searches nothing.
        m_wordsList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
}

void QVMDicrionaryController::rowChosen(int row) {
    // An out-of-range row, such as -1 from an empty list, or an empty word does nothing.
    if (row < 0 || row >= m_dataWords.size() || m_dataWords.at(row).isEmpty())
        return;
    showLexicalMeaningAndWordEntriesForText(m_dataWords.at(row));
}

bool QVMDicrionaryController::eventFilter(QObject *watched, QEvent *event) {
    // The entry's colours are read from the view's palette while rendering.
    if (watched == m_entryView && event->type() == QEvent::PaletteChange && m_rendering)
        m_rendering();
    // Only flags showing the drawn disc are redrawn in the new palette; downloaded flag images
    // stay as they are.
    if ((watched == m_flagEntry || watched == m_flagWords) && event->type() == QEvent::PaletteChange) {
        auto *flag = static_cast<QLabel *>(watched);
        if (flag->property(kDrawnPlaceholder).toBool())
            flag->setPixmap(flagPlaceholder(flag->palette()));
    }
    if (watched == m_wordsList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed here and do not reach the list's own handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            rowChosen(m_wordsList->currentRow());
            return true;
        }
    }
    return QVMBaseVC::eventFilter(watched, event);
}

void QVMDicrionaryController::linkClicked(const QUrl &link) {
    // Speech links are checked first. A language that cannot be resolved falls back to the default
    // language. Any other link that names a word starts a new search for it.
    if (const auto speech = m_renderer->speechForLink(link)) {
        QVLanguageRealm language = QVLanguageService::languageForLocaleIdentifier(speech->language);
        if (language.isNull())
            language = QVLanguageService::defaultLanguage();
        speakExample(speech->text, language);
        return;
    }
    const QString word = QVMLexicalMeaningRenderer::wordForLink(link);
    if (!word.isEmpty())
        showLexicalMeaningAndWordEntriesForText(word);
}

// As the main window's Listen: a speaker that cannot speak, or whose speech ends early without
// being stopped, says why in the message line; a click while something speaks stops it.
void QVMDicrionaryController::speakExample(const QString &text, const QVLanguageRealm &language) {
    // m_speechStopped tells a stop by the user from an early end. A click while speaking sets it
    // before stopSpeaking. The callback then sees spokenToEnd false with the flag set, clears it
    // through std::exchange, and shows nothing.
    QVMSpeech &speech = QVMGeneralServices::shared().speech();
    if (speech.speaking()) {
        m_speechStopped = true;
        speech.stopSpeaking();
        return;
    }
    if (!speech.hasVoiceOutput()) {
        showMessage(localized(kNoVoiceOutputKey));
        return;
    }
    m_speechStopped = false;
    QPointer<QVMDicrionaryController> self(this);
    speech.speakText(text, language, [self](bool spokenToEnd) {
        if (self && !spokenToEnd && !std::exchange(self->m_speechStopped, false))
            self->showMessage(localized(kNoVoiceOutputKey));
    });
}

void QVMDicrionaryController::resetFlagToDefault() {
    // Before the view is loaded the labels do not exist, so nothing happens. Both flags always
    // show the same language.
    if (!isViewLoaded())
        return;
    const QVLanguageRealm language = QVLanguageService::languageForLocaleIdentifier(m_languageCode);
    const QString imageFile = language.isNull() ? QString() : language.imageFile();
    setFlag(m_flagEntry, imageFile);
    setFlag(m_flagWords, imageFile);
}

void QVMDicrionaryController::setFlag(QLabel *label, const QString &imageFile) {
    QPointer<QLabel> target(label);
    // A null image means no flag is available. The label then gets the drawn disc and the marker
    // property, which eventFilter uses on palette changes. A later real image clears the marker.
    QVMRemoteImage::getRemoteImageForUrlString(label, imageFile, true, [target](const QImage &image) {
        if (!target)
            return;
        target->setProperty(kDrawnPlaceholder, image.isNull());
        if (image.isNull())
            target->setPixmap(flagPlaceholder(target->palette()));
    });
}

// An empty text hides the label, so a cleared message takes no space.
void QVMDicrionaryController::showMessage(const QString &text) {
    m_messageLabel->setText(text);
    m_messageLabel->setHidden(text.isEmpty());
}
