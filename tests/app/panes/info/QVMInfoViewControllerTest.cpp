/*
 * Tests of the info pane controller, which loads the page named by the remote "appInfoURL" setting
 * into a web view and offers Try again when it cannot. A fake backend serves a small page at
 * /info; openInfo replaces the controller, shows its view and spies on loadEnded, whose first
 * argument tells success, and ended waits for a given count of those signals. The cases cover
 * unusable addresses, a closed port, a loopback page and repeated retries. The last test runs a
 * disabled one in child processes, each under a lowered resource limit that leaves the web engine
 * too little room.
 */
#include "app/panes/about/AboutTestSupport.h"

#include "WindowChecks.h"

#include "panes/info/QVMInfoViewController.h"
#include "platform/ResourceLimits.h"
#include "support/ChildProcess.h"
#include "ui/controls/QVMWebView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/resource.h>

using namespace abouttest;
using qvtest::FakeReply;

namespace {

// Served at /info in every test; the loopback test checks its title.
const QByteArray kPage = "<html><head><title>About us</title></head><body>We translate.</body></html>";

class InfoPageTest : public AboutTest {
protected:
    void SetUp() override {
        AboutTest::SetUp();
        backend.route("GET", "/info", FakeReply::bytes(kPage, "text/html"));
    }
    void TearDown() override {
        // m_info is a QPointer, so deleting it when it is null or already destroyed does nothing.
        delete m_info;
        AboutTest::TearDown();
    }
    QVMInfoViewController *openInfo() {
        // Only one controller lives at a time, and its spy is replaced with it, so counts start at
        // zero for each new controller.
        delete m_info;
        m_info = new QVMInfoViewController;
        m_ended = std::make_unique<QSignalSpy>(m_info.data(), &QVMInfoViewController::loadEnded);
        m_info->view()->resize(640, 480);
        m_info->view()->show();
        return m_info;
    }
    // The spy keeps earlier emissions, so a second load is awaited with a count of 2; the wait
    // gives up after 15 seconds.
    bool ended(int count = 1) const {
        return qvtest::waitUntil([&] { return m_ended->count() >= count; }, 15000);
    }
    bool offersTryAgain() const {
        // Try again counts as offered only while it is visible within the view and no load is
        // running.
        return m_info->tryAgainButton()->isVisibleTo(m_info->view()) && !m_info->isLoading();
    }
    QString pageAddress() const { return backend.url(QStringLiteral("/info")).toString(); }
    QPointer<QVMInfoViewController> m_info;
    std::unique_ptr<QSignalSpy> m_ended;
};

} // namespace

TEST_F(InfoPageTest, AddressThatCannotLoadSaysNoInformationUntilTryAgainFindsOne) {
    // An empty address, a non-web scheme and a script address: none may reach the web view.
    const char *addresses[] = {"", "ftp://files.example.org/info", "javascript:alert(1)"};
    for (const char *address : addresses) {
        SCOPED_TRACE(address);
        setRemote({{"appInfoURL", address}});
        openInfo();
        // Nothing loads, so there is no loadEnded to wait for; a short spin lets the pane settle.
        qvtest::spin(50);
        EXPECT_TRUE(offersTryAgain());
        EXPECT_EQ(m_info->messageLabel()->text(), QStringLiteral("No information yet"));
        EXPECT_TRUE(m_info->webView()->url().isEmpty()) << "nothing loaded";
        EXPECT_EQ(m_info->tryAgainButton()->accessibleName(), QStringLiteral("Try again"));
    }
    // The configuration arrives: Try again reads it afresh.
    setRemote({{"appInfoURL", pageAddress()}});
    // The earlier address was unusable, so Try again reads the setting afresh; the page loads and
    // the backend sees exactly one request.
    m_info->tryAgainButton()->click();
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_ended->last().at(0).toBool(), true);
    EXPECT_EQ(m_info->urlString(), pageAddress());
    EXPECT_EQ(backend.hitCount("GET", QStringLiteral("/info")), 1);
}

TEST_F(InfoPageTest, ClosedPortOffersTryAgainWhichLoadsTheSameAddressAgain) {
    // Port 9 on loopback, taken as closed, so the load fails.
    const QString closed = QStringLiteral("http://127.0.0.1:9/info");
    setRemote({{"appInfoURL", closed}});
    openInfo();
    // Loading is reported before any event loop runs.
    EXPECT_TRUE(m_info->isLoading()) << "the spinner shows at once";
    ASSERT_TRUE(ended());
    EXPECT_FALSE(m_ended->last().at(0).toBool());
    EXPECT_TRUE(offersTryAgain());
    uitest::expectEveryControlNamed(m_info->view());
    uitest::expectReadableInBothPalettes(m_info->view());

    // The address is read once per controller, so a later setting waits for a new window.
    setRemote({{"appInfoURL", pageAddress()}});
    // During the retry the spinner shows and the button hides; the retry ends with a second
    // loadEnded, fails again and keeps the closed address.
    m_info->tryAgainButton()->click();
    EXPECT_TRUE(m_info->isLoading());
    EXPECT_TRUE(m_info->tryAgainButton()->isHidden());
    ASSERT_TRUE(ended(2));
    EXPECT_TRUE(offersTryAgain());
    EXPECT_EQ(m_info->urlString(), closed);
}

TEST_F(InfoPageTest, LoopbackPageLoadsAndHidesTheSpinner) {
    setRemote({{"appInfoURL", pageAddress()}});
    openInfo();
    ASSERT_TRUE(ended());
    // The first signal argument tells whether the page loaded.
    EXPECT_TRUE(m_ended->last().at(0).toBool());
    EXPECT_FALSE(m_info->isLoading());
    EXPECT_TRUE(m_info->tryAgainButton()->isHidden());
    EXPECT_TRUE(m_info->webView()->isVisibleTo(m_info->view()));
    EXPECT_EQ(m_info->webView()->title(), QStringLiteral("About us"));
}

TEST_F(InfoPageTest, TryAgainThatEndsAsBeforeSaysItTriedAgain) {
    // An empty address fails without a load, so each round needs only a short spin.
    setRemote({{"appInfoURL", ""}});
    openInfo();
    qvtest::spin(20);
    const QString first = m_info->messageLabel()->text();
    EXPECT_FALSE(first.contains(QStringLiteral("Tried again")));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m_info->tryAgainButton()->click();
        qvtest::spin(5);
        // attempts counts the clicks, one per round; the first message stays and "Tried again at"
        // follows it.
        EXPECT_EQ(m_info->attempts(), attempt);
        EXPECT_TRUE(offersTryAgain());
        EXPECT_TRUE(m_info->messageLabel()->text().startsWith(first));
        EXPECT_TRUE(m_info->messageLabel()->text().contains(QStringLiteral("Tried again at")));
    }
}

// In a process of its own (the limit and the engine's answer stay with it): the limit named by
// QV_TEST_LIMIT leaves the web engine too little room.
TEST_F(InfoPageTest, DISABLED_OpenUnderALimit) {
    setRemote({{"appInfoURL", pageAddress()}});
    // QV_TEST_LIMIT picks the descriptor limit ("files"); any other value picks the address-space
    // limit.
    const bool files = qEnvironmentVariable("QV_TEST_LIMIT") == QLatin1String("files");
    const int resource = files ? RLIMIT_NOFILE : RLIMIT_AS;
    rlimit limit{};
    ASSERT_EQ(getrlimit(resource, &limit), 0);
    // Room for this test, far from what the engine needs.
    limit.rlim_cur = files ? platform::ResourceLimits::descriptors().used + 20
                           : platform::ResourceLimits::addressSpace().used + (rlim_t(1) << 30);
    // Only the soft limit is lowered; setrlimit refuses a soft limit above the hard one, which the
    // assert would report.
    ASSERT_EQ(setrlimit(resource, &limit), 0);
    openInfo();
    ASSERT_TRUE(ended());
    EXPECT_FALSE(m_ended->last().at(0).toBool());
    // Under the limit the controller creates no web view and offers no Try again.
    EXPECT_EQ(m_info->webView(), nullptr) << "no engine started under the limit";
    EXPECT_TRUE(m_info->tryAgainButton()->isHidden());
    // The descriptor message names the soft limit as a count; the memory one in MB, the limit
    // shifted right by 20, so 3 GiB reads 3072 MB.
    const QString expected =
        files ? QStringLiteral(
                    "Web pages cannot be shown here: this program may open only %1 files at once, too "
                    "few for the web engine.")
                    .arg(limit.rlim_cur)
              : QStringLiteral("Web pages cannot be shown here: the web engine needs more memory than this "
                               "program is allowed (%1 MB).")
                    .arg(limit.rlim_cur >> 20);
    EXPECT_EQ(m_info->messageLabel()->text(), expected);
}

TEST(InfoPageLimits, ALimitTooLowForTheWebEngineShowsCannotStartWithTheLimit) {
    for (const char *limit : {"files", "address space"}) {
        SCOPED_TRACE(limit);
        // Each limit runs in its own child, so this process never runs under a lowered limit; the
        // child gets up to 60 seconds.
        auto child = qvtest::startChildTest(QStringLiteral("InfoPageTest.DISABLED_OpenUnderALimit"),
                                            {{"QV_TEST_LIMIT", limit}});
        EXPECT_FALSE(qvtest::finishChild(*child, 60000).isEmpty());
    }
}
