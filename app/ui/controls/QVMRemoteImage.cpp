/*
 * Loads pictures by web address for buttons and labels, through a memory cache, a disk cache whose
 * files are named by the SHA-256 of the key, and the network. loadImage always answers later on
 * the main thread; concurrent requests for one key share one load by queueing their completions in
 * m_waiting, and finish hands the result to every one of them and keeps successful images in
 * memory. Disk reads, decoding and disk writes run on the global thread pool and return to the
 * main thread through dispatchAsyncMain, guarded by a QPointer to the loader. The setRemoteImage
 * helpers show a placeholder at once and replace it when the load ends.
 */
#include "ui/controls/QVMRemoteImage.h"

#include "platform/BackendNetworkAccess.h"

#include "services/network/QVUrlForPatch.h"

#include "platform/AppPaths.h"
#include "platform/MainQueue.h"
#include "services/graphics/QVMImage.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>

namespace {

platform::Error remoteError(QVMRemoteImage::ErrorCode code, const QString &description) {
    return platform::Error(QString::fromLatin1(QVMRemoteImage::kErrorDomain), code, description);
}

// The cost is in KiB and at least 1: a 100 by 100 ARGB32 image, 40000 bytes, costs 39.
qint64 costOf(const QImage &image) {
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

} // namespace

QVMRemoteImage &QVMRemoteImage::shared() {
    // The shared loader is never deleted and lasts for the whole process.
    static QVMRemoteImage *loader =
        new QVMRemoteImage(QDir(platform::AppPaths::caches()).filePath(QStringLiteral("images")));
    return *loader;
}

QVMRemoteImage::QVMRemoteImage(const QString &cacheFolder, QObject *parent)
    : QObject(parent), m_cacheFolder(cacheFolder), m_network(new platform::BackendNetworkAccess(this)),
      m_memory(32 * 1024) {}

QVMRemoteImage::~QVMRemoteImage() = default;

void QVMRemoteImage::setCacheFolder(const QString &folder) {
    m_cacheFolder = folder;
    // The memory cache is emptied so that images from the old folder are not served under the new
    // one.
    m_memory.clear();
}

QString QVMRemoteImage::cachePathForKey(const QString &key) const {
    // The hex digest is 64 characters, so any key becomes a valid file name.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_cacheFolder).filePath(QString::fromLatin1(digest));
}

QImage QVMRemoteImage::imageFromDiskCacheForKey(const QString &key) const {
    // An empty key gives a null image without touching the disk.
    if (key.isEmpty())
        return {};
    return QImage(cachePathForKey(key));
}

void QVMRemoteImage::loadImage(const QUrl &url, LoadCompletion completion) {
    const QString key = cacheKeyForUrl(url);
    // An address that is not on the web fails with BadAddress, still answered asynchronously like
    // every other result.
    if (!QVMLinkOpener::isWebAddress(url)) {
        const platform::Error error =
            remoteError(BadAddress, QStringLiteral("Not a web address of a picture"));
        platform::dispatchAsyncMain([completion, error] {
            if (completion)
                completion(QImage(), error);
        });
        return;
    }
    // A memory hit copies the image and answers on a later turn of the main loop.
    if (const QImage *remembered = m_memory.object(key)) {
        const QImage image = *remembered;
        platform::dispatchAsyncMain([completion, image] {
            if (completion)
                completion(image, {});
        });
        return;
    }
    // The first completion for a key starts the load; later ones only join the queue until finish
    // empties it.
    QList<LoadCompletion> &waiting = m_waiting[key];
    waiting.append(std::move(completion));
    if (waiting.size() > 1)
        return; // a load of this address is under way

    // The disk is read off the main thread; a miss goes to the network from the main thread.
    const QString path = cachePathForKey(key);
    QPointer<QVMRemoteImage> self(this);
    // QImage(path) is null when the file is missing or does not decode, and either case falls back
    // to the network.
    QThreadPool::globalInstance()->start([self, path, url, key] {
        const QImage cached(path);
        // If the loader is gone by the time the read ends, the result is dropped.
        platform::dispatchAsyncMain([self, cached, url, key] {
            if (!self)
                return;
            if (cached.isNull())
                self->download(url, key);
            else
                self->finish(key, cached, {});
        });
    });
}

void QVMRemoteImage::download(const QUrl &url, const QString &key) {
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Downloads are aborted as soon as the bytes received, or the total the server announces,
    // exceed the maximum; Qt passes -1 as the total when it is unknown, so only the bytes received
    // count then.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaximumBytes || total > kMaximumBytes) {
            // The property tells the finished handler that this abort was for size, not a network
            // failure.
            reply->setProperty("qvTooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        // deleteLater still lets the reply be read for the rest of this handler.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->property("qvTooLarge").toBool()) {
            finish(key, {}, remoteError(TooLarge, QStringLiteral("The picture is too large")));
            return;
        }
        // A network error and any status outside 200 to 299 both fail, and a reply with no HTTP
        // status reads as 0.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(key, {}, remoteError(DownloadFailed, reply->errorString()));
            return;
        }
        const QByteArray data = reply->readAll();
        const QString path = cachePathForKey(key);
        // The folder is copied now so that the worker does not read a member that setCacheFolder
        // may change.
        const QString folder = m_cacheFolder;
        QPointer<QVMRemoteImage> self(this);
        // Decoding and writing stay off the main thread.
        QThreadPool::globalInstance()->start([self, data, path, folder, key] {
            const QImage image = QImage::fromData(data);
            // Only bytes that decode are written, and QSaveFile replaces the file only after a
            // complete write, so no partial file appears under the key's name.
            if (!image.isNull() && QFileInfo(platform::AppPaths::ensurePrivate(folder)).isDir()) {
                QSaveFile file(path);
                if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
                    file.commit();
            }
            platform::dispatchAsyncMain([self, image, key] {
                if (!self)
                    return;
                if (image.isNull())
                    self->finish(key, image,
                                 remoteError(NotAnImage, QStringLiteral("The reply is not a picture")));
                else
                    self->finish(key, image, {});
            });
        });
    });
}

void QVMRemoteImage::finish(const QString &key, const QImage &image, const platform::Error &error) {
    // Only images are remembered; a failure is not, so the next request tries again.
    if (!image.isNull())
        m_memory.insert(key, new QImage(image), costOf(image));
    // The queue is taken out before the completions run, so a completion that asks for the same
    // key again starts a new load.
    const QList<LoadCompletion> waiting = m_waiting.take(key);
    for (const LoadCompletion &completion : waiting) {
        if (completion)
            completion(image, error);
    }
}

QImage QVMRemoteImage::placeholderForUrl(const QUrl &url, bool round) {
    QString name = QFileInfo(url.path()).completeBaseName();
    static const QRegularExpression scale(QStringLiteral("@[0-9]+x$"));
    name.remove(scale);
    const QImage placeholder = QVMImage::imageNamed(name);
    return round && !placeholder.isNull() ? QVMUtils::roundedImageWithImage(placeholder) : placeholder;
}

void QVMRemoteImage::setRemoteImage(QObject *control, const Apply &apply, const QUrl &url, bool round,
                                    const QImage &placeholder, const Completion &completion) {
    // The placeholder is shown at once, before the load starts.
    apply(placeholder);
    QPointer<QObject> held(control);
    shared().loadImage(
        url, [held, apply, round, placeholder, completion](const QImage &image, const platform::Error &) {
            const QImage shown =
                image.isNull() ? placeholder : (round ? QVMUtils::roundedImageWithImage(image) : image);
            // The picture is applied only while the control lives, while the completion runs
            // either way.
            if (held)
                apply(shown);
            if (completion)
                completion(shown);
        });
}

// The setter does nothing once the button has been deleted.
QVMRemoteImage::Apply QVMRemoteImage::buttonSetter(QAbstractButton *button) {
    QPointer<QAbstractButton> target(button);
    return [target](const QImage &image) {
        if (target)
            target->setIcon(QIcon(QPixmap::fromImage(image)));
    };
}

// The setter does nothing once the label has been deleted.
QVMRemoteImage::Apply QVMRemoteImage::imageViewSetter(QLabel *imageView) {
    QPointer<QLabel> target(imageView);
    return [target](const QImage &image) {
        if (target)
            target->setPixmap(QPixmap::fromImage(image));
    };
}

void QVMRemoteImage::getRemoteImageForUrl(QAbstractButton *button, const QUrl &url, bool round,
                                          Completion completion) {
    setRemoteImage(button, buttonSetter(button), url, round, placeholderForUrl(url, round), completion);
}

void QVMRemoteImage::getRemoteImageForUrl(QLabel *imageView, const QUrl &url, bool round,
                                          Completion completion) {
    setRemoteImage(imageView, imageViewSetter(imageView), url, round, placeholderForUrl(url, round),
                   completion);
}

QImage QVMRemoteImage::placeholderForPath(const QString &path, bool round) {
    const QImage placeholder = QVMImage::imageNamed(QFileInfo(path).completeBaseName());
    return round && !placeholder.isNull() ? QVMUtils::roundedImageWithImage(placeholder) : placeholder;
}

void QVMRemoteImage::getRemoteImageForUrlString(QAbstractButton *button, const QString &path, bool round,
                                                Completion completion) {
    // With an empty path, the placeholder is applied and the completion runs right away, not on a
    // later turn as with a load.
    if (path.isEmpty()) {
        // Nothing to ask the backend for.
        const QImage placeholder = placeholderForPath(path, round);
        buttonSetter(button)(placeholder);
        if (completion)
            completion(placeholder);
        return;
    }
    setRemoteImage(button, buttonSetter(button), qvUrlForPatch(path), round, placeholderForPath(path, round),
                   completion);
}

void QVMRemoteImage::getRemoteImageForUrlString(QLabel *imageView, const QString &path, bool round,
                                                Completion completion) {
    if (path.isEmpty()) {
        const QImage placeholder = placeholderForPath(path, round);
        imageViewSetter(imageView)(placeholder);
        if (completion)
            completion(placeholder);
        return;
    }
    setRemoteImage(imageView, imageViewSetter(imageView), qvUrlForPatch(path), round,
                   placeholderForPath(path, round), completion);
}

// Reads only the disk cache, on the calling thread, under the same key a load of this path would
// use.
QImage QVMRemoteImage::qvImageFromCacheForPatch(const QString &path) {
    if (path.isEmpty())
        return {};
    return shared().imageFromDiskCacheForKey(cacheKeyForUrl(qvUrlForPatch(path)));
}
