/*
 * Runs the account pane, which has three faces in one widget tree: sign in, create account, and
 * signed in. The face is kept in m_face, and applyFace shows or hides the field rows and button
 * boxes for it. updateUI picks the face from whether an auth token exists. Sign-in, sign-up,
 * logout, profile and newsletter requests go through the request managers, with a QPointer guard
 * in their callbacks. setBusy's counter disables every button and shows the spinner while any
 * request is pending. Notification observers registered in viewDidLoad are removed in the
 * destructor. The error and link colours are recomputed whenever the view's palette changes.
 */
#include "QVMAuthPreviewViewController.h"

#include "QVMErrorLocalization.h"

#include "core/DevLogger.h"
#include "core/localization/DJLocalizationSystem.h"
#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVAuthService.h"
#include "core/settings/QVSettingsService.h"
#include "services/QVAuthRequestManager.h"
#include "services/languages/QVLanguageService.h"
#include "services/network/QVRequestManager.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/style/QVMColor.h"

#include "platform/BackendConfig.h"
#include "platform/Format.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString loc(const char *key) {
    return QVLocalizedString(QString::fromLatin1(key));
}

// A link-style button is flat and shows the pointing-hand cursor. The others are ordinary push
// buttons.
QPushButton *makeButton(QWidget *parent, const char *key, bool link = false) {
    auto *button = new QPushButton(loc(key), parent);
    button->setAccessibleName(button->text());
    button->setToolTip(button->text());
    button->setFocusPolicy(Qt::StrongFocus);
    if (link) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    return button;
}

// The address comes from the server: the link is offered only for a web address.
void offerAllDevices(QPushButton *button) {
    const QString address = QVSettingsService::defaultSettings().remoteSettings().moreAppsURL();
    // When the address is not a web address, the button is disabled and the reason is attached
    // through QVMControlAvailability.
    QVMControlAvailability::setEnabled(button, !QVMLinkOpener::webAddress(address).isEmpty(),
                                       loc("_loc_reason_more_apps_no_address"));
}

QLineEdit *makeField(QWidget *parent, const char *key) {
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(loc(key));
    field->setAccessibleName(field->placeholderText());
    field->setToolTip(field->placeholderText());
    field->setMinimumWidth(260);
    return field;
}

// Starts hidden. isDataValid shows it with a message and hides it again once the field passes.
QLabel *makeErrorLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Reparents the field and its error label into one row, error under field, so hiding the row hides
// both.
QWidget *fieldRow(QWidget *parent, QLineEdit *field, QLabel *error) {
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    field->setParent(row);
    error->setParent(row);
    layout->addWidget(field);
    layout->addWidget(error);
    return row;
}

} // namespace

QVMAuthPreviewViewController::QVMAuthPreviewViewController(QObject *parent) : QVMBaseVC(parent) {}

// Each token was added in viewDidLoad. Removing them stops callbacks into a destroyed controller.
QVMAuthPreviewViewController::~QVMAuthPreviewViewController() {
    for (platform::NotificationCenter::Token token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void QVMAuthPreviewViewController::track(const QString &action, const QVariantMap &params) {
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategory), action, params);
}

QWidget *QVMAuthPreviewViewController::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(48, 16, 48, 16);
    layout->setSpacing(10);

    m_usernameLabel = new QLabel(view);
    m_usernameLabel->setAlignment(Qt::AlignCenter);
    QFont heading = m_usernameLabel->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    heading.setBold(true);
    m_usernameLabel->setFont(heading);
    layout->addWidget(m_usernameLabel);

    m_usernameField = makeField(view, "_loc_settings_username");
    m_emailField = makeField(view, "_loc_settings_email");
    m_passwordField = makeField(view, "_loc_settings_password");
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_usernameError = makeErrorLabel(view);
    m_emailError = makeErrorLabel(view);
    m_passwordError = makeErrorLabel(view);
    m_usernameView = fieldRow(view, m_usernameField, m_usernameError);
    m_emailView = fieldRow(view, m_emailField, m_emailError);
    m_passwordView = fieldRow(view, m_passwordField, m_passwordError);
    layout->addWidget(m_usernameView);
    layout->addWidget(m_emailView);
    layout->addWidget(m_passwordView);

    m_signInBox = new QWidget(view);
    auto *signInRow = new QHBoxLayout(m_signInBox);
    signInRow->setContentsMargins(0, 8, 0, 0);
    m_signInButton = makeButton(m_signInBox, "_loc_settings_sign_in");
    m_signInButton->setDefault(true);
    m_createAccountButton = makeButton(m_signInBox, "_loc_settings_create_account", true);
    signInRow->addWidget(m_signInButton);
    signInRow->addWidget(m_createAccountButton);
    layout->addWidget(m_signInBox);

    m_signUpBox = new QWidget(view);
    auto *signUpRow = new QHBoxLayout(m_signUpBox);
    signUpRow->setContentsMargins(0, 8, 0, 0);
    m_signUpButton = makeButton(m_signUpBox, "_loc_settings_create_account");
    m_haveAccountButton = makeButton(m_signUpBox, "_loc_settings_have_account", true);
    signUpRow->addWidget(m_signUpButton);
    signUpRow->addWidget(m_haveAccountButton);
    layout->addWidget(m_signUpBox);

    m_recoverButton = makeButton(view, "_loc_settings_forgot_password", true);
    layout->addWidget(m_recoverButton, 0, Qt::AlignHCenter);

    m_devicesView = new QWidget(view);
    auto *devices = new QVBoxLayout(m_devicesView);
    devices->setContentsMargins(0, 0, 0, 0);
    // The box takes no value here. applyFace sets it from the profile when the signed-in face is
    // shown.
    m_newsCheckBox = new QCheckBox(loc("_loc_settings_news"), m_devicesView);
    m_newsCheckBox->setAccessibleName(m_newsCheckBox->text());
    m_newsCheckBox->setToolTip(m_newsCheckBox->text());
    m_allDevicesButton = makeButton(m_devicesView, "_loc_settings_all_devices", true);
    offerAllDevices(m_allDevicesButton);
    m_logoutButton = makeButton(m_devicesView, "_loc_settings_sign_out");
    devices->addWidget(m_newsCheckBox, 0, Qt::AlignHCenter);
    devices->addWidget(m_allDevicesButton, 0, Qt::AlignHCenter);
    devices->addWidget(m_logoutButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_devicesView);

    m_termsLabel = new QLabel(view);
    m_termsLabel->setAlignment(Qt::AlignCenter);
    m_termsLabel->setWordWrap(true);
    m_termsLabel->setTextFormat(Qt::RichText);
    // Links are not opened by the label itself. termsLinkActivated reports them first and opens
    // only web addresses.
    m_termsLabel->setOpenExternalLinks(false);
    m_termsLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_termsLabel->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_termsLabel);
    layout->addStretch(1);

    connect(m_signInButton, &QPushButton::clicked, this, &QVMAuthPreviewViewController::onSignIn);
    connect(m_signUpButton, &QPushButton::clicked, this, &QVMAuthPreviewViewController::onSignUp);
    connect(m_createAccountButton, &QPushButton::clicked, this,
            &QVMAuthPreviewViewController::switchToSignUp);
    connect(m_haveAccountButton, &QPushButton::clicked, this, &QVMAuthPreviewViewController::switchToSignIn);
    connect(m_logoutButton, &QPushButton::clicked, this, &QVMAuthPreviewViewController::onLogout);
    connect(m_recoverButton, &QPushButton::clicked, this, &QVMAuthPreviewViewController::onRestore);
    connect(m_allDevicesButton, &QPushButton::clicked, this,
            &QVMAuthPreviewViewController::allDevicesLinkClicked);
    connect(m_newsCheckBox, &QCheckBox::clicked, this, &QVMAuthPreviewViewController::onNewsToggled);
    connect(m_termsLabel, &QLabel::linkActivated, this, &QVMAuthPreviewViewController::termsLinkActivated);
    // Enter in any field submits the current face: the sign-up form on the sign-up face, otherwise
    // sign in.
    for (QLineEdit *field : {m_usernameField, m_emailField, m_passwordField})
        connect(field, &QLineEdit::returnPressed, this,
                [this] { m_face == Face::SignUp ? onSignUp() : onSignIn(); });
    return view;
}

void QVMAuthPreviewViewController::viewDidLoad() {
    // The face is chosen from the stored token before the profile request, so the pane is usable
    // before the server answers.
    updateUI();
    QPointer<QVMAuthPreviewViewController> self(this);
    // A change of user refetches the profile, which, when one exists, ends in updateUI choosing
    // the face again.
    m_observers.append(platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(QVAuthRequestManager::kUserDidChangedNotification), [self](const QVariantMap &) {
            if (self)
                self->getUserProfile();
        }));
    getUserProfile();
    configureShadow(m_signInButton);
    configureShadow(m_signUpButton);
    paintForPalette();
    // The view's own palette changes reach eventFilter, which repaints the error and link colours.
    view()->installEventFilter(this);
    observeThemeColor();
    m_observers.append(platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRegistrationOfferAction), [self](const QVariantMap &) {
            if (self)
                self->showSignUpUI();
        }));
}

// The scheme's signal may come before the palette follows it: the colours are
// taken again once the palette has changed.
void QVMAuthPreviewViewController::didChangeColorTheme(bool) {
    paintForPalette();
}

// The messages in the brand pink, shaded until they read at 4.5:1 on the window.
void QVMAuthPreviewViewController::paintForPalette() {
    // The terms label is rebuilt too, because its link colour is baked into its HTML.
    configureAcceptTermsLabel();
    const QColor window = view()->palette().color(QPalette::Window);
    const QColor ink = QVMColor::readableOn(QVMColor::customPinkColor(), window);
    for (QLabel *error : {m_usernameError, m_emailError, m_passwordError}) {
        QPalette colours = error->palette();
        // Setting all three colour groups keeps the error colour the same when the window is
        // inactive or disabled.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, QPalette::WindowText, ink);
        error->setPalette(colours);
    }
}

bool QVMAuthPreviewViewController::eventFilter(QObject *watched, QEvent *event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::PaletteChange)
        paintForPalette();
    // Only watches: the event always goes on to the base filter.
    return QVMBaseVC::eventFilter(watched, event);
}

void QVMAuthPreviewViewController::configureShadow(QWidget *view) {
    auto *shadow = new QGraphicsDropShadowEffect(view);
    QColor colour = QVMColor::colorWithHexColorString(QStringLiteral("52ED486A"));
    // The alpha set here replaces whatever alpha the hex string gave.
    colour.setAlphaF(0.2f);
    shadow->setColor(colour);
    shadow->setBlurRadius(10.0);
    shadow->setOffset(0, 10);
    view->setGraphicsEffect(shadow);
}

QString QVMAuthPreviewViewController::acceptTermsText(const QString &termsUrl, const QString &privacyUrl,
                                                      const QColor &linkColour) {
    const QString terms = loc("_loc_about_terms_and_conditions");
    const QString privacy = loc("_loc_about_privacy_policy");
    // The sentence is HTML-escaped before links go in, so titles are searched for in their escaped
    // form.
    QString line =
        platform::format(loc("_loc_auth_accepting_terms_and_policy"), terms, privacy).toHtmlEscaped();
    // The first occurrence of each title; the later one first, so positions stay valid.
    struct Link {
        QString title, url;
        qsizetype at;
    };
    QList<Link> links;
    for (const auto &[title, url] : {std::pair{terms, termsUrl}, std::pair{privacy, privacyUrl}}) {
        const QString escaped = title.toHtmlEscaped();
        const qsizetype at = line.indexOf(escaped);
        // A title gets a link only when it appears in the sentence and its address is a web
        // address. Otherwise it stays plain text.
        if (at >= 0 && !QVMLinkOpener::webAddress(url).isEmpty())
            links.append({escaped, url, at});
    }
    // Example: with the terms title at 9 and the privacy title at 23, privacy is replaced first,
    // so offset 9 still points at the terms title.
    std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.at > b.at; });
    for (const Link &link : std::as_const(links))
        line.replace(link.at, link.title.size(),
                     QStringLiteral("<a href=\"%1\" style=\"color:%2;\">%3</a>")
                         .arg(link.url.toHtmlEscaped(), linkColour.name(), link.title));
    return line;
}

void QVMAuthPreviewViewController::configureAcceptTermsLabel() {
    const QVRemoteSettings remote = QVSettingsService::defaultSettings().remoteSettings();
    m_termsLabel->setText(acceptTermsText(
        remote.termsUrl(), remote.privacyUrl(),
        QVMColor::readableOn(QVMColor::customPinkColor(), view()->palette().color(QPalette::Window))));
    // The accessible name and tooltip are the plain text of the sentence, without its markup.
    m_termsLabel->setAccessibleName(QTextDocumentFragment::fromHtml(m_termsLabel->text()).toPlainText());
    m_termsLabel->setToolTip(m_termsLabel->accessibleName());
}

void QVMAuthPreviewViewController::termsLinkActivated(const QString &link) {
    const QVRemoteSettings remote = QVSettingsService::defaultSettings().remoteSettings();
    // The event is chosen by comparing the link with the remote terms and privacy addresses, each
    // only if it is a web address. Links matching neither are not reported.
    if (!QVMLinkOpener::webAddress(remote.termsUrl()).isEmpty() && link == remote.termsUrl())
        track(faceAction("Account - Creating account - Click Terms and Conditions",
                         "Account - Quorvalde account - Click Terms and Conditions"));
    else if (!QVMLinkOpener::webAddress(remote.privacyUrl()).isEmpty() && link == remote.privacyUrl())
        track(faceAction("Account - Creating account - Click Private Policy",
                         "Account - Quorvalde account - Click Private Policy"));
    if (!QVMLinkOpener::webAddress(link).isEmpty())
        openURL(QUrl(link));
}

QString QVMAuthPreviewViewController::faceAction(const char *signUpAction, const char *signInAction) const {
    // Only the sign-in face picks the sign-in action. Sign-up and signed-in both pick the sign-up
    // one.
    return QString::fromLatin1(m_face == Face::SignIn ? signInAction : signUpAction);
}

void QVMAuthPreviewViewController::openURL(const QUrl &url) {
    if (url.isValid())
        QVMLinkOpener::open(url);
}

void QVMAuthPreviewViewController::updateUI() {
    // An empty token means no one is signed in. Any token shows the signed-in face, whatever the
    // profile holds.
    if (QVAuthService::authToken().isEmpty())
        showSignInUI();
    else
        showLogoutUI();
}

void QVMAuthPreviewViewController::showSignInUI() {
    m_face = Face::SignIn;
    applyFace();
}

void QVMAuthPreviewViewController::showSignUpUI() {
    m_face = Face::SignUp;
    applyFace();
}

void QVMAuthPreviewViewController::showLogoutUI() {
    m_face = Face::SignedIn;
    applyFace();
}

void QVMAuthPreviewViewController::applyFace() {
    // view() builds the widgets when they do not exist yet, since everything below touches them.
    if (!isViewLoaded())
        view();
    const bool signIn = m_face == Face::SignIn;
    const bool signUp = m_face == Face::SignUp;
    const bool signedIn = m_face == Face::SignedIn;
    // Sign-in shows email, password, the sign-in row, recovery and terms. Sign-up adds the name,
    // swaps in the sign-up row and drops recovery. Signed-in shows only the heading and the
    // devices area.
    m_usernameView->setVisible(signUp);
    m_emailView->setVisible(!signedIn);
    m_passwordView->setVisible(!signedIn);
    m_signInBox->setVisible(signIn);
    m_signUpBox->setVisible(signUp);
    m_recoverButton->setVisible(signIn);
    m_termsLabel->setVisible(!signedIn);
    m_devicesView->setVisible(signedIn);
    // Switching faces clears old validation messages.
    for (QLabel *error : {m_usernameError, m_emailError, m_passwordError})
        error->hide();
    if (signIn) {
        m_usernameLabel->setText(loc("_loc_quorvalde_account"));
    } else if (signUp) {
        m_usernameLabel->setText(loc("_loc_creating_account"));
    } else {
        const QString name = QVAuthService::userName();
        m_usernameLabel->setText(name.isEmpty() ? loc("_loc_settings_signUp") : name);
        const QSignalBlocker quiet(m_newsCheckBox);
        m_newsCheckBox->setChecked(QVAuthService::authProfile().isSubscribedToNews());
        // While a request is pending, setBusy owns the button's enabled state. It re-checks the
        // address itself once the count falls back to zero.
        if (m_busy == 0)
            offerAllDevices(m_allDevicesButton);
    }
    m_usernameLabel->setAccessibleName(m_usernameLabel->text());
}

bool QVMAuthPreviewViewController::isDataValid() {
    // Sets or clears the message and its visibility together, and returns the verdict.
    const auto check = [](QLabel *error, bool ok, const char *key) {
        error->setText(ok ? QString() : loc(key));
        error->setVisible(!ok);
        return ok;
    };
    bool valid = true;
    // The name counts only where it is asked for.
    if (m_face == Face::SignUp)
        valid &=
            check(m_usernameError, !m_usernameField->text().trimmed().isEmpty(), "_loc_settings_empty_name");
    // Using &= instead of && runs every check, so all failing fields show their messages at once.
    valid &=
        check(m_emailError, QVMUtils::validateEmail(m_emailField->text()), "_loc_settings_invalid_email");
    // The password length is counted untrimmed, unlike the name.
    valid &= check(m_passwordError, m_passwordField->text().size() >= kMinimumPasswordLength,
                   "_loc_settings_short_password");
    return valid;
}

void QVMAuthPreviewViewController::setBusy(bool busy) {
    // A counter, not a flag. Two overlapping requests raise it to 2, and the buttons come back
    // only when both have called setBusy(false).
    m_busy += busy ? 1 : -1;
    const bool disabled = m_busy > 0;
    const QList<QAbstractButton *> buttons{m_signInButton,      m_createAccountButton, m_signUpButton,
                                           m_haveAccountButton, m_logoutButton,        m_recoverButton,
                                           m_allDevicesButton,  m_newsCheckBox};
    for (QAbstractButton *button : buttons) {
        // The tooltip is saved only from an enabled button, so a button that was already disabled
        // keeps whatever was saved for it before.
        if (disabled && button->isEnabled())
            button->setProperty("idleToolTip", button->toolTip());
        button->setEnabled(!disabled);
        button->setToolTip(disabled ? loc("_loc_loading") : button->property("idleToolTip").toString());
    }
    // Every button was just enabled, so the all-devices button is checked again and disabled if
    // the address is not a web address.
    if (!disabled)
        offerAllDevices(m_allDevicesButton);
    if (disabled)
        showSpinner();
    else
        hideSpinner();
}

void QVMAuthPreviewViewController::showFailure(const platform::Error &error, int type, const char *operation,
                                               const char *action) {
    // The alert is shown even for a null error. The log entry needs an error, and the analytics
    // event needs an action name.
    QVMUtils::showErrorAlertWithMessage(QVMErrorLocalization::localizedDescriptionWithType(error, type));
    if (!error.isNull())
        DevLogger::logError(error, QString::fromLatin1(operation));
    if (action)
        track(QString::fromLatin1(action),
              {{QStringLiteral("error"), error.isNull() ? QString() : error.localizedDescription()}});
}

void QVMAuthPreviewViewController::onSignIn() {
    if (isBusy())
        return;
    track(QStringLiteral("Account - Quorvalde account - Click Login button"));
    login();
}

void QVMAuthPreviewViewController::login() {
    // Invalid input is reported to analytics and stops before any request, so the busy count is
    // not touched.
    if (!isDataValid()) {
        track(QStringLiteral("Account - Quorvalde account - Error Alert"));
        return;
    }
    setBusy(true);
    QPointer<QVMAuthPreviewViewController> self(this);
    QVAuthRequestManager::loginWithEmail(
        m_emailField->text(), m_passwordField->text(), DJLocalizationSystem::shared().language(),
        [self](const QVariant &) {
            if (!self)
                return;
            self->setBusy(false);
            self->updateUI();
            QVTranslateSettings::updateShowRegistrationOfferFlag();
            track(QStringLiteral("Signin"), {{QStringLiteral("type"), QStringLiteral("email")}});
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showFailure(error, QVMErrorLocalization::SignIn, "login",
                              "Account - Quorvalde account - Error Alert");
        });
}

void QVMAuthPreviewViewController::onSignUp() {
    if (isBusy())
        return;
    track(QStringLiteral("Account - Click Create account button"));
    registerUser();
}

void QVMAuthPreviewViewController::registerUser() {
    // Unlike login, a failed check here sends no analytics event.
    if (!isDataValid())
        return;
    setBusy(true);
    const QString code = DJLocalizationSystem::shared().language();
    const QVLanguageRealm language = QVLanguageService::languageForLanguageString(code);
    // Sends the language's locale identifier when the code is a known language, and the raw code
    // otherwise.
    const QString locale = language.isValid() ? language.localeIdentifier() : code;
    QPointer<QVMAuthPreviewViewController> self(this);
    QVAuthRequestManager::registerUserWithName(
        m_usernameField->text(), m_emailField->text(), m_passwordField->text(), QString(), QString(), locale,
        [self](const QVariant &) {
            if (!self)
                return;
            self->setBusy(false);
            self->updateUI();
            track(QStringLiteral("Signup"), {{QStringLiteral("type"), QStringLiteral("email")}});
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showFailure(error, QVMErrorLocalization::SignUp, "registerUser",
                              "Account - Creating account - Error Alert");
        });
}

void QVMAuthPreviewViewController::onLogout() {
    if (isBusy())
        return;
    track(QStringLiteral("Account - Quorvalde account - Click Logout button"));
    logout();
}

void QVMAuthPreviewViewController::logout() {
    // No validation here: logout needs no input.
    setBusy(true);
    QPointer<QVMAuthPreviewViewController> self(this);
    QVAuthRequestManager::logoutSuccess(
        [self] {
            if (!self)
                return;
            self->setBusy(false);
            self->updateUI();
            track(QStringLiteral("Logout"), {{QStringLiteral("type"), QStringLiteral("email")}});
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showFailure(error, QVMErrorLocalization::Other, "logout", nullptr);
        });
}

void QVMAuthPreviewViewController::getUserProfile() {
    // Fetches only when a profile is already stored, so a signed-out pane sends no request.
    if (QVAuthService::authProfile().isNull())
        return;
    setBusy(true);
    QPointer<QVMAuthPreviewViewController> self(this);
    QVAuthRequestManager::getUserSuccess(
        [self](const QVariant &) {
            if (!self)
                return;
            self->setBusy(false);
            self->updateUI();
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->setBusy(false);
            if (!error.isNull())
                DevLogger::logError(error, QStringLiteral("getUserProfile"));
        });
}

void QVMAuthPreviewViewController::onRestore() {
    track(faceAction("Account - Creating account - Restore Password",
                     "Account - Quorvalde account - Click Restore password"));
    // Builds an https address on the backend's domain with the recovery path. openURL drops it if
    // the result is invalid.
    QUrl url = platform::BackendConfig::makerDomain();
    url.setScheme(QStringLiteral("https"));
    url.setPath(QString::fromLatin1(kForgotPasswordPath));
    openURL(url);
}

void QVMAuthPreviewViewController::switchToSignIn() {
    track(QStringLiteral("Account - Quorvalde account"));
    showSignInUI();
}

void QVMAuthPreviewViewController::switchToSignUp() {
    track(QStringLiteral("Account - Quorvalde account - Click Signup"));
    showSignUpUI();
}

void QVMAuthPreviewViewController::allDevicesLinkClicked() {
    track(QStringLiteral("Account - Click Download All"));
    const QString address = QVSettingsService::defaultSettings().remoteSettings().moreAppsURL();
    // Checked again at click time, since the remote address may have changed since the button was
    // enabled.
    if (!QVMLinkOpener::webAddress(address).isEmpty())
        openURL(QUrl(address));
}

void QVMAuthPreviewViewController::onNewsToggled(bool subscribe) {
    const QString email = QVAuthService::userEmail();
    // The box shows the stored flag until the server has answered.
    {
        const QSignalBlocker quiet(m_newsCheckBox);
        // The click has already flipped the box, so it is flipped back to !subscribe, the stored
        // state. An early return below leaves it there.
        m_newsCheckBox->setChecked(!subscribe);
    }
    if (email.isEmpty() || isBusy())
        return;
    setBusy(true);
    QPointer<QVMAuthPreviewViewController> self(this);
    // Only the success path reads the flag back from the profile. On failure the box keeps its
    // earlier state.
    QVRequestManager::instance().subscribeUserWithEmail(
        email, subscribe ? 2 : 1,
        [self](const QVariant &) {
            if (!self)
                return;
            self->setBusy(false);
            const QSignalBlocker quiet(self->m_newsCheckBox);
            self->m_newsCheckBox->setChecked(QVAuthService::authProfile().isSubscribedToNews());
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showFailure(error, QVMErrorLocalization::Other, "subscribeUserWithEmail", nullptr);
        });
}
