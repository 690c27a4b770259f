/*
 * Checks an RSS appcast for a newer version of the program. checkForUpdates fetches the feed with
 * a byte cap, a transfer timeout and an overall deadline, and tracks the one request that may run
 * at a time in m_reply. onFinished turns every failure into checkFinished(false); otherwise it
 * parses the feed and emits updateAvailable when the newest showable item beats the build's
 * version. A repeating timer calls checkForUpdates while automatic checks are on. Versions compare
 * numerically part by part, and a pre-release tag orders before its release.
 */
#include "startup/QVUpdateChecker.h"

#include "platform/BackendNetworkAccess.h"
#include "platform/WebAddress.h"

#include "core/DevLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Matched as literal prefixed names, because parseFeed turns namespace processing off.
const QString kSparkleVersion = QStringLiteral("sparkle:version");
const QString kSparkleShortVersion = QStringLiteral("sparkle:shortVersionString");

// The text is trimmed and parsed strictly; anything that is not an https web address becomes an
// empty URL, so callers test isValid.
QUrl httpsOnly(const QString &text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return platform::isWebAddress(url, platform::HttpsOnly) ? url : QUrl();
}

// A version is dotted numbers, optionally followed by a pre-release tag ("1.0-beta", "1.2b3").
struct VersionText {
    QString numbers;
    QString tag;
};

VersionText splitVersion(const QString &version) {
    // The tag starts where a number is followed by something else; text after a dot is not a tag.
    static const QRegularExpression tagged(QStringLiteral("^([\\d.]*\\d)([^\\d.].*)$"));
    const QString text = version.trimmed();
    const QRegularExpressionMatch match = tagged.match(text);
    // Text without a tag stays whole: "2.0" has an empty tag, and "beta" becomes numbers that
    // versionParts reads as 0.
    if (!match.hasMatch())
        return {text, QString()};
    return {match.captured(1), match.captured(2)};
}

// Digit runs compare by value, the rest by text: "b10" > "b9", "rc1" > "beta2".
int compareTags(const QString &a, const QString &b) {
    // Both tags are lowercased first, so "RC1" and "rc1" are equal, and a digit run against a
    // letter run compares as text.
    static const QRegularExpression runs(QStringLiteral("\\d+|\\D+"));
    QRegularExpressionMatchIterator left = runs.globalMatch(a.toLower());
    QRegularExpressionMatchIterator right = runs.globalMatch(b.toLower());
    while (left.hasNext() && right.hasNext()) {
        const QString l = left.next().captured();
        const QString r = right.next().captured();
        if (l.front().isDigit() && r.front().isDigit()) {
            // Only the first 18 digits are read, so toLongLong cannot overflow.
            const qint64 ln = l.left(18).toLongLong();
            const qint64 rn = r.left(18).toLongLong();
            if (ln != rn)
                return ln < rn ? -1 : 1;
            continue;
        }
        const int order = l.compare(r);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // When all shared runs are equal, the tag with runs left is greater: "b1x" > "b1".
    return left.hasNext() ? 1 : right.hasNext() ? -1 : 0;
}

// Each dot-separated part gives its leading digits, or 0 when it has none; "1.x.3" gives 1, 0, 3.
QList<qint64> versionParts(const QString &numbers) {
    static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
    QList<qint64> parts;
    for (const QString &part : numbers.split(QLatin1Char('.'))) {
        const QRegularExpressionMatch match = leadingDigits.match(part);
        parts.append(match.hasMatch() ? match.captured().left(18).toLongLong() : 0);
    }
    return parts;
}

// The version is shown in a notice that renders markup: only version-like text is taken.
bool showableVersion(const QString &version) {
    // Must start with a digit and be at most 64 characters of letters, digits, space and .+~_()-;
    // an empty version or one with "<" drops its item.
    static const QRegularExpression versionLike(QStringLiteral("^\\d[0-9A-Za-z .+~_()-]{0,63}$"));
    return versionLike.match(version).hasMatch();
}

// Reads one <item>; the reader stands on its start element.
QVUpdateChecker::Item readItem(QXmlStreamReader &xml) {
    QVUpdateChecker::Item item;
    QUrl link;
    QUrl enclosure;
    // Reads child elements until the item ends, and skips unknown children whole.
    while (xml.readNextStartElement()) {
        const QString name = xml.qualifiedName().toString();
        if (name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                const QString attributeName = attribute.qualifiedName().toString();
                // Within the enclosure the first attribute wins, but a sparkle:version element
                // read later overwrites it: enclosure "5" followed by an element holding "6" gives
                // 6.
                if (attributeName == kSparkleVersion && item.version.isEmpty())
                    item.version = attribute.value().toString().trimmed();
                else if (attributeName == kSparkleShortVersion && item.shortVersionString.isEmpty())
                    item.shortVersionString = attribute.value().toString().trimmed();
                else if (attributeName == QLatin1String("url"))
                    enclosure = httpsOnly(attribute.value().toString());
            }
            xml.skipCurrentElement();
        } else if (name == kSparkleVersion) {
            item.version = xml.readElementText().trimmed();
        } else if (name == kSparkleShortVersion) {
            item.shortVersionString = xml.readElementText().trimmed();
        } else if (name == QLatin1String("link")) {
            link = httpsOnly(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    // <link> wins over the enclosure URL, and either one is empty unless it is https.
    item.downloadPage = link.isValid() ? link : enclosure;
    return item;
}

} // namespace

// m_network is a child of this object and is deleted with it.
QVUpdateChecker::QVUpdateChecker(QObject *parent)
    : QObject(parent), m_network(new platform::BackendNetworkAccess(this)),
      m_currentVersion(QStringLiteral(QV_SHORT_VERSION)) {
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &QVUpdateChecker::checkForUpdates);
}

QVUpdateChecker::~QVUpdateChecker() {
    if (m_reply)
        m_reply->abort();
}

QVUpdateChecker &QVUpdateChecker::shared() {
    // Never deleted, so its timer and connections stay valid until the process exits.
    static QVUpdateChecker *checker = new QVUpdateChecker; // lives for the whole process
    return *checker;
}

// A rejected URL also clears the old feed, so later checks log and return false.
void QVUpdateChecker::setFeedURL(const QUrl &url) {
    const QUrl feed = httpsOnly(url.toString());
    if (!feed.isValid()) {
        DevLog(QString::fromLatin1(kRefusedFeedLog), url.toString());
        m_feed = QUrl();
        return;
    }
    m_feed = feed;
}

void QVUpdateChecker::setAutomaticallyChecksForUpdates(bool on) {
    m_automatic = on;
    restartTimer();
}

void QVUpdateChecker::setUpdateCheckInterval(int seconds) {
    // Zero or a negative value falls back to kDefaultIntervalSeconds.
    m_intervalSeconds = seconds > 0 ? seconds : kDefaultIntervalSeconds;
    restartTimer();
}

void QVUpdateChecker::restartTimer() {
    if (!m_automatic) {
        m_timer.stop();
        return;
    }
    // Starting a running QTimer restarts its countdown, so any change puts the next check a full
    // interval away.
    m_timer.start(std::chrono::seconds(m_intervalSeconds));
}

// Returns false only when no feed is set; true means a check is running, not that it succeeded.
bool QVUpdateChecker::checkForUpdates() {
    if (!m_feed.isValid()) {
        DevLog(QString::fromLatin1(kNoFeedLog));
        return false;
    }
    if (m_reply) // one check at a time; the running one answers for this request too
        return true;
    QNetworkRequest request(m_feed);
    // Redirects are followed only within the feed's origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    ++m_checksStarted;
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // Aborts once either the bytes received or the announced total exceed kMaxFeedBytes; the
    // property tells onFinished why.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxFeedBytes || total > kMaxFeedBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    // Bound to the reply, so it dies with the reply. It caps the whole check even when data keeps
    // trickling in within the transfer timeout.
    QTimer::singleShot(m_deadlineMs, reply, [reply] {
        reply->setProperty("tooSlow", true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    return true;
}

void QVUpdateChecker::fail(const QString &reason) {
    DevLog(QString::fromLatin1(kFailedLog), reason);
    emit checkFinished(false);
}

// The reply is freed and m_reply cleared before any early return, so every outcome allows a new
// check. Abort reasons are tested before error(), since an abort also sets an error.
void QVUpdateChecker::onFinished(QNetworkReply *reply) {
    reply->deleteLater();
    m_reply = nullptr;
    if (reply->property("tooLarge").toBool())
        return fail(QStringLiteral("feed larger than %1 bytes").arg(kMaxFeedBytes));
    if (reply->property("tooSlow").toBool())
        return fail(QStringLiteral("feed not read within %1 ms").arg(m_deadlineMs));
    if (reply->error() != QNetworkReply::NoError)
        return fail(reply->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any status other than 200 fails, including 0 when no HTTP status was received.
    if (status != 200)
        return fail(QStringLiteral("HTTP status %1").arg(status));
    const Feed feed = parseFeed(reply->readAll());
    if (!feed.valid)
        return fail(feed.error);
    // A valid feed with no showable item counts as up to date.
    if (feed.newest && compareVersions(feed.newest->displayVersion(), m_currentVersion) > 0) {
        DevLog(QString::fromLatin1(kAvailableLog), feed.newest->displayVersion());
        emit updateAvailable(feed.newest->displayVersion(), feed.newest->downloadPage);
    } else {
        DevLog(QString::fromLatin1(kUpToDateLog), m_currentVersion);
    }
    emit checkFinished(true);
}

QVUpdateChecker::Feed QVUpdateChecker::parseFeed(const QByteArray &data) {
    Feed feed;
    QXmlStreamReader xml(data);
    // The prefix is matched as written; feeds that forget to declare it still read.
    xml.setNamespaceProcessing(false);
    // An appcast needs no DTD; one could define entities that expand far beyond the body's cap.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            feed.error = QStringLiteral("feed declares a DTD");
            return feed;
        }
    }
    // The first element must be rss; an empty or non-XML body reports the reader's error when it
    // has one.
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("rss")) {
        feed.error = xml.hasError() ? xml.errorString() : QStringLiteral("not an RSS feed");
        return feed;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        // Only direct item children of a channel are read, and a later item replaces the best one
        // only when its version is strictly higher.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("item")) {
                xml.skipCurrentElement();
                continue;
            }
            const Item item = readItem(xml);
            if (!showableVersion(item.displayVersion()))
                continue;
            if (!feed.newest || compareVersions(item.displayVersion(), feed.newest->displayVersion()) > 0)
                feed.newest = item;
        }
    }
    // A parse error anywhere fails the whole feed, even after items were read.
    if (xml.hasError()) {
        feed.error = xml.errorString();
        feed.newest.reset();
        return feed;
    }
    feed.valid = true;
    return feed;
}

// Missing parts count as 0, so "1.2" equals "1.2.0", and parts compare by value, so "1.10" >
// "1.9".
int QVUpdateChecker::compareVersions(const QString &a, const QString &b) {
    const VersionText first = splitVersion(a);
    const VersionText second = splitVersion(b);
    const QList<qint64> left = versionParts(first.numbers);
    const QList<qint64> right = versionParts(second.numbers);
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    // Same numbers: a pre-release comes before its release, so "1.0-beta" users are offered "1.0".
    if (first.tag.isEmpty() || second.tag.isEmpty())
        return first.tag.isEmpty() ? (second.tag.isEmpty() ? 0 : 1) : -1;
    // Both tagged: "-beta2" against "-rc1" compares the letter runs "-beta" and "-rc", so the beta
    // is older.
    return compareTags(first.tag, second.tag);
}
