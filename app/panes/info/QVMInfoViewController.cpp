/*
 * Shows a web page whose address comes from the remote settings, in a stacked widget that holds
 * the web view and a failure page with a message and a Try again button. viewDidLoad waits on the
 * shared web engine check: only once the engine is ready is the web view made and the first load
 * requested; otherwise the failure page says why and Try again stays hidden. Loads pass through
 * loadStarted and loadFinished, which drive the spinner and m_loading and emit loadEnded.
 * installInfoPane and removeInfoPane add or remove the controller under "Settings" in the
 * interface factory.
 */
#include "QVMInfoViewController.h"

#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVSettingsService.h"
#include "platform/Format.h"
#include "ui/controls/QVMSpinner.h"
#include "ui/controls/QVMWebEngineCheck.h"
#include "ui/controls/QVMWebView.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Keys are Latin-1 C strings turned into localized text.
QString loc(const char *key) {
    return QVLocalizedString(QString::fromLatin1(key));
}

// The web view is inserted at index 0 when it is made, ahead of the failure page.
enum Page { WebPage = 0 };

// The page the setting's text leads to; empty when it leads nowhere loadable.
QUrl loadableAddress(const QString &text) {
    // Parsed strictly; anything isWebAddress rejects becomes an empty QUrl, which callers read as
    // "nothing to load".
    const QUrl url(QVMUtils::pathStringWithString(text), QUrl::StrictMode);
    return QVMLinkOpener::isWebAddress(url) ? url : QUrl();
}

} // namespace

QVMInfoViewController::QVMInfoViewController(QObject *parent) : QVMBaseVC(parent) {}

QWidget *QVMInfoViewController::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(view);
    layout->addWidget(m_pages);

    // A page from the start: an engine that does not start shows it before any web view is made.
    m_failurePage = new QWidget(m_pages);
    m_pages->addWidget(m_failurePage);
    auto *failureLayout = new QVBoxLayout(m_failurePage);
    failureLayout->addStretch();
    m_messageLabel = new QLabel(m_failurePage);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    failureLayout->addWidget(m_messageLabel);
    m_tryAgainButton = new QPushButton(loc(kTryAgainKey), m_failurePage);
    // The button's text doubles as its accessible name and tooltip.
    m_tryAgainButton->setAccessibleName(m_tryAgainButton->text());
    m_tryAgainButton->setToolTip(m_tryAgainButton->text());
    m_tryAgainButton->setAutoDefault(true);
    failureLayout->addWidget(m_tryAgainButton, 0, Qt::AlignHCenter);
    failureLayout->addStretch();
    connect(m_tryAgainButton, &QPushButton::clicked, this, &QVMInfoViewController::tryAgainButtonAction);
    return view;
}

void QVMInfoViewController::viewDidLoad() {
    // Hidden until a failure page is shown; showFailureText shows it.
    m_tryAgainButton->hide();
    // The first web view of a run waits until the engine is known to start.
    if (QVMWebEngineCheck::shared().state() != QVMWebEngineCheck::State::Ready) {
        // m_loading is already true while the engine is awaited, so isLoading reports the wait as
        // loading.
        m_loading = true;
        QVMSpinner::showSpinner(view(), this);
    }
    QVMWebEngineCheck::shared().whenKnown(this, [this](bool ready) {
        m_loading = false;
        QVMSpinner::hideSpinner(view(), this);
        if (!ready) {
            const QVMWebEngineCheck &check = QVMWebEngineCheck::shared();
            const QVMWebEngineCheck::Failure failure = check.failure();
            // Resource limits carry their own message text; any other failure picks a localized
            // key, the sandbox key only for the root-with-sandbox case.
            if (failure == QVMWebEngineCheck::Failure::MemoryLimit ||
                failure == QVMWebEngineCheck::Failure::DescriptorLimit)
                showFailureText(check.limitMessage());
            else
                showFailure(failure == QVMWebEngineCheck::Failure::RootWithSandbox ? kRootWithSandboxKey
                                                                                   : kNoWebViewKey);
            // Trying again cannot start an engine that did not start.
            m_tryAgainButton->hide();
            // The engine failure still ends in loadEnded(false), the same signal a failed page
            // load gives.
            emit loadEnded(false);
            return;
        }
        // The web view exists only from here on, which is why tryAgainButtonAction checks for it.
        addWebView();
        loadRequest();
    });
}

void QVMInfoViewController::addWebView() {
    m_webView = new QVMWebView(m_pages);
    // No tooltip: it would float over the page wherever the pointer rests.
    m_webView->setAccessibleName(loc(kPageKey));
    m_pages->insertWidget(WebPage, m_webView);
    m_pages->setCurrentIndex(WebPage);
    connect(m_webView, &QWebEngineView::loadStarted, this, &QVMInfoViewController::loadStarted);
    connect(m_webView, &QWebEngineView::loadFinished, this, &QVMInfoViewController::loadFinished);
}

void QVMInfoViewController::tryAgainButtonAction() {
    // With no web view (engine not ready or never started) a click does nothing.
    if (!m_webView)
        return;
    m_tryAgainButton->hide();
    // Counting the attempt makes a repeated failure add the "tried again" line with the time.
    ++m_attempts;
    loadRequest();
}

void QVMInfoViewController::loadRequest() {
    // Read once; but an address that cannot load is read again, as the
    // configuration may have arrived since.
    if (!m_urlRead || loadableAddress(m_urlString).isEmpty()) {
        m_urlString = QVSettingsService::defaultSettings().remoteSettings().appInfoURL();
        m_urlRead = true;
    }
    const QUrl address = loadableAddress(m_urlString);
    // An empty or non-web address shows "no information"; this path shows no spinner and emits no
    // loadEnded.
    if (address.isEmpty()) {
        showFailure(kNoInformationKey);
        return;
    }
    // Called directly as well as from the view's loadStarted signal, so it can run twice for one
    // load.
    loadStarted();
    m_webView->loadAddress(address);
}

void QVMInfoViewController::loadStarted() {
    m_loading = true;
    m_tryAgainButton->hide();
    // Brings the web page back in front of a failure page left by the last attempt.
    m_pages->setCurrentIndex(WebPage);
    QVMSpinner::showSpinner(view(), this);
}

void QVMInfoViewController::loadFinished(bool ok) {
    m_loading = false;
    QVMSpinner::hideSpinner(view(), this);
    // On failure the failure page replaces the web page; loadEnded is emitted whether the load
    // succeeded or not.
    if (!ok)
        showFailure(kLoadFailedKey);
    emit loadEnded(ok);
}

void QVMInfoViewController::showFailure(const char *messageKey) {
    showFailureText(loc(messageKey));
}

void QVMInfoViewController::showFailureText(QString message) {
    // Another try that ends as the last one did says so, or the click would seem lost.
    if (m_attempts > 0)
        message += QStringLiteral("\n") +
                   platform::format(loc(kTriedAgainKey),
                                    QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    m_messageLabel->setText(message);
    // The accessible name repeats the whole text, the appended line included.
    m_messageLabel->setAccessibleName(m_messageLabel->text());
    m_pages->setCurrentWidget(m_failurePage);
    // Shown on every failure; the engine failure path hides it again straight after.
    m_tryAgainButton->show();
}

void installInfoPane() {
    // Registered by class name under "Settings"; removeInfoPane uses the same two strings.
    QVMInterfaceFactory::shared().registerController<QVMInfoViewController>(
        QStringLiteral("Settings"), QStringLiteral("QVMInfoViewController"));
}

void removeInfoPane() {
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                   QStringLiteral("QVMInfoViewController"));
}
