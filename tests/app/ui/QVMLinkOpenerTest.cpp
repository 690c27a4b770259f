// The one door to the desktop's browser and mail program: what goes through, what is said
// instead, and how much of a long text an alert shows.
#include "UiTestSupport.h"

#include "core/localization/QVLocalizedString.h"
#include "support/EventLoop.h"
#include "ui/foundation/QVMLinkOpener.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace uitest;

namespace {

// Localized text for a key, so the checks hold whatever language the tests run in.
QString loc(const char *key) {
    return QVLocalizedString(QString::fromLatin1(key));
}

// Each test sees what would have gone to the desktop. The opener is replaced by one that records
// the URL and answers `opens`, and TearDown hands back an empty function.
class LinkOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QVMLinkOpener::setOpener([this](const QUrl &url) {
            asked << url;
            return opens;
        });
        // A cleared clipboard lets the copy test see only what the alert put there.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { QVMLinkOpener::setOpener({}); }

    QList<QUrl> asked;
    bool opens = true;
    ScopedAlerts alerts;
};

} // namespace

TEST_F(LinkOpenerTest, OnlyWebAndMailAddressesReachTheDesktopAndAnyOtherIsSaid) {
    // Only http or https with a host, and mailto, are opened. An https address without a host is
    // refused, as are ftp, file, data and the other schemes.
    const struct Case {
        const char *address;
        QVMLinkOpener::Outcome outcome;
    } cases[] = {
        {"file:///etc/passwd", QVMLinkOpener::Outcome::Refused},
        {"javascript:alert(1)", QVMLinkOpener::Outcome::Refused},
        {"x-terminal-emulator://run?cmd=rm", QVMLinkOpener::Outcome::Refused},
        {"smb://server/share", QVMLinkOpener::Outcome::Refused},
        {"ftp://example.org/file", QVMLinkOpener::Outcome::Refused},
        {"data:text/html,<b>x</b>", QVMLinkOpener::Outcome::Refused},
        {"https:no-host", QVMLinkOpener::Outcome::Refused},
        {"https://example.org/privacy", QVMLinkOpener::Outcome::Opened},
        {"HTTP://Example.org/", QVMLinkOpener::Outcome::Opened},
        {"mailto:help@example.org", QVMLinkOpener::Outcome::Opened},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url = QUrl::fromEncoded(QByteArray(c.address));
        asked.clear();
        alerts->shown.clear();
        // Quietly: the same check, and nothing shown.
        EXPECT_EQ(QVMLinkOpener::openQuietly(url), c.outcome);
        EXPECT_TRUE(alerts->shown.isEmpty());
        const bool refused = c.outcome == QVMLinkOpener::Outcome::Refused;
        // A refused address never reaches the opener; an allowed one reaches it exactly once.
        EXPECT_EQ(asked.size(), refused ? 0 : 1);
        // From a click: a refusal is said, with the address, and nothing is offered to open it.
        asked.clear();
        // open reports true only when the address was opened.
        EXPECT_EQ(QVMLinkOpener::open(url), !refused);
        EXPECT_EQ(asked.size(), refused ? 0 : 1);
        ASSERT_EQ(alerts->shown.size(), refused ? 1 : 0);
        if (refused) {
            EXPECT_EQ(alerts->shown.first().title, loc("_loc_link_refused_title"));
            EXPECT_TRUE(alerts->shown.first().message.startsWith(loc("_loc_link_refused")));
            // The message ends with the refused address itself, after the localized reason.
            EXPECT_TRUE(alerts->shown.first().message.endsWith(url.toString()));
            EXPECT_EQ(alerts->shown.first().buttons, QStringList{loc("_loc_close")});
        }
    }
}

TEST_F(LinkOpenerTest, NothingTakingAnAddressIsSaidOnlyWhenAClickAskedForIt) {
    // Here the opener fails for an allowed address, which gives NotOpened, not Refused.
    opens = false;
    const QUrl page(QStringLiteral("https://example.org/news"));
    EXPECT_EQ(QVMLinkOpener::openQuietly(page), QVMLinkOpener::Outcome::NotOpened);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_FALSE(QVMLinkOpener::open(page));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.first().title, loc("_loc_link_not_opened_title"));
}

TEST_F(LinkOpenerTest, AnAlertShowsAShortPreviewOfALongTextAndCopyCopiesAllOfIt) {
    opens = false;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString lines = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
    // The preview keeps at most 200 characters and four lines. The six-line text keeps "one"
    // through "four", which is 3+1+3+1+5+1+4 = 18 characters.
    const struct Case {
        const char *name;
        QString text;
        QString shownStart;  // the preview begins with it
        qsizetype shownMost; // characters of the text the preview holds at most
        bool whole;          // shown as it is
    } cases[] = {
        {"a million characters", QString(1000000, QLatin1Char('x')), QString(200, QLatin1Char('x')), 200,
         false},
        {"one unbroken line over the limit", QString(201, QLatin1Char('y')), QString(200, QLatin1Char('y')),
         200, false},
        {"more lines than shown", lines, QStringLiteral("one\ntwo\nthree\nfour"), 18, false},
        {"a character across the cut", QString(199, QLatin1Char('z')) + emoji + QStringLiteral("tail"),
         QString(199, QLatin1Char('z')), 199, false},
        {"a short text", QStringLiteral("Hallo Welt"), QStringLiteral("Hallo Welt"), 10, true},
        {"exactly the limit", QString(200, QLatin1Char('w')), QString(200, QLatin1Char('w')), 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        alerts->answers = {QVMAlertPresenter::kFirstButtonReturn}; // Copy
        // A mailto that nothing takes: open returns false, and the alert offers Copy as its first
        // button, which the answer presses.
        EXPECT_FALSE(QVMLinkOpener::open(QUrl(QStringLiteral("mailto:?body=x")), c.text));
        ASSERT_EQ(alerts->shown.size(), 1);
        // The message is the localized reason, a blank line, and then the preview.
        const QString intro = loc("_loc_link_no_mail") + QStringLiteral("\n\n");
        const QString message = alerts->shown.first().message;
        ASSERT_TRUE(message.startsWith(intro));
        const QString shown = message.mid(intro.size());
        EXPECT_TRUE(shown.startsWith(c.shownStart));
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
        } else {
            // U+2026, the ellipsis, ends the text part of a cut preview; before it stand at most
            // shownMost characters of the text.
            const qsizetype textPart = shown.indexOf(QChar(0x2026));
            ASSERT_GE(textPart, 0);
            EXPECT_LE(textPart, c.shownMost);
            // In the emoji case, 199 letters plus the two units would pass the limit of 200, so
            // the cut falls before the whole character. A preview ending in its first unit would
            // show half of it.
            EXPECT_FALSE(shown.left(textPart).endsWith(emoji.at(0))) << "half a character";
            // The count of left-out characters appears as the current locale writes it. For the
            // million-character text that is 1000000 - 200 = 999800.
            const QString more = QLocale().toString(qlonglong(c.text.size() - textPart));
            EXPECT_TRUE(shown.contains(more)) << shown.toStdString();
        }
        // The preview and the note after it add at most five line breaks to those of the intro.
        EXPECT_LE(message.count(QLatin1Char('\n')), intro.count(QLatin1Char('\n')) + 5);
        // Copy puts the whole text on the clipboard, not the preview.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
    }
}

TEST_F(LinkOpenerTest, AWebAddressIsReadFromTextOnlyWhenItIsOne) {
    const struct Case {
        const char *text;
        const char *address; // empty: none
    } cases[] = {
        {"", ""},
        {"example.org", ""},
        {"file:///etc/passwd", ""},
        {"mailto:help@example.org", ""},
        {"https://", ""},
        {"  https://example.org/a  ", "https://example.org/a"},
        {"http://example.org", "http://example.org"},
    };
    // Surrounding blanks are trimmed. A bare host, a file or mailto address, and https with
    // nothing after it all give an empty URL.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QVMLinkOpener::webAddress(QString::fromUtf8(c.text)).toString(),
                  QString::fromUtf8(c.address));
    }
}

TEST(LinkOpenerMail, TheDesktopsOpenerPrintsNothingOfAnAddressOnOurTerminal) {
    // A desktop opener that, like xdg-open finding no program, prints the address it was given.
    QTemporaryDir bin;
    // The fake opener prints the address to stderr and writes it to a .ran file beside itself,
    // which shows that it ran.
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) &&
                script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    script.write("#!/bin/sh\necho \"no method available for opening '$1'\" >&2\necho \"$1\" > \"$0.ran\"\n");
    script.close();
    const QByteArray path = qgetenv("PATH");
    // The fake is put first on PATH so it is found before any real xdg-open. PATH is restored at
    // the end.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    for (const char *address : {"mailto:?body=Geheimer%20Text", "https://example.org/Geheimer-Text"}) {
        SCOPED_TRACE(address);
        QFile::remove(script.fileName() + ".ran");
        QTemporaryFile terminal;
        ASSERT_TRUE(terminal.open());
        // For the call, stderr points at a temporary file, so anything the opener or its child
        // prints there can be read back. The saved copy restores stderr afterwards.
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(terminal.handle(), STDERR_FILENO);
        const auto outcome = QVMLinkOpener::openQuietly(QUrl::fromEncoded(address));
        // The script may finish after openQuietly returns, so stderr stays redirected until the
        // .ran file appears.
        const bool ran = qvtest::waitUntil([&] { return QFile::exists(script.fileName() + ".ran"); });
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        EXPECT_EQ(outcome, QVMLinkOpener::Outcome::Opened);
        ASSERT_TRUE(ran && terminal.seek(0)); // the file's offset is the one the opener wrote at
        // The address, and so the text inside it, must not reach the terminal.
        EXPECT_FALSE(terminal.readAll().contains("Geheimer"));
    }
    qputenv("PATH", path);
}
