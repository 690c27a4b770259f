/*
 * Builds and drives the main translation view: two framed panels in a vertical splitter, source
 * above and result below, each with a row of buttons above a text view. loadView and makePanel
 * create the widgets and keep them in members; viewDidLoad then wires text signals, notification
 * observers, button availability and settings observations, and connects buttons to slots or to
 * optional functions in QVMInterfaceHooks supplied by other parts of the program. A change counter
 * fed by QClipboard::dataChanged, polled by m_pbTimer only between viewWillAppear and
 * viewWillDisappear, keeps the paste button up to date. Observation tokens and notification
 * observers are held in members and released in the destructor.
 */
#include "ui/main/QVMGeneralViewController.h"

#include "services/graphics/QVMImage.h"
#include "services/graphics/QVMStyleService.h"
#include "ui/controls/PaddingTextView.h"
#include "ui/controls/QVMControls.h"
#include "ui/controls/QVMOverflowRow.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMLocalization.h"
#include "ui/main/QVMDocumentHandOff.h"
#include "ui/main/QVMPartOfSpeechHighlighter.h"
#include "ui/main/QVMTextFileLoader.h"
#include "ui/style/QVMColor.h"
#include "ui/window/QVMFirstFrame.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVAuthService.h"
#include "core/settings/QVSettingsService.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reached by Tab, never by a click, so a click leaves the focus in the text the Edit menu acts on.
QToolButton *makeButton(QWidget *parent, const char *locKey, bool checkable = false) {
    auto *button = new QToolButton(parent);
    QVMLocalization::setLocKey(button, QString::fromLatin1(locKey));
    // Tooltip and accessible name are copied from the button's text as setLocKey leaves it here.
    button->setToolTip(button->text());
    button->setAccessibleName(button->text());
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QComboBox *makePartOfSpeechPopUp(QWidget *parent, const char *locKey) {
    auto *popUp = new QComboBox(parent);
    popUp->setFocusPolicy(Qt::TabFocus);
    const QString name = QVLocalizedString(QString::fromLatin1(locKey));
    popUp->setToolTip(name);
    popUp->setAccessibleName(name);
    // The pop-up widens to its longest entry rather than keeping a fixed width.
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return popUp;
}

// The text views give Tab to the focus chain; Ctrl+Tab still inserts one.
void setUpTextView(PaddingTextView *text) {
    text->setTabChangesFocus(true);
    QFont font = text->font();
    // Only the point size changes; the view's font family and other attributes stay as they were.
    font.setPointSizeF(15.0);
    text->setFont(font);
}

} // namespace

QVMGeneralViewController::QVMGeneralViewController(QObject *parent)
    : QVMBaseVC(parent), m_availability(new QVMControlAvailability(this)),
      m_textFiles(new QVMTextFileLoader(this)), m_handOff(new QVMDocumentHandOff(this)) {
    // Starting an active single-shot timer again replaces its pending timeout, so a burst of
    // starts ends in a single sendDeferredTranslation.
    m_deferredTimer.setSingleShot(true);
    connect(&m_deferredTimer, &QTimer::timeout, this, &QVMGeneralViewController::sendDeferredTranslation);
    // A repeating poll, started in viewWillAppear and stopped in viewWillDisappear.
    m_pbTimer.setInterval(kPasteBoardPollMs);
    connect(&m_pbTimer, &QTimer::timeout, this, &QVMGeneralViewController::checkPasteBoard);
    m_unhighlightTimer.setSingleShot(true);
    // Every clipboard change only bumps a counter; checkPasteBoard compares it with
    // m_pbChangeCount, so the clipboard is read at most once per poll tick however many changes
    // came in. Without a clipboard the counter never moves.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_clipboardChanges; });
}

QVMGeneralViewController::~QVMGeneralViewController() {
    // All three kinds of observation are dropped here; the callbacks also hold a QPointer to this
    // controller, so one that still fires finds it null.
    m_settingsTokens.clear();
    for (const platform::NotificationCenter::Token token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    m_shownRecordToken.invalidate();
}

void QVMGeneralViewController::setClock(Clock clock) {
    m_clock = std::move(clock);
}

QDateTime QVMGeneralViewController::now() const {
    // An empty clock falls back to the current UTC time.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QWidget *QVMGeneralViewController::toScrollView() const {
    // The result text view itself serves as the scroll view.
    return m_toText;
}

// Two framed panels in a splitter, each with its buttons above the text.
QWidget *QVMGeneralViewController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("QVMGeneralView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 12, 12, 12);
    m_splitView = new QSplitter(Qt::Vertical, root);
    // Neither panel can be dragged down to nothing, and a zero-wide handle leaves no visible
    // divider between them.
    m_splitView->setChildrenCollapsible(false);
    m_splitView->setHandleWidth(0);
    m_fromContainer = makePanel(true);
    m_toContainer = makePanel(false);
    m_splitView->addWidget(m_fromContainer);
    m_splitView->addWidget(m_toContainer);
    layout->addWidget(m_splitView);
    return root;
}

QWidget *QVMGeneralViewController::makePanel(bool source) {
    // The container has no margins; its frame fills its background with the palette's Window
    // colour, which viewDidLayout sets, and that filled frame is what looks like the panel.
    auto *container = new QWidget;
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QFrame(container);
    box->setObjectName(source ? QStringLiteral("fromBox") : QStringLiteral("toBox"));
    box->setFrameShape(QFrame::NoFrame);
    box->setAutoFillBackground(true);
    containerLayout->addWidget(box);

    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    boxLayout->setSpacing(4);
    // Buttons that do not fit the panel's width (a large scale, a long language) wait in a menu.
    auto *bar = new QVMOverflowRow(2);
    auto *text = new PaddingTextView(box);
    text->setObjectName(source ? QStringLiteral("fromTranslateTextView")
                               : QStringLiteral("toTranslateTextView"));
    text->setFrameShape(QFrame::NoFrame);
    text->setAcceptRichText(false);
    setUpTextView(text);
    // The source panel fills the m_from* members and alone gets the placeholder, the microphone,
    // paste, photo, web page, file and clear buttons; its row is kept in m_fromBar so viewDidLoad
    // can hide the microphone.
    if (source) {
        m_fromBox = box;
        m_fromText = text;
        text->setAccessibleName(QVLocalizedString(QStringLiteral("_loc_main_original")));
        text->setToolTip(QVLocalizedString(QStringLiteral("_loc_main_original_tooltip")));
        text->setPlaceholderText(QVLocalizedString(QStringLiteral("_loc_main_placeholder")));
        m_partOfSpeechFrom = makePartOfSpeechPopUp(box, "_loc_main_parts_of_speech_from");
        m_fromSpeakerButton = makeButton(box, "_loc_main_speak", true);
        m_micButton = makeButton(box, "_loc_main_dictation");
        m_pasteButton = makeButton(box, "_loc_main_paste");
        m_photoButton = makeButton(box, "_loc_main_photo");
        m_webPageButton = makeButton(box, "_loc_main_web_page");
        m_fileButton = makeButton(box, "_loc_main_file");
        m_clearButton = makeButton(box, "_loc_main_clear");
        bar->addWidget(m_partOfSpeechFrom);
        for (QToolButton *button : {m_fromSpeakerButton, m_micButton, m_pasteButton})
            bar->addButton(button);
        // The stretch splits each row into a left group and a right group.
        bar->addStretch();
        for (QToolButton *button : {m_photoButton, m_webPageButton, m_fileButton, m_clearButton})
            bar->addButton(button);
        m_fromBar = bar;
    } else {
        m_toBox = box;
        m_toText = text;
        text->setAccessibleName(QVLocalizedString(QStringLiteral("_loc_main_translation")));
        text->setToolTip(QVLocalizedString(QStringLiteral("_loc_main_translation_tooltip")));
        m_partOfSpeechTo = makePartOfSpeechPopUp(box, "_loc_main_parts_of_speech_to");
        m_toSpeakerButton = makeButton(box, "_loc_main_speak", true);
        m_favoriteButton = makeButton(box, "_loc_main_favorite", true);
        m_toPasteboardButton = makeButton(box, "_loc_main_copy");
        m_shareButton = makeButton(box, "_loc_main_share");
        bar->addWidget(m_partOfSpeechTo);
        bar->addButton(m_toSpeakerButton);
        bar->addStretch();
        for (QToolButton *button : {m_favoriteButton, m_toPasteboardButton, m_shareButton})
            bar->addButton(button);
    }
    // Adding the row to the box's layout gives it the box as parent; until here it has none.
    boxLayout->addWidget(bar);
    // Stretch 1 gives the text view all the panel's extra height.
    boxLayout->addWidget(text, 1);
    // Only the result panel gets the translated-via line below its text: a picture and a label,
    // pushed left by the trailing stretch.
    if (!source) {
        auto *via = new QHBoxLayout;
        m_translatedViaImage = new QLabel(box);
        m_translatedViaField = new QLabel(box);
        via->addWidget(m_translatedViaImage);
        via->addWidget(m_translatedViaField);
        via->addStretch(1);
        boxLayout->addLayout(via);
    }
    return container;
}

void QVMGeneralViewController::viewDidLoad() {
    QVMInterfaceHooks &hooks = QVMInterfaceHooks::shared();
    QVMInterfaceHooks::call(hooks.setServicesMenuDelegate, "setServicesMenuDelegate", this);
    QVMInterfaceHooks::call(hooks.lozyMenuBarItem, "lozyMenuBarItem", this);
    // lozyTextView creates the highlighters that viewDidLayout later gives a background, and
    // lozyNotificationCenter installs this controller as event filter on both text views.
    lozyTextView();
    lozyNotificationCenter();
    lozyAvailability();
    lozyBind();
    lazyDirection();
    lazyPartOfSpeech();
    // The filter lets eventFilter tint each pop-up's picture when its palette changes.
    for (QComboBox *popUp : {m_partOfSpeechFrom, m_partOfSpeechTo})
        popUp->installEventFilter(this);
    // What the clipboard holds now, not only after its next change. Asking waits for the X
    // server's answer: at launch, once the window is on the screen.
    QVMFirstFrame::whenDrawn([self = QPointer<QVMGeneralViewController>(this)] {
        // The controller may be gone before the first frame is drawn; the guarded pointer is null
        // then.
        if (self)
            self->updatePasteButton();
    });
    showSpinner(false);
    // 1 marks the source panel; the text views set 1 or 2 as they take the focus.
    m_saveDirection = 1;
    // Bookmarks are synchronised only when an authentication token is present.
    if (!QVAuthService::authToken().isEmpty())
        syncronizeBookmarks();
    QVSettingsService::setTranslationMode(0);
    m_fromText->setFocus();
    observeThemeColor();
    // The panels get their colours now, without waiting for a theme change.
    viewDidLayout();

    connect(m_pasteButton, &QToolButton::clicked, this, &QVMGeneralViewController::opPasteToOriginal);
    connect(m_clearButton, &QToolButton::clicked, this, &QVMGeneralViewController::onClear);
    connect(m_toPasteboardButton, &QToolButton::clicked, this,
            &QVMGeneralViewController::onCopyFromTranslated);
    connect(m_fromSpeakerButton, &QToolButton::clicked, this,
            &QVMGeneralViewController::onSpeechSynthesisFrom);
    connect(m_toSpeakerButton, &QToolButton::clicked, this, &QVMGeneralViewController::onSpeechSynthesisTo);
    connect(m_micButton, &QToolButton::clicked, this, &QVMGeneralViewController::onMicrophone);
    connect(m_favoriteButton, &QToolButton::clicked, this, [this] {
        // The favourite's state is the record's, which the favourites part sets.
        m_favoriteButton->setChecked(!m_favoriteButton->isChecked());
        QVMInterfaceHooks::call(QVMInterfaceHooks::shared().onFavorite, "onFavorite", this);
    });
    connect(m_shareButton, &QToolButton::clicked, this, [this] {
        QVMInterfaceHooks::call(QVMInterfaceHooks::shared().onShare, "onShare", this,
                                static_cast<QAbstractButton *>(m_shareButton));
    });
    // The hook is captured as a pointer to the member, not as its value, so each click reads the
    // function as it is then, and a hook set after viewDidLoad still runs.
    const auto hookButton = [this](QToolButton *button, std::function<void(QVMGeneralViewController *)> *hook,
                                   const char *name) {
        connect(button, &QToolButton::clicked, this,
                [this, hook, name] { QVMInterfaceHooks::call(*hook, name, this); });
    };
    QVMInterfaceHooks &hooksForButtons = QVMInterfaceHooks::shared();
    hookButton(m_photoButton, &hooksForButtons.onOpenPhoto, "onOpenPhoto");
    hookButton(m_webPageButton, &hooksForButtons.onOpenTranslateWebPages, "onOpenTranslateWebPages");
    hookButton(m_fileButton, &hooksForButtons.onOpenFile, "onOpenFile");
    connect(m_partOfSpeechFrom, qOverload<int>(&QComboBox::activated), this,
            &QVMGeneralViewController::onPartOfSpeechFrom);
    connect(m_partOfSpeechTo, qOverload<int>(&QComboBox::activated), this,
            &QVMGeneralViewController::onPartOfSpeechTo);
    // Dictation exists only where a provider offers it.
    m_fromBar->setButtonShown(m_micButton, bool(QVMInterfaceHooks::shared().dictationProvider));
    // The optional panel set-up runs last, once every connection above is made.
    if (QVMInterfaceHooks::shared().setUpPanels)
        QVMInterfaceHooks::shared().setUpPanels(this);
}

// Buttons whose window or service comes with another part of the program.
void QVMGeneralViewController::lozyAvailability() {
    // Each predicate reads the hook through its pointer to member at every call, so a button's
    // availability follows hooks that are set or cleared later.
    const auto hooked = [](std::function<void(QVMGeneralViewController *)> QVMInterfaceHooks::*hook) {
        return [hook] { return bool(QVMInterfaceHooks::shared().*hook); };
    };
    m_availability->add(m_photoButton, hooked(&QVMInterfaceHooks::onOpenPhoto));
    m_availability->add(m_webPageButton, hooked(&QVMInterfaceHooks::onOpenTranslateWebPages));
    m_availability->add(m_fileButton, hooked(&QVMInterfaceHooks::onOpenFile));
    m_availability->add(m_favoriteButton, hooked(&QVMInterfaceHooks::onFavorite));
    m_availability->add(m_shareButton, [] { return bool(QVMInterfaceHooks::shared().onShare); });
}

void QVMGeneralViewController::viewWillAppear() {
    m_pbTimer.start();
}

void QVMGeneralViewController::viewDidAppear() {
    const QVTranslateSettings &record = settings();
    if (!record.wasIntroScreenShown() && record.remoteSettings().enableIntroScreen()) {
        // The flag is stored before the intro is looked for, so a missing intro is reported once
        // rather than at every appearance.
        QVSettingsService::setWasIntroScreenShown(true);
        const QString storyboard = QStringLiteral("QVMIntro");
        const QString identifier = QStringLiteral("QVMIntroVC");
        auto *intro =
            QVMInterfaceFactory::shared().hasController(storyboard, identifier)
                ? QVMInterfaceFactory::shared().instantiateController<QVMBaseVC>(storyboard, identifier, this)
                : nullptr;
        if (intro) {
            const QSize size = view()->window()->size();
            // The intro is fitted to the window's current size, leaving 32 units free at the top.
            intro->resizeToFitInSize(QSizeF(size), QMarginsF(0, 32, 0, 0));
            showModalViewController(intro);
        } else {
            QVMInterfaceHooks::notAvailable("QVMIntroVC");
        }
    }
    // Tracked on every appearance, with whether an authentication token is present.
    trackMainScreenOpen();
}

void QVMGeneralViewController::viewWillDisappear() {
    m_pbTimer.stop();
}

void QVMGeneralViewController::trackMainScreenOpen() {
    trackEvent(QStringLiteral("Open"),
               {{QStringLiteral("is_authorized"),
                 QVAuthService::authToken().isEmpty() ? QStringLiteral("no") : QStringLiteral("yes")}});
}

void QVMGeneralViewController::trackEvent(const QString &action, const QVariantMap &params) {
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategoryMainScreen), action,
                                                        params);
}

// The panels keep what they show: only their colours are made again.
void QVMGeneralViewController::didChangeColorTheme(bool dark) {
    // The dark flag is unused; viewDidLayout asks QVMStyleService again.
    Q_UNUSED(dark)
    viewDidLayout();
    updateTranslateViewFrom();
    updateTranslateViewToWithUseTrans(m_isToTextViewWithTrans);
}

// Documents and web pages are translated online: their buttons follow the connection.
void QVMGeneralViewController::reachabilityDidChange(int status) {
    // The status itself is unused; both buttons are recomputed.
    Q_UNUSED(status)
    updateFileButton();
    updateWebPageButton();
}

// Panel frames and text in the colours of the appearance.
void QVMGeneralViewController::viewDidLayout() {
    const bool dark = QVMStyleService::isDarkMode();
    // Dark mode uses the panel colour, light mode plain white; the frames take it as Window and
    // the text views as Base, so frame and text share one background.
    const QColor background = dark ? QVMColor::panelBackgroundDarkColor() : QColor(Qt::white);
    for (QWidget *box : {static_cast<QWidget *>(m_fromBox), static_cast<QWidget *>(m_toBox)}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, background);
        box->setPalette(palette);
    }
    for (PaddingTextView *text : {m_fromText, m_toText}) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::Base, background);
        text->setPalette(palette);
        setPanelTextColor(text);
    }
    // The highlighters get the same background; either may still be null.
    for (QVMPartOfSpeechHighlighter *highlighter : {m_fromHighlighter, m_toHighlighter})
        if (highlighter)
            highlighter->setBackground(background);
}

QColor QVMGeneralViewController::themeTextColor() const {
    return QVMStyleService::isDarkMode() ? QColor(Qt::white) : QColor(Qt::black);
}

void QVMGeneralViewController::setPanelTextColor(PaddingTextView *view) {
    QPalette palette = view->palette();
    const QColor colour = themeTextColor();
    // The text colour is set in all three colour groups, so an inactive window or a disabled view
    // keeps it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, colour);
    view->setPalette(palette);
}

// The record alone is observed: watching the whole history would keep a list of every
// record's id in memory.
void QVMGeneralViewController::setTranslateObject(const QVTranslationRealm &record) {
    m_translateObject = record;
    // The old observation ends before the new record is checked, so a null, unmanaged or invalid
    // record leaves nothing observed; only a deletion of the observed record acts, by clearing the
    // panels.
    m_shownRecordToken.invalidate();
    if (record.isNull() || !record.isManaged() || !record.isValid())
        return;
    QPointer<QVMGeneralViewController> self(this);
    m_shownRecordToken = record.observe(
        [self](const platform::ObjectChange &change) {
            if (self && change.deleted)
                self->clear();
        },
        {QStringLiteral("originalText")});
}

void QVMGeneralViewController::lozyNotificationCenter() {
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    QPointer<QVMGeneralViewController> self(this);
    // Each observer ignores a notification whose kObjectKey value cannot convert to
    // platform::Object; the tokens collected here are removed in the destructor.
    m_observers << center.addObserver(
        QString::fromLatin1(kActionHistoryNotification), [self](const QVariantMap &info) {
            const auto object = info.value(QString::fromLatin1(kObjectKey));
            if (self && object.canConvert<platform::Object>())
                self->showHistoryAskingToSave(QVTranslationRealm(object.value<platform::Object>()));
        });
    m_observers << center.addObserver(
        QString::fromLatin1(kActionHistoryBookmarkNotification), [self](const QVariantMap &info) {
            const auto object = info.value(QString::fromLatin1(kObjectKey));
            if (self && object.canConvert<platform::Object>())
                self->bookmarkStatusChanged(QVTranslationRealm(object.value<platform::Object>()));
        });
    m_observers << center.addObserver(
        QString::fromLatin1(PaddingTextView::kPasteNotification), [self](const QVariantMap &info) {
            // The paste notification names the pasting view as a QObject under PaddingTextView's
            // own key.
            if (self)
                self->textPasteHandler(
                    info.value(QString::fromLatin1(PaddingTextView::kObjectKey)).value<QObject *>());
        });
    // Typing attributes: a font or alignment change of either panel is kept for the next launch.
    for (PaddingTextView *text : {m_fromText, m_toText}) {
        // Both this signal and a FontChange seen by eventFilter lead to typingAttributesDidChange.
        connect(text, &QTextEdit::currentCharFormatChanged, this,
                [this, text] { typingAttributesDidChange(text); });
        text->installEventFilter(this);
    }
}

void QVMGeneralViewController::lozyTextView() {
    for (PaddingTextView *text : {m_fromText, m_toText}) {
        connect(text, &QTextEdit::textChanged, this, [this, text] { textDidChange(text); });
        connect(text, &QTextEdit::selectionChanged, this, [this, text] { selectionDidChange(text); });
        connect(text, &QTextEdit::cursorPositionChanged, this, [this, text] { cursorDidMove(text); });
        connect(text, &PaddingTextView::textViewDidBecomeFirstResponder, this, [this](PaddingTextView *view) {
            // Focus decides the saving direction, 1 for source and 2 for result; focusing the
            // result panel also redraws it without the alternative-translation view.
            m_saveDirection = view == m_fromText ? 1 : 2;
            if (view == m_toText)
                updateTranslateViewToWithUseTrans(false);
        });
        connect(text, &PaddingTextView::textViewWasDraggedFile, this,
                [this, text](const QString &path) { textViewWasDraggedFile(path, text); });
    }
    m_fromHighlighter = new QVMPartOfSpeechHighlighter(m_fromText->document());
    m_toHighlighter = new QVMPartOfSpeechHighlighter(m_toText->document());
    // The source panel keeps its stored alignment even when the font is gone; the result panel does not.
    QVMPanelFonts::restore(m_fromText, fontKeys(true), true);
    QVMPanelFonts::restore(m_toText, fontKeys(false), false);
    for (QLabel *label : {m_translatedViaField, m_translatedViaImage}) {
        // Half opacity, with the effect parented to its label.
        auto *opacity = new QGraphicsOpacityEffect(label);
        opacity->setOpacity(0.5);
        label->setGraphicsEffect(opacity);
    }
}

// Buttons that follow the languages' capabilities, one observation per group of key paths.
void QVMGeneralViewController::lozyBind() {
    const QVTranslateSettings record = settings();
    QPointer<QVMGeneralViewController> self(this);
    // The outer lambda captures by reference and is used only within lozyBind; the stored callback
    // copies the guard pointer and the reaction. For a null or unmanaged record nothing is
    // observed, yet the updates below still run once.
    const auto observe = [&](const QStringList &keyPaths, std::function<void()> react) {
        if (record.isNull() || !record.isManaged())
            return;
        m_settingsTokens.push_back(record.observe(
            [self, react](const platform::ObjectChange &change) {
                if (self && !change.deleted)
                    react();
            },
            keyPaths));
    };
    const auto updatePhotoButton = [this] {
        const QVTranslateSettings current = settings();
        // Photos are wanted only for a valid settings record whose source language offers image
        // recognition; otherwise the button shows the given reason.
        m_availability->setWanted(
            m_photoButton, current.isValid() && current.languageFrom().languageModes().imageRecognition(),
            QVLocalizedString(QStringLiteral("_loc_reason_no_pictures")));
    };
    observe({QStringLiteral("languageFrom.languageModes.imageRecognition")}, updatePhotoButton);
    observe({QStringLiteral("languageFrom.languageModes.translateWebSite"),
             QStringLiteral("languageTo.languageModes.translateWebSite")},
            [this] { updateWebPageButton(); });
    observe({QStringLiteral("languageFrom.languageModes.translateDocument"),
             QStringLiteral("languageTo.languageModes.translateDocument")},
            [this] { updateFileButton(); });
    observe({QStringLiteral("languageFrom"), QStringLiteral("languageTo")},
            [this] { updatePartsOfSpeechButtonsState(); });
    // Observations report only later changes, so each button is set once here.
    updatePhotoButton();
    updateWebPageButton();
    updateFileButton();
    const QString noTranslation = QVLocalizedString(QStringLiteral("_loc_reason_no_translation"));
    // Share, copy, favourite, both speakers and clear start not wanted, each with a reason shown,
    // until there is text for them.
    for (QToolButton *button : {m_shareButton, m_toPasteboardButton, m_favoriteButton})
        m_availability->setWanted(button, false, noTranslation);
    for (QToolButton *button : {m_toSpeakerButton, m_fromSpeakerButton})
        m_availability->setWanted(button, false,
                                  QVLocalizedString(QStringLiteral("_loc_reason_no_text_to_speak")));
    m_availability->setWanted(m_clearButton, false,
                              QVLocalizedString(QStringLiteral("_loc_reason_panels_empty")));
}

// One tick of the clipboard poll: one comparison unless the clipboard changed.
void QVMGeneralViewController::checkPasteBoard() {
    // An unchanged counter means no clipboard change since the last read.
    if (m_clipboardChanges == m_pbChangeCount)
        return;
    m_pbChangeCount = m_clipboardChanges;
    updatePasteButton();
}

void QVMGeneralViewController::updatePasteButton() {
    const QMimeData *mime = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    // Text counts as plain text, RTF under either MIME name, or HTML.
    const bool text = mime && (mime->hasText() || mime->hasFormat(QStringLiteral("text/rtf")) ||
                               mime->hasFormat(QStringLiteral("application/rtf")) || mime->hasHtml());
    QVMControlAvailability::setEnabled(m_pasteButton, text,
                                       QVLocalizedString(QStringLiteral("_loc_reason_clipboard_empty")));
}

bool QVMGeneralViewController::eventFilter(QObject *watched, QEvent *event) {
    // A pop-up hears of a new palette once it holds it: the picture is tinted then.
    if (event->type() == QEvent::PaletteChange && m_partOfSpeechFrom &&
        (watched == m_partOfSpeechFrom || watched == m_partOfSpeechTo))
        tintPartOfSpeechImage(static_cast<QComboBox *>(watched));
    // Cast only for the events handled: a panel being destroyed still sends events, and by then it is
    // no longer a PaddingTextView.
    const bool handled = event->type() == QEvent::KeyPress || event->type() == QEvent::FontChange;
    // The cast happens only after the event type is checked, as the existing comment requires.
    if (handled && (watched == m_fromText || watched == m_toText)) {
        auto *view = static_cast<PaddingTextView *>(watched);
        // A key that handleKeyCommand takes is consumed; every other event goes on to the base
        // class.
        if (event->type() == QEvent::KeyPress && handleKeyCommand(view, static_cast<QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::FontChange)
            typingAttributesDidChange(view);
    }
    return QVMBaseVC::eventFilter(watched, event);
}

void QVMGeneralViewController::segmentZoom(int segment) {
    QVMInterfaceHooks::call(QVMInterfaceHooks::shared().segmentZoom, "segmentZoom", this, segment);
}

void QVMGeneralViewController::showAgent() {
    QVMInterfaceHooks::call(QVMInterfaceHooks::shared().showAgent, "showAgent", this);
}

void QVMGeneralViewController::activateGeneralWindows() {
    // Without a loaded view there is no window to bring forward.
    if (!isViewLoaded())
        return;
    QWidget *window = view()->window();
    // A minimised window is restored, any other is shown; either way it is then raised and
    // activated.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void QVMGeneralViewController::onClear() {
    // The event is tracked before the panels are emptied.
    trackEvent(QStringLiteral("Clear Cell (Translate from)"));
    clear();
}
