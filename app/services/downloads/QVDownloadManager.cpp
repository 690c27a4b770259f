/*
 * Downloads files into the Caches folder on a worker thread: the bytes go into a partial file in a
 * hidden folder and are renamed onto the destination once the transfer is complete. Public methods
 * may run on any thread. They record an entry keyed by URL in a mutex-guarded map, give it a run
 * number and queue Core::begin onto the worker's context object, which owns the Transfer records,
 * the network managers and the replies. Every outcome passes through Core::end, which acts only
 * when the run number still matches, so late events of a cancelled or replaced run are dropped. A
 * pause keeps the partial file and its validator so that downloadOrResumeFileForURL can continue
 * it with Range and If-Range. A post routine stops the worker threads when the application object
 * is destroyed.
 */
#include "services/downloads/QVDownloadManager.h"

#include "platform/BackendNetworkAccess.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"

#include "platform/AppPaths.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A transfer that receives nothing for this long has failed.
constexpr int kStallTimeoutMs = 60000;
// Progress goes to the main thread at most this often; the whole file is reported with the outcome.
constexpr qint64 kProgressIntervalMs = 50;

// Appended to the hex digest to form a partial file's name.
const QString kPartSuffix = QStringLiteral(".part");
// Under Caches; no download may name it, so no finished file lands on a partial one.
const QString kPartialFolder = QStringLiteral(".downloading");

QString partialFolder() {
    return QDir(platform::AppPaths::caches()).filePath(kPartialFolder);
}

// Named after the destination, so two destinations never share one.
QString partialPathFor(const QString &destination) {
    // The destination is hashed by its path relative to Caches, so "Caches/docs/a.pdf" hashes
    // "docs/a.pdf" and its partial file is 40 hex characters plus ".part" inside the hidden
    // folder.
    const QByteArray relative = QDir(platform::AppPaths::caches()).relativeFilePath(destination).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(relative, QCryptographicHash::Sha1).toHex();
    return QDir(partialFolder()).filePath(QString::fromLatin1(digest) + kPartSuffix);
}

// The device and inode seen when the partial file was opened; before the rename they are compared
// with what lstat finds at the path.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Regular, owned by the effective user and with exactly one link, so bytes written here appear
// under no other name.
bool isOwnSingleFile(const struct stat &info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// Renames whatever is at the path out of the way, without following it.
bool moveAside(const QByteArray &path) {
    // The suffix is the UUID as 32 hex digits. rename() moves the entry itself, a symbolic link
    // included, and fails if the path has vanished in the meantime.
    const QByteArray aside = path + ".aside-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    return ::rename(path.constData(), aside.constData()) == 0;
}

// The partial files' folder, a real folder of ours; anything else there is moved aside.
bool ensurePartialFolder() {
    // Caches is created first because the mkdir below creates only the last level.
    if (!QDir().mkpath(platform::AppPaths::caches()))
        return false;
    const QByteArray path = QFile::encodeName(partialFolder());
    struct stat info {};
    // lstat judges a link at this path as a link, not as its target. Our own directory is
    // accepted; a file, a link or a folder of another user is renamed aside.
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            return true;
        if (!moveAside(path))
            return false;
    }
    // Owner-only permissions. If something appears at the path between the check and this call,
    // mkdir fails and so does the caller.
    return ::mkdir(path.constData(), 0700) == 0;
}

// Opens the partial file without following a link. With keep, a regular file of
// ours with no other name is appended to; anything else is moved aside and the
// file starts empty. The bytes kept, or -1 with errno set.
qint64 openPartial(QFile &file, const QString &path, bool keep, FileIdentity &identity) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Nothing there: nothing can be kept, even when keep was asked for.
    if (::lstat(name.constData(), &info) != 0) {
        keep = false;
    } else if (!isOwnSingleFile(info)) {
        if (!moveAside(name))
            return -1;
        // Whatever was moved aside is never appended to, so the download starts from byte zero.
        keep = false;
    } else if (!keep && ::unlink(name.constData()) != 0) {
        return -1;
    }
    // O_NOFOLLOW refuses a link as the last path step, and O_EXCL makes a fresh open fail if
    // anything was put at the path after the unlink. O_APPEND keeps resumed writes at the end of
    // the kept bytes.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (keep ? O_APPEND : O_EXCL);
    const int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0)
        return -1;
    // fstat checks the file actually opened, since another file could have taken the path after
    // the lstat. This failure reports EPERM so that the caller's strerror text has a cause.
    if (::fstat(fd, &info) != 0 || !isOwnSingleFile(info) ||
        !file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    identity = {info.st_dev, info.st_ino};
    // When resuming, the open file's size becomes the offset: 1,048,576 kept bytes lead to a
    // request for "bytes=1048576-".
    return keep ? qint64(info.st_size) : 0;
}

// The version of the file a response serves: a strong ETag, else Last-Modified.
QByteArray validatorOf(const QNetworkReply &reply) {
    // A weak tag ("W/...") is skipped because If-Range needs a strong validator. An empty result
    // means no later resume.
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    if (!tag.isEmpty() && !tag.startsWith("W/"))
        return tag;
    return reply.rawHeader("Last-Modified").trimmed();
}

// The error domain is kErrorDomain; the path goes under "NSFilePath" only when one is given.
platform::Error downloadError(int code, const QString &description, const QString &path = {}) {
    QVariantMap info;
    if (!path.isEmpty())
        info.insert(QStringLiteral("NSFilePath"), path);
    return platform::Error(QString::fromLatin1(QVDownloadManager::kErrorDomain), code, description, info);
}

// The domain and code are the pair that isCancellation recognises.
platform::Error cancelledError(const QString &url) {
    return platform::Error(QString::fromLatin1(QVDownloadManager::kURLErrorDomain),
                           QVDownloadManager::kCancelledCode, QStringLiteral("cancelled"),
                           {{QStringLiteral("NSErrorFailingURLStringKey"), url}});
}

// Maps Qt's network errors onto negative URL-error codes with matching texts. Unlisted errors keep
// -1 and a generic text, and Qt's own message is kept under NSDebugDescription.
platform::Error transportError(QNetworkReply::NetworkError code, const QString &message, const QUrl &url) {
    qint64 urlCode = -1;
    QString description = QStringLiteral("An unknown error occurred.");
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        urlCode = -1004, description = QStringLiteral("Could not connect to the server.");
        break;
    case QNetworkReply::HostNotFoundError:
        urlCode = -1003,
        description = QStringLiteral("A server with the specified hostname could not be found.");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the stall timer aborts this way
        urlCode = -1001, description = QStringLiteral("The request timed out.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        urlCode = -1005, description = QStringLiteral("The network connection was lost.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        urlCode = -1202, description = QStringLiteral("The certificate for this server is invalid.");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        urlCode = -1009, description = QStringLiteral("The Internet connection appears to be offline.");
        break;
    case QNetworkReply::ProtocolUnknownError:
        urlCode = -1002, description = QStringLiteral("unsupported URL");
        break;
    default:
        break;
    }
    return platform::Error(QString::fromLatin1(QVDownloadManager::kURLErrorDomain), urlCode, description,
                           {{QStringLiteral("NSErrorFailingURLStringKey"), url.toString()},
                            {QStringLiteral("NSDebugDescription"), message}});
}

// The HTTP status becomes the code; a 404 reads "The server refused the download (HTTP 404)."
platform::Error responseError(int status, const QUrl &url) {
    return platform::Error(QString::fromLatin1(QVDownloadManager::kResponseErrorDomain), status,
                           QStringLiteral("The server refused the download (HTTP %1).").arg(status),
                           {{QStringLiteral("NSErrorFailingURLStringKey"), url.toString()}});
}

// "a.pdf" passes; "", ".", "..", "a/b" and "a\b" do not.
bool isPlainName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A folder under Caches: relative, without "." or ".." steps.
bool isPlainFolder(const QString &folder) {
    // No folder means the file lands directly in Caches.
    if (folder.isEmpty())
        return true;
    if (folder.startsWith(QLatin1Char('/')))
        return false;
    // Empty segments are skipped, so "docs//x/" counts as the two steps "docs" and "x".
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!isPlainName(part))
            return false;
    }
    return !parts.isEmpty();
}

// A download that would land in the partial files' folder.
bool reachesPartialFolder(const QString &name, const QString &folder) {
    // With no folder the file name itself is compared, otherwise the folder's first non-empty
    // step: ".downloading/x" and a file named ".downloading" in Caches are both refused.
    return (folder.isEmpty() ? name : folder.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty)) ==
           kPartialFolder;
}

QString lastPathComponent(const QString &path) {
    // One trailing slash is dropped first, so "/a/b/" gives "b"; a path without a slash comes back
    // whole because lastIndexOf returns -1.
    const QString trimmed = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString nameFromUrl(const QString &url) {
    return lastPathComponent(QUrl(url).path());
}

} // namespace

namespace {

// One transfer on the manager's thread.
struct Transfer {
    // The run number of the entry this transfer serves; key is the entry's URL string.
    quint64 run = 0;
    QString key;
    QUrl url;
    QString partPath;
    QString destination;
    bool background = false;
    // Created by the network manager and released through detach, which also clears this pointer.
    QNetworkReply *reply = nullptr;
    QFile part;
    FileIdentity partIdentity; // the file opened, so a file put in its place is never moved
    QByteArray validator;      // the version the kept bytes belong to
    qint64 offset = 0;         // bytes already in the partial file when this request went out
    qint64 written = 0;        // bytes in the partial file now
    qint64 expected = -1;      // size of the whole file, when the server says
    qint64 bodyEnd = -1;       // where this answer's bytes end in the file, when the server says
    // False until checkStatus has accepted the answer; onReadyRead keeps no bytes before then.
    bool statusChecked = false;
    // Set by the first restart from zero, so a second mismatch fails instead of going out again.
    bool restarted = false;
    // Restarted for each request; lastProgressMs holds the time of the last report, -1 before the
    // first.
    QElapsedTimer clock;
    qint64 lastProgressMs = -1;
};

} // namespace

// The state shared by the calling threads and the worker thread; the manager owns it through a
// shared_ptr.
struct QVDownloadManager::Core {
    mutable QMutex mutex;
    // Keyed by the URL string; an entry remains while a download runs, is paused or has ended
    // while paused.
    std::map<QString, QVDownloadObject> downloads; // under mutex
    // Run numbers also serve as handles. They start at 1, so a handle of 0 means nothing was
    // started.
    quint64 nextRun = 1;                           // under mutex

    QThread thread;
    // A QObject living on the worker thread; blocks queued to it run there.
    QObject *context = nullptr;
    // The manager's thread only.
    QNetworkAccessManager *session = nullptr;
    QNetworkAccessManager *backgroundSession = nullptr;
    // Keyed by run number, so events of a run that has ended find nothing.
    std::map<quint64, std::unique_ptr<Transfer>> transfers;

    // Posted progress blocks lock this and do nothing once the core is gone.
    std::weak_ptr<Core> self;

    // After shutdown has cleared the context, blocks are dropped without running.
    void onWorker(std::function<void()> block) {
        if (context)
            QMetaObject::invokeMethod(context, std::move(block), Qt::QueuedConnection);
    }

    // Worker side.
    // An empty validator starts afresh: bytes of an unknown version are never resumed.
    void begin(quint64 run, const QString &key, const QString &destination, bool background,
               const QByteArray &validator);
    bool openPart(Transfer &transfer, bool keep);
    void rememberValidator(const Transfer &transfer);
    void sendRequest(Transfer &transfer);
    bool checkStatus(Transfer &transfer);
    void restartFromZero(Transfer &transfer);
    void onReadyRead(quint64 run);
    void onFinished(quint64 run);
    void reportProgress(Transfer &transfer);
    // Ends a transfer with an error: the partial file is removed and the outcome reported.
    void fail(quint64 run, const platform::Error &error);
    // Ends a transfer silently; with removePart false the partial file stays for a resume.
    void stop(quint64 run, bool removePart);
    void detach(Transfer &transfer);
    // Null once the run has ended or was stopped.
    Transfer *find(quint64 run) {
        auto it = transfers.find(run);
        return it == transfers.end() ? nullptr : it->second.get();
    }
    // Any thread: the outcome of one run.
    void end(const QString &key, quint64 run, bool finished, const platform::Error &error);

    void shutdown();

    // Transfer threads stop before the application object goes away.
    static QMutex &registryMutex() {
        // A function-local static, built on first use.
        static QMutex mutex;
        return mutex;
    }
    static QList<Core *> &registry() {
        static QList<Core *> *cores = new QList<Core *>; // outlives the post routine
        return *cores;
    }
    static void registerCore(Core *core) {
        QMutexLocker lock(&registryMutex());
        // The post routine is added once per process, under the registry lock.
        static bool routineAdded = false;
        if (!routineAdded) {
            // Qt runs post routines while QCoreApplication is being destroyed.
            qAddPostRoutine(shutdownAll);
            routineAdded = true;
        }
        registry().append(core);
    }
    static void unregisterCore(Core *core) {
        QMutexLocker lock(&registryMutex());
        registry().removeAll(core);
    }
    static void shutdownAll() {
        // The list is copied under the lock and shut down outside it.
        QList<Core *> cores;
        {
            QMutexLocker lock(&registryMutex());
            cores = registry();
        }
        for (Core *core : cores)
            core->shutdown();
    }
};

void QVDownloadManager::Core::shutdown() {
    // A second call returns here, since the first one cleared the context.
    if (!context)
        return;
    if (thread.isRunning()) {
        // The caller waits until the worker has aborted its replies and deleted the managers on
        // the thread they live on; a blocking queued call requires the caller to be on another
        // thread than the worker.
        QMetaObject::invokeMethod(
            context,
            [this] {
                for (auto &entry : transfers)
                    detach(*entry.second);
                transfers.clear();
                delete session;
                delete backgroundSession;
                session = backgroundSession = nullptr;
            },
            Qt::BlockingQueuedConnection);
        // The loop is stopped and joined before the context object is deleted from this thread.
        thread.quit();
        thread.wait();
    }
    delete context;
    context = nullptr;
}

// Runs on the worker thread. A failure before the transfer is stored is reported through end
// directly, since fail only knows stored transfers.
void QVDownloadManager::Core::begin(quint64 run, const QString &key, const QString &destination,
                                    bool background, const QByteArray &validator) {
    auto transfer = std::make_unique<Transfer>();
    transfer->run = run;
    transfer->key = key;
    transfer->url = QUrl(key);
    transfer->destination = destination;
    transfer->partPath = partialPathFor(destination);
    transfer->background = background;
    transfer->validator = validator;
    // Both the destination's folder and the partial files' folder must exist before the partial
    // file is opened.
    if (!QFileInfo(platform::AppPaths::ensurePrivate(QFileInfo(destination).absolutePath())).isDir() ||
        !ensurePartialFolder()) {
        end(key, run, false,
            downloadError(WriteFailed, QStringLiteral("Cannot create the download's folder."), destination));
        return;
    }
    // Bytes are kept only with a validator; openPart reports its own failure.
    if (!openPart(*transfer, !validator.isEmpty()))
        return;
    // The reference stays valid after the move because the Transfer lives behind the unique_ptr.
    Transfer &ref = *transfer;
    transfers[run] = std::move(transfer);
    sendRequest(ref);
}

// The offset becomes the number of bytes kept, or -1 on failure.
bool QVDownloadManager::Core::openPart(Transfer &transfer, bool keep) {
    transfer.offset = openPartial(transfer.part, transfer.partPath, keep, transfer.partIdentity);
    if (transfer.offset >= 0)
        return true;
    const platform::Error error = downloadError(
        WriteFailed,
        QStringLiteral("Cannot write the download: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
        transfer.partPath);
    // During a restart the transfer is stored, so fail removes it and its partial file; on a first
    // open it is not stored yet, so only the outcome is reported.
    if (find(transfer.run) == &transfer)
        fail(transfer.run, error);
    else
        end(transfer.key, transfer.run, false, error);
    return false;
}

// Stored on the entry only when it still belongs to this run, so a pause followed by a resume
// sends the version the kept bytes came from.
void QVDownloadManager::Core::rememberValidator(const Transfer &transfer) {
    QMutexLocker lock(&mutex);
    auto it = downloads.find(transfer.key);
    if (it != downloads.end() && it->second.run == transfer.run)
        it->second.validator = transfer.validator;
}

void QVDownloadManager::Core::sendRequest(Transfer &transfer) {
    // A reference to the member pointer, so a manager created here is stored for later requests.
    // Background and foreground transfers use separate managers, both children of the context and
    // so living on the worker thread.
    QNetworkAccessManager *&manager = transfer.background ? backgroundSession : session;
    if (!manager) {
        manager = new platform::BackendNetworkAccess(context);
        if (transfer.background)
            manager->setObjectName(QString::fromLatin1(kBackgroundSessionIdentifier));
    }
    QNetworkRequest request(transfer.url);
    request.setTransferTimeout(kStallTimeoutMs);
    if (transfer.background)
        request.setPriority(QNetworkRequest::LowPriority);
    // An offset of 500 asks for "bytes=500-".
    if (transfer.offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(transfer.offset) + "-");
        // Another version of the file comes whole (200), never as a rest to splice on.
        request.setRawHeader("If-Range", transfer.validator);
    }
    // The same Transfer is reused after a restart, so every value tied to a single answer is reset
    // here.
    transfer.statusChecked = false;
    transfer.written = transfer.offset;
    transfer.expected = -1;
    transfer.bodyEnd = -1;
    transfer.lastProgressMs = -1;
    transfer.clock.start();
    transfer.reply = manager->get(request);
    const quint64 run = transfer.run;
    // The receiver is the context, so the lambdas run on the worker thread; they capture the run
    // number rather than the Transfer, so events after it is erased are ignored.
    QObject::connect(transfer.reply, &QNetworkReply::readyRead, context, [this, run] { onReadyRead(run); });
    QObject::connect(transfer.reply, &QNetworkReply::finished, context, [this, run] { onFinished(run); });
}

void QVDownloadManager::Core::detach(Transfer &transfer) {
    if (transfer.reply) {
        // Disconnecting first keeps the finished signal raised by abort() away from onFinished.
        QObject::disconnect(transfer.reply, nullptr, context, nullptr);
        transfer.reply->abort();
        transfer.reply->deleteLater();
        transfer.reply = nullptr;
    }
    // Closing leaves the partial file on disk; removing it is the caller's choice.
    transfer.part.close();
}

void QVDownloadManager::Core::restartFromZero(Transfer &transfer) {
    detach(transfer);
    transfer.restarted = true;
    // Opening without keep unlinks the partial file and creates an empty one, so the offset is 0
    // and the new request carries no Range.
    if (openPart(transfer, false))
        sendRequest(transfer);
}

// Decides what the answer means before its first byte is kept. False when the
// transfer failed or went out again.
bool QVDownloadManager::Core::checkStatus(Transfer &transfer) {
    const QVariant statusAttribute = transfer.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status, a reply in error leaves statusChecked false, so no bytes are read and
    // onFinished reports the transport error. Without a status and without an error, the body is
    // accepted with an unknown size.
    if (!statusAttribute.isValid()) {
        if (transfer.reply->error() != QNetworkReply::NoError)
            return true; // no answer at all: the finish reports the transport error
        transfer.statusChecked = true;
        return true;
    }
    const int status = statusAttribute.toInt();
    // Content-Length, or -1 when the server gives none.
    const qint64 length = transfer.reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                              ? transfer.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                              : -1;
    // 416 means the kept bytes no longer fit the file; one restart from zero is tried, and a
    // second 416 fails below.
    if (status == 416 && transfer.offset > 0 && !transfer.restarted) {
        restartFromZero(transfer);
        return false;
    }
    if (status < 200 || status >= 300) {
        fail(transfer.run, responseError(status, transfer.url));
        return false;
    }
    const QByteArray served = validatorOf(*transfer.reply);
    if (status == 206) {
        // At most 18 digits per number, so toLongLong cannot overflow a qint64.
        static const QRegularExpression range(
            QStringLiteral("^bytes (\\d{1,18})-(\\d{1,18})/(\\d{1,18}|\\*)$"));
        const QRegularExpressionMatch match =
            range.match(QString::fromLatin1(transfer.reply->rawHeader("Content-Range")).trimmed());
        const qint64 first = match.hasMatch() ? match.captured(1).toLongLong() : -1;
        const qint64 last = match.hasMatch() ? match.captured(2).toLongLong() : -1;
        const qint64 total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
        // For "bytes 500-999/2000" first is 500, last 999 and total 2000, and a Content-Length
        // must equal 500; a reversed range, an end beyond the total or a length that disagrees is
        // refused.
        if (!match.hasMatch() || last < first || (total >= 0 && last >= total) ||
            (length >= 0 && length != last - first + 1)) {
            fail(transfer.run,
                 downloadError(BadRange, QStringLiteral("The server's Content-Range contradicts itself.")));
            return false;
        }
        // Another part than asked for, or a part of another version: what was kept is no use.
        if (first != transfer.offset || (transfer.offset > 0 && served != transfer.validator)) {
            // A fresh transfer has nothing to throw away, so it fails instead of restarting.
            if (transfer.offset > 0 && !transfer.restarted)
                restartFromZero(transfer);
            else
                fail(transfer.run,
                     downloadError(BadRange, QStringLiteral("The server sent another part than asked for.")));
            return false;
        }
        // In the example bodyEnd is 1000 and expected 2000; with a total of "*" the part's end
        // stands in for the size.
        transfer.bodyEnd = last + 1;
        transfer.expected = total >= 0 ? total : transfer.bodyEnd;
    } else {
        // The file is truncated; with O_APPEND later writes go to the new end anyway.
        if (transfer.offset > 0) {
            // The whole file again: what was kept is dropped.
            if (!transfer.part.resize(0) || !transfer.part.seek(0)) {
                fail(transfer.run,
                     downloadError(WriteFailed, transfer.part.errorString(), transfer.partPath));
                return false;
            }
            transfer.offset = 0;
            transfer.written = 0;
        }
        // A 200 without Content-Length leaves both at -1: no size checks and no progress reports.
        transfer.bodyEnd = length;
        transfer.expected = length;
    }
    // The validator is recorded only when the file starts at byte zero, so it always describes
    // every byte kept.
    if (transfer.offset == 0) {
        transfer.validator = served;
        rememberValidator(transfer);
    }
    transfer.statusChecked = true;
    return true;
}

void QVDownloadManager::Core::onReadyRead(quint64 run) {
    Transfer *transfer = find(run);
    if (!transfer || !transfer->reply)
        return;
    // Either check fails or restarts, or the status is still undecided because the reply failed
    // without one; in both cases nothing is read.
    if (!transfer->statusChecked && !checkStatus(*transfer))
        return;
    if (!transfer->statusChecked)
        return;
    const QByteArray data = transfer->reply->readAll();
    if (data.isEmpty())
        return;
    // With bodyEnd 1000, written 900 and 200 new bytes, the transfer fails instead of writing past
    // its range.
    if (transfer->bodyEnd >= 0 && transfer->written + data.size() > transfer->bodyEnd) {
        fail(run, downloadError(BadRange, QStringLiteral("The server sent more than it said.")));
        return;
    }
    // A short write fails the whole transfer; no partial count is kept.
    if (transfer->part.write(data) != data.size()) {
        fail(run,
             downloadError(WriteFailed,
                           QStringLiteral("Cannot write the download: %1").arg(transfer->part.errorString()),
                           transfer->partPath));
        return;
    }
    transfer->written += data.size();
    reportProgress(*transfer);
}

// The Transfer may be erased while handling, so it is looked up again before use.
void QVDownloadManager::Core::onFinished(quint64 run) {
    Transfer *transfer = find(run);
    if (!transfer || !transfer->reply)
        return;
    // The last bytes and an unchecked status are dealt with first; that may fail the transfer or
    // send it out again.
    if (transfer->reply->bytesAvailable() > 0 || !transfer->statusChecked) {
        onReadyRead(run);
        transfer = find(run);
        // After a restart the reply is a new one still running, so the old one's finish stops
        // here.
        if (!transfer || !transfer->reply || transfer->reply->isRunning())
            return; // failed, or went out again
    }
    QNetworkReply *reply = transfer->reply;
    if (reply->error() != QNetworkReply::NoError) {
        fail(run, transportError(reply->error(), reply->errorString(), transfer->url));
        return;
    }
    if (!transfer->part.flush()) {
        fail(run, downloadError(WriteFailed, transfer->part.errorString(), transfer->partPath));
        return;
    }
    // With expected at -1 any length is accepted.
    if (transfer->expected >= 0 && transfer->written != transfer->expected) {
        fail(run, downloadError(Incomplete, QStringLiteral("The download ended early.")));
        return;
    }
    // Only the file written is moved: whatever was put in its place (a link above all) stays.
    struct stat info {};
    // True only if the path still names the regular file opened, by device and inode.
    const bool intact = ::lstat(QFile::encodeName(transfer->partPath).constData(), &info) == 0 &&
                        S_ISREG(info.st_mode) && info.st_dev == transfer->partIdentity.device &&
                        info.st_ino == transfer->partIdentity.inode;
    // The file is closed before it is renamed.
    detach(*transfer);
    DevLog(QStringLiteral("downloadTask didFinishDownloadingToURL %@"), transfer->url.toString());

    const QString destination = transfer->destination;
    const QString partPath = transfer->partPath;
    const QString key = transfer->key;
    // The Transfer is destroyed here, which is why the strings were copied above.
    transfers.erase(run);
    // rename() replaces an entry at the destination itself, never writing through a link there.
    if (!intact ||
        ::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(destination).constData()) != 0) {
        const platform::Error error =
            downloadError(MoveFailed, QString::fromLatin1(kMoveErrorMessage), destination);
        DevLogger::logError(error, QString::fromLatin1(kMoveErrorMessage));
        // A file that is not ours stays where it is; only our own partial file is removed.
        if (intact)
            QFile::remove(partPath);
        end(key, run, false, error);
        return;
    }
    end(key, run, true, {});
}

void QVDownloadManager::Core::reportProgress(Transfer &transfer) {
    // Nothing is reported while the size is unknown or zero.
    if (transfer.expected <= 0)
        return;
    const qint64 elapsedMs = transfer.clock.elapsed();
    // The first report goes out at once, later ones at least 50 ms apart.
    if (transfer.lastProgressMs >= 0 && elapsedMs - transfer.lastProgressMs < kProgressIntervalMs)
        return;
    transfer.lastProgressMs = elapsedMs;
    // Example: offset 400, written 600, expected 1000 and 2 s elapsed give 0.6, and 200 bytes in 2
    // s leave 400 bytes at 100 bytes per second, so 4 s remain.
    const double progress = qBound(0.0, double(transfer.written) / double(transfer.expected), 1.0);
    // The rate of this request alone: a resumed transfer's earlier bytes took no time here.
    const std::optional<quint64> remaining = remainingTimeForDownload(
        elapsedMs / 1000.0, transfer.written - transfer.offset, transfer.expected - transfer.offset);
    const std::weak_ptr<Core> weak = self;
    const QString key = transfer.key;
    const quint64 run = transfer.run;
    // The blocks are copied under the lock and called outside it, and only when the entry is still
    // this run and Running, so a pause or cancel in the meantime silences the report.
    platform::dispatchAsyncMain([weak, key, run, progress, remaining] {
        const std::shared_ptr<Core> core = weak.lock();
        if (!core)
            return;
        ProgressBlock progressBlock;
        RemainingTimeBlock remainingBlock;
        {
            QMutexLocker lock(&core->mutex);
            auto it = core->downloads.find(key);
            if (it == core->downloads.end() || it->second.run != run ||
                it->second.state != QVDownloadObject::Running)
                return;
            progressBlock = it->second.progressBlock;
            remainingBlock = it->second.remainingTimeBlock;
        }
        if (progressBlock)
            progressBlock(progress);
        if (remaining && remainingBlock)
            remainingBlock(*remaining);
    });
}

// The partial file is removed, so a failed run is never resumed.
void QVDownloadManager::Core::fail(quint64 run, const platform::Error &error) {
    Transfer *transfer = find(run);
    if (!transfer)
        return;
    detach(*transfer);
    QFile::remove(transfer->partPath);
    const QString key = transfer->key;
    transfers.erase(run);
    end(key, run, false, error);
}

// Used by pause with removePart false and by cancel with true; nothing is reported either way.
void QVDownloadManager::Core::stop(quint64 run, bool removePart) {
    Transfer *transfer = find(run);
    if (!transfer)
        return;
    detach(*transfer);
    if (removePart)
        QFile::remove(transfer->partPath);
    transfers.erase(run);
}

void QVDownloadManager::Core::end(const QString &key, quint64 run, bool finished,
                                  const platform::Error &error) {
    CompletionBlock completion;
    ProgressBlock progress;
    {
        QMutexLocker lock(&mutex);
        auto it = downloads.find(key);
        // Example: the URL was cancelled, or paused and resumed under a new run; this outcome
        // belongs to no one.
        if (it == downloads.end() || it->second.run != run)
            return; // cancelled meanwhile
        // A paused entry keeps the outcome as Ended; downloadOrResumeFileForURL or
        // isFileDownloadingForUrl hand it over later.
        if (it->second.state == QVDownloadObject::Paused) {
            it->second.state = QVDownloadObject::Ended;
            it->second.endedFinished = finished;
            it->second.endedError = error;
            return;
        }
        completion = it->second.completionBlock;
        // The final 1.0 progress goes out only on success.
        if (finished)
            progress = it->second.progressBlock;
        // The entry is erased before the blocks run, so fileDownloadCompletedForUrl is already
        // true inside them.
        downloads.erase(it);
    }
    // The last progress report comes with the outcome, once the entry is gone.
    if (completion || progress) {
        platform::dispatchAsyncMain([progress, completion, finished, error] {
            if (progress)
                progress(1.0);
            if (completion)
                completion(finished, error);
        });
    }
}

// ---------------------------------------------------------------------------

QVDownloadManager &QVDownloadManager::sharedManager() {
    // Never deleted, so its destructor does not run and the post routine stops its thread.
    static QVDownloadManager *instance = new QVDownloadManager;
    return *instance;
}

QVDownloadManager::QVDownloadManager() : m_core(std::make_shared<Core>()) {
    // A weak copy of itself, lent to posted progress blocks.
    m_core->self = m_core;
    m_core->thread.setObjectName(QStringLiteral("downloads"));
    m_core->context = new QObject;
    // The context moves to the thread before it starts, so queued blocks run on the worker.
    m_core->context->moveToThread(&m_core->thread);
    m_core->thread.start();
    Core::registerCore(m_core.get());
}

QVDownloadManager::~QVDownloadManager() {
    // Unregistered before shutdown, so the post routine never reaches a core that is gone.
    Core::unregisterCore(m_core.get());
    m_core->shutdown();
}

// The overloads differ only in the name, folder and remaining-time block they pass to start, and
// in the number in their log line.
quint64 QVDownloadManager::downloadFileForURL(const QString &url, const QString &name,
                                              const QString &directory, const ProgressBlock &progress,
                                              const RemainingTimeBlock &remainingTime,
                                              const CompletionBlock &completion, bool background) {
    return start(QStringLiteral("Download 1: %@"), url, name, directory, progress, remainingTime, completion,
                 background);
}

quint64 QVDownloadManager::downloadFileForURL(const QString &url, const QString &directory,
                                              const ProgressBlock &progress,
                                              const RemainingTimeBlock &remainingTime,
                                              const CompletionBlock &completion, bool background) {
    return start(QStringLiteral("Download 2: %@"), url, QString(), directory, progress, remainingTime,
                 completion, background);
}

quint64 QVDownloadManager::downloadFileForURL(const QString &url, const ProgressBlock &progress,
                                              const RemainingTimeBlock &remainingTime,
                                              const CompletionBlock &completion, bool background) {
    return start(QStringLiteral("Download 3: %@"), url, QString(), QString(), progress, remainingTime,
                 completion, background);
}

// This one and the two after it pass no remaining-time block.
quint64 QVDownloadManager::downloadFileForURL(const QString &url, const QString &name,
                                              const QString &directory, const ProgressBlock &progress,
                                              const CompletionBlock &completion, bool background) {
    return start(QStringLiteral("Download 4: %@"), url, name, directory, progress, {}, completion,
                 background);
}

quint64 QVDownloadManager::downloadFileForURL(const QString &url, const QString &directory,
                                              const ProgressBlock &progress,
                                              const CompletionBlock &completion, bool background) {
    return start(QStringLiteral("Download 5: %@"), url, QString(), directory, progress, {}, completion,
                 background);
}

quint64 QVDownloadManager::downloadFileForURL(const QString &url, const ProgressBlock &progress,
                                              const CompletionBlock &completion, bool background) {
    return start(QStringLiteral("Download 6: %@"), url, QString(), QString(), progress, {}, completion,
                 background);
}

quint64 QVDownloadManager::downloadOrResumeFileForURL(const QString &url, const QString &name,
                                                      const QString &directory, const ProgressBlock &progress,
                                                      const CompletionBlock &completion, bool background) {
    DevLog(QStringLiteral("Download 7: %@"), url);
    std::optional<std::pair<bool, platform::Error>> ended;
    {
        QMutexLocker lock(&m_core->mutex);
        auto it = m_core->downloads.find(url);
        if (it != m_core->downloads.end()) {
            QVDownloadObject &entry = it->second;
            // A running download is left alone: 0 comes back and no block is called.
            if (entry.state == QVDownloadObject::Running) {
                DevLog(QStringLiteral("Error"));
                return 0;
            }
            // A download that ended while paused hands its stored outcome to the new completion,
            // posted to the main queue, and 0 comes back.
            if (entry.state == QVDownloadObject::Ended) {
                ended = std::make_pair(entry.endedFinished, entry.endedError);
                m_core->downloads.erase(it);
            } else {
                entry.progressBlock = progress;
                entry.remainingTimeBlock = {};
                entry.completionBlock = completion;
                entry.state = QVDownloadObject::Running;
                entry.run = m_core->nextRun++;
                const quint64 run = entry.run;
                const QString destination = localPathForFile(entry.fileName, entry.directoryName);
                const bool inBackground = entry.background;
                const quint64 handle = entry.handle;
                const QByteArray validator = entry.validator;
                Core *core = m_core.get();
                m_core->onWorker([core, run, url, destination, inBackground, validator] {
                    core->begin(run, url, destination, inBackground, validator);
                });
                return handle;
            }
        }
    }
    // The stored outcome is posted, not called directly.
    if (ended) {
        if (completion) {
            const auto outcome = *ended;
            platform::dispatchAsyncMain([completion, outcome] { completion(outcome.first, outcome.second); });
        }
        return 0;
    }
    // No entry: a fresh download; the log line was already written above.
    return start(QString(), url, name, directory, progress, {}, completion, background);
}

quint64 QVDownloadManager::start(const QString &logFormat, const QString &url, const QString &name,
                                 const QString &directory, const ProgressBlock &progress,
                                 const RemainingTimeBlock &remainingTime, const CompletionBlock &completion,
                                 bool background) {
    if (!logFormat.isEmpty())
        DevLog(logFormat, url);
    const QString fileName = lastPathComponent(name.isEmpty() ? nameFromUrl(url) : name);
    quint64 handle = 0;
    QString destination;
    bool inUse = false;
    {
        QMutexLocker lock(&m_core->mutex);
        // Any entry for the URL, whether running, paused or ended, blocks a second start; no block
        // is called.
        if (m_core->downloads.count(url)) {
            DevLog(QString::fromLatin1(kDownloadingMessage));
            return 0;
        }
        // A name or folder that fails these checks leaves destination empty, which is reported as
        // BadName below.
        if (isPlainName(fileName) && isPlainFolder(directory) && !reachesPartialFolder(fileName, directory)) {
            destination = localPathForFile(fileName, directory);
            const QString partial = partialPathFor(destination);
            // Two transfers touching one path, final or partial, would mix their bytes.
            for (const auto &other : m_core->downloads) {
                const QString otherDestination =
                    localPathForFile(other.second.fileName, other.second.directoryName);
                const QString otherPartial = partialPathFor(otherDestination);
                inUse = inUse || otherDestination == destination || otherDestination == partial ||
                        otherPartial == destination || otherPartial == partial;
            }
            // An existing file is never replaced; the handle stays 0, which is reported as
            // FileExists.
            if (!inUse && !QFileInfo::exists(destination)) {
                QVDownloadObject entry;
                // Handle and run start equal; a resume changes the run only.
                entry.handle = entry.run = m_core->nextRun++;
                entry.progressBlock = progress;
                entry.remainingTimeBlock = remainingTime;
                entry.completionBlock = completion;
                entry.fileName = fileName;
                entry.directoryName = directory;
                entry.startDate = QDateTime::currentDateTimeUtc();
                entry.background = background;
                handle = entry.handle;
                m_core->downloads.emplace(url, std::move(entry));
            }
        }
    }
    // These refusals call the completion at once on the calling thread, while worker outcomes are
    // posted.
    if (destination.isEmpty()) {
        if (completion)
            completion(false,
                       downloadError(BadName, QStringLiteral("The download has no usable file name.")));
        return 0;
    }
    if (inUse) {
        DevLog(QString::fromLatin1(kDownloadingMessage));
        if (completion)
            completion(false,
                       downloadError(FileInUse, QString::fromLatin1(kDownloadingMessage), destination));
        return 0;
    }
    if (handle == 0) {
        if (completion)
            completion(false, downloadError(FileExists, QString::fromLatin1(kExistsMessage), destination));
        DevLog(QString::fromLatin1(kExistsMessage));
        return 0;
    }
    Core *core = m_core.get();
    m_core->onWorker([core, handle, url, destination, background] {
        // An empty validator means nothing is kept from an earlier partial file.
        core->begin(handle, url, destination, background, QByteArray());
    });
    return handle;
}

void QVDownloadManager::cancelDownloadForUrl(const QString &url) {
    CompletionBlock completion;
    {
        QMutexLocker lock(&m_core->mutex);
        auto it = m_core->downloads.find(url);
        if (it == m_core->downloads.end())
            return;
        completion = it->second.completionBlock;
        const quint64 run = it->second.run;
        const QString part = partialPathFor(localPathForFile(it->second.fileName, it->second.directoryName));
        // The entry is erased under the lock, so any later end() for this run finds nothing.
        m_core->downloads.erase(it);
        Core *core = m_core.get();
        // After any pause still on its way, so nothing writes the file again.
        m_core->onWorker([core, run, part] {
            core->stop(run, true);
            QFile::remove(part);
        });
    }
    // Called at once on the calling thread. A paused entry has no completion, since pause cleared
    // it.
    if (completion)
        completion(false, cancelledError(url));
}

// A linear search by handle; the cancel runs after the lock is released because
// cancelDownloadForUrl takes the same non-recursive mutex.
void QVDownloadManager::cancelDownload(quint64 transfer) {
    QString url;
    {
        QMutexLocker lock(&m_core->mutex);
        for (const auto &entry : m_core->downloads) {
            if (entry.second.handle == transfer) {
                url = entry.first;
                break;
            }
        }
    }
    if (!url.isEmpty())
        cancelDownloadForUrl(url);
}

void QVDownloadManager::pauseDownloadForUrl(const QString &url, const std::function<void(bool)> &success) {
    {
        QMutexLocker lock(&m_core->mutex);
        auto it = m_core->downloads.find(url);
        if (it == m_core->downloads.end())
            return;
        QVDownloadObject &entry = it->second;
        // Only a running transfer is stopped, and its partial file is kept.
        if (entry.state == QVDownloadObject::Running) {
            entry.state = QVDownloadObject::Paused;
            const quint64 run = entry.run;
            Core *core = m_core.get();
            m_core->onWorker([core, run] { core->stop(run, false); });
        }
        // The blocks are cleared in every state, so a paused download reports nothing until it is
        // resumed.
        entry.progressBlock = {};
        entry.remainingTimeBlock = {};
        entry.completionBlock = {};
    }
    // Called with true whenever the URL had an entry; not called when it had none.
    if (success)
        success(true);
}

void QVDownloadManager::cancelAllDownloads() {
    // The list is copied first because each cancel erases from the map.
    QStringList urls = currentDownloads();
    for (const QString &url : urls)
        cancelDownloadForUrl(url);
    cleanTmpDirectory();
}

QStringList QVDownloadManager::currentDownloads() const {
    QMutexLocker lock(&m_core->mutex);
    QStringList urls;
    for (const auto &entry : m_core->downloads)
        urls.append(entry.first);
    return urls;
}

// True while any entry exists for the URL. An entry that ended while paused gives its outcome to a
// given completion, posted, and is removed; otherwise the blocks are replaced.
bool QVDownloadManager::isFileDownloadingForUrl(const QString &url, const ProgressBlock &progress,
                                                const CompletionBlock &completion) {
    std::optional<std::pair<bool, platform::Error>> ended;
    {
        QMutexLocker lock(&m_core->mutex);
        auto it = m_core->downloads.find(url);
        if (it == m_core->downloads.end())
            return false;
        if (it->second.state == QVDownloadObject::Ended && completion) {
            ended = std::make_pair(it->second.endedFinished, it->second.endedError);
            m_core->downloads.erase(it);
        } else {
            it->second.progressBlock = progress;
            it->second.completionBlock = completion;
        }
    }
    if (ended) {
        const auto outcome = *ended;
        platform::dispatchAsyncMain([completion, outcome] { completion(outcome.first, outcome.second); });
    }
    return true;
}

bool QVDownloadManager::isFileDownloadingForUrl(const QString &url, const ProgressBlock &progress) {
    // Without a completion, an ended outcome stays stored.
    return isFileDownloadingForUrl(url, progress, {});
}

bool QVDownloadManager::fileDownloadCompletedForUrl(const QString &url) const {
    QMutexLocker lock(&m_core->mutex);
    // Also true for a URL that was never downloaded.
    return m_core->downloads.count(url) == 0;
}

// Example: name "x/y.pdf" with folder "docs" gives Caches/docs/y.pdf.
QString QVDownloadManager::localPathForFile(const QString &name, const QString &directory) {
    QDir folder(platform::AppPaths::caches());
    if (!directory.isEmpty())
        folder.setPath(folder.filePath(directory));
    return folder.filePath(lastPathComponent(name));
}

QString QVDownloadManager::localPathForFile(const QString &name) {
    return localPathForFile(name, QString());
}

bool QVDownloadManager::fileExistsWithName(const QString &name, const QString &directory) {
    return QFileInfo::exists(localPathForFile(name, directory));
}

bool QVDownloadManager::fileExistsWithName(const QString &name) {
    return fileExistsWithName(name, QString());
}

bool QVDownloadManager::fileExistsForUrl(const QString &url, const QString &directory) {
    return fileExistsWithName(nameFromUrl(url), directory);
}

bool QVDownloadManager::fileExistsForUrl(const QString &url) {
    return fileExistsForUrl(url, QString());
}

bool QVDownloadManager::deleteFileWithName(const QString &name, const QString &directory) {
    const QString path = localPathForFile(name, directory);
    const QFileInfo info(path);
    // A dangling link does not exist but is a link, so it is still removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Only a real folder is removed recursively; a link is removed itself, never its target.
    const bool removed =
        info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed) {
        DevLogger::logError(downloadError(WriteFailed, QStringLiteral("Cannot delete the file."), path),
                            QString::fromLatin1(kDeleteErrorMessage));
    }
    return removed;
}

bool QVDownloadManager::deleteFileWithName(const QString &name) {
    return deleteFileWithName(name, QString());
}

bool QVDownloadManager::deleteFileForUrl(const QString &url, const QString &directory) {
    return deleteFileWithName(nameFromUrl(url), directory);
}

bool QVDownloadManager::deleteFileForUrl(const QString &url) {
    return deleteFileForUrl(url, QString());
}

QUrl QVDownloadManager::cachesDirectoryUrlPath() {
    return QUrl::fromLocalFile(platform::AppPaths::caches());
}

std::optional<quint64> QVDownloadManager::remainingTimeForDownload(double elapsedSeconds,
                                                                   qint64 bytesTransferred,
                                                                   qint64 totalBytesExpected) {
    // Nothing is estimated without elapsed time, without bytes, or when more arrived than
    // expected.
    if (elapsedSeconds <= 0 || bytesTransferred <= 0 || totalBytesExpected < bytesTransferred)
        return std::nullopt;
    const double rate = double(bytesTransferred) / elapsedSeconds;
    // Example: 200 of 600 bytes in 2.0 s is 100 bytes per second, so 4 s remain; fractions are cut
    // off, 4.9 becoming 4.
    const double seconds = double(totalBytesExpected - bytesTransferred) / rate;
    // An infinite or too-large estimate gives no value.
    if (!std::isfinite(seconds) || seconds >= double(std::numeric_limits<quint64>::max()))
        return std::nullopt;
    return quint64(seconds);
}

bool QVDownloadManager::isCancellation(const platform::Error &error) {
    // Matches only the pair that cancelledError builds.
    return !error.isNull() && error.domain() == QLatin1String(kURLErrorDomain) &&
           error.code() == kCancelledCode;
}

void QVDownloadManager::waitForTransferThread() {
    // An empty blocking call returns once the worker has run everything queued before it; it must
    // not be called on the worker thread.
    if (m_core->context && m_core->thread.isRunning())
        QMetaObject::invokeMethod(
            m_core->context, [] {}, Qt::BlockingQueuedConnection);
}
