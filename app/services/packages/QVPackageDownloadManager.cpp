/*
 * Downloads language packages through the QVDownloadManager machinery, unpacks them, and keeps the
 * catalogue's downloaded flag in step with the files. downloadPackage checks the address and
 * folder names and then starts or resumes a transfer. The blocks it passes report progress and, on
 * completion, look the record up again and call savePackage. savePackage unpacks on the global
 * thread pool, deletes the archive, and hops back to the main thread, where finishInstall sets
 * isDownloaded and calls success or failure. deletePackage reverses this by removing the files and
 * clearing the flag on every record that shared them. The blocks hold a weak_ptr to m_lifetime and
 * check it before touching the network indicator or installing.
 */
#include "services/packages/QVPackageDownloadManager.h"

#include "core/models/QVPackageFolders.h"
#include "services/offline/QVDamagedPackages.h"
#include "services/packages/QVPackageUnpacker.h"
#include "services/packages/QVTranslationSlots.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"

#include "platform/AppPaths.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace {

platform::Error packageError(int code, const QString &description) {
    return platform::Error(QString::fromLatin1(QVPackageDownloadManager::kErrorDomain), code, description);
}

bool isTranslationType(const QString &type) {
    return type == QLatin1String(QVPackageFolders::kTranslationType);
}

// A package whose type (or, for translations, language code) cannot stand as
// a folder name would send its files, or a deletion, outside the package folders.
platform::Error folderNameError(const QVLanguagePackageRealm &package) {
    // The type always becomes a folder name; the language code becomes one only for translation
    // packages, so only then must it pass as well. Anything isFolderName rejects fails with
    // BadFolderName before any file is written or deleted.
    const QString type = package.type();
    if (QVPackageFolders::isFolderName(type) &&
        (!isTranslationType(type) || QVPackageFolders::isFolderName(package.languageCode())))
        return {};
    return packageError(QVPackageDownloadManager::BadFolderName,
                        QStringLiteral("The package names no usable folder."));
}

void logFolderContents(const QString &folder) {
    const QDir dir(folder);
    // A missing destination is logged as a MissingArchive error under the listing tag rather than
    // reported to a caller; the listing itself only feeds the developer log.
    if (!dir.exists()) {
        DevLogger::logError(packageError(QVPackageDownloadManager::MissingArchive,
                                         QStringLiteral("The package folder is missing.")),
                            QString::fromLatin1(QVPackageDownloadManager::kListingError));
        return;
    }
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names)
        DevLog(QStringLiteral("%@"), name);
}

// Main thread: marks the package installed and answers the caller.
void finishInstall(const QString &packageUrl, const QString &archivePath, const platform::Error &unpackError,
                   const QVPackageDownloadManager::Success &success,
                   const QVPackageDownloadManager::Failure &failure) {
    // The steps run in a fixed order: unpack failure, store that will not open (its open error is
    // passed on), record gone from the catalogue (NoRecord), failed write. Only after all of these
    // pass is the package marked installed and success called.
    if (unpackError) {
        DevLogger::logError(unpackError, QString::fromLatin1(QVPackageDownloadManager::kUnzipError));
        if (failure)
            failure(unpackError);
        return;
    }
    platform::Error openError;
    const platform::ObjectStore store = platform::ObjectStore::defaultStore(&openError);
    const QVLanguagePackageRealm record(
        store.isNull() ? platform::Object()
                       : store.objectForPrimaryKey(QVLanguagePackageRealm::storeClassName(), packageUrl));
    if (record.isNull()) {
        const platform::Error error =
            store.isNull() ? openError
                           : packageError(QVPackageDownloadManager::NoRecord,
                                          QStringLiteral("The package is no longer in the catalogue."));
        DevLogger::logError(error, QString::fromLatin1(QVPackageDownloadManager::kUnzipError));
        if (failure)
            failure(error);
        return;
    }
    // A failed write reaches the caller but, unlike the earlier failures, is not logged here.
    const platform::Error written =
        store.write([&](platform::Transaction &tx) { record.setIsDownloaded(tx, true); });
    if (written) {
        if (failure)
            failure(written);
        return;
    }
    // Installed again: its new files are tried afresh.
    if (isTranslationType(record.type()))
        QVDamagedPackages::shared().forget(record.languageCode());
    DevLog(QString::fromLatin1(QVPackageDownloadManager::kSavedFormat), archivePath);
    // The path handed to success is where the archive was; the worker has already deleted that
    // file.
    if (success)
        success(archivePath);
}

} // namespace

QVPackageDownloadManager &QVPackageDownloadManager::sharedManager() {
    // Allocated once on first use and never deleted, so the instance lives until the process
    // exits.
    static QVPackageDownloadManager *instance = new QVPackageDownloadManager;
    return *instance;
}

QString QVPackageDownloadManager::filePathForPackage(const QVLanguagePackageRealm &package) {
    // The folder depends only on the type, so packages of one non-translation type unpack into the
    // same folder.
    return QVPackageFolders::unpackFolderForType(package.type());
}

QString QVPackageDownloadManager::createPackagePathIfNeed(const QVLanguagePackageRealm &package) {
    return platform::AppPaths::ensurePrivate(filePathForPackage(package));
}

QStringList QVPackageDownloadManager::pathsForSynaptraPackage(const QVLanguagePackageRealm &package) {
    const QString code = package.languageCode();
    // The list always holds two folders, from-English first and then to-English, for the package's
    // language code.
    return {QVPackageFolders::translationFolderFromEnglish(code),
            QVPackageFolders::translationFolderToEnglish(code)};
}

QVDownloadManager::ProgressBlock QVPackageDownloadManager::reportProgress(const Progress &progress) {
    const std::weak_ptr<int> alive = m_lifetime;
    // When the manager's lifetime token has expired, progress still reaches the caller's block but
    // the network indicator is left alone.
    return [this, alive, progress](double value) {
        if (!alive.expired())
            showNetworkActivityIndicator(true);
        if (progress)
            progress(value);
    };
}

QVDownloadManager::CompletionBlock
QVPackageDownloadManager::installAfterDownload(const QVLanguagePackageRealm &package, const Success &success,
                                               const Failure &failure) {
    const std::weak_ptr<int> alive = m_lifetime;
    const QString packageUrl = package.packageUrl();
    const QString archivePath = QVPackageFolders::archivePathForUrl(packageUrl);
    return [this, alive, packageUrl, archivePath, success, failure](bool finished,
                                                                    const platform::Error &error) {
        // If the manager has gone, neither success nor failure is ever called for this download.
        if (alive.expired())
            return;
        showNetworkActivityIndicator(false);
        if (!finished) {
            if (failure)
                failure(error);
            return;
        }
        const platform::ObjectStore store = platform::ObjectStore::defaultStore();
        // The record is fetched again by URL because the catalogue may have dropped the package
        // during the download; in that case the archive is removed and NoRecord is reported.
        const QVLanguagePackageRealm record(
            store.isNull() ? platform::Object()
                           : store.objectForPrimaryKey(QVLanguagePackageRealm::storeClassName(), packageUrl));
        if (record.isNull()) {
            QFile::remove(archivePath);
            if (failure)
                failure(packageError(NoRecord, QStringLiteral("The package is no longer in the catalogue.")));
            return;
        }
        savePackage(record, archivePath, success, failure);
    };
}

void QVPackageDownloadManager::downloadPackage(const QVLanguagePackageRealm &package,
                                               const Progress &progress, const Success &success,
                                               const Failure &failure) {
    const QString url = package.packageUrl();
    const QString archivePath = QVPackageFolders::archivePathForUrl(url);
    // An address that yields no archive path is rejected as BadAddress before any network or file
    // work.
    if (archivePath.isEmpty()) {
        if (failure)
            failure(packageError(BadAddress, QStringLiteral("The package has no archive address.")));
        return;
    }
    if (const platform::Error error = folderNameError(package)) {
        if (failure)
            failure(error);
        return;
    }
    const QString name = QFileInfo(archivePath).fileName();
    // A zero return is taken to mean a transfer for this URL is already running, so the blocks are
    // attached to it through isPackageDownloading.
    if (!fileDownloadCompletedForUrl(url)) {
        // A paused download resumes with these blocks; a running one takes them over.
        if (downloadOrResumeFileForURL(url, name, QString(), reportProgress(progress),
                                       installAfterDownload(package, success, failure), true) == 0)
            isPackageDownloading(package, progress, success, failure);
        return;
    }
    // Nothing downloads it now, so an archive there is an earlier run's.
    if (!deleteFileWithName(name)) {
        if (failure)
            failure(packageError(MissingArchive, QStringLiteral("An earlier archive cannot be removed.")));
        return;
    }
    downloadOrResumeFileForURL(url, name, QString(), reportProgress(progress),
                               installAfterDownload(package, success, failure), true);
}

bool QVPackageDownloadManager::isPackageDownloading(const QVLanguagePackageRealm &package,
                                                    const Progress &progress, const Success &success,
                                                    const Failure &failure) {
    return isFileDownloadingForUrl(package.packageUrl(), reportProgress(progress),
                                   installAfterDownload(package, success, failure));
}

void QVPackageDownloadManager::savePackage(const QVLanguagePackageRealm &package, const QString &archivePath,
                                           const Success &success, const Failure &failure) {
    // Both checks run again here because the file may be gone and the record may have changed
    // since downloadPackage ran; a bad folder name also discards the archive.
    if (!QFileInfo(archivePath).isFile()) {
        if (failure)
            failure(packageError(MissingArchive, QStringLiteral("The downloaded archive is missing.")));
        return;
    }
    if (const platform::Error error = folderNameError(package)) {
        QFile::remove(archivePath);
        DevLogger::logError(error, QString::fromLatin1(kUnzipError));
        if (failure)
            failure(error);
        return;
    }
    // The unpack makes the folder once it has something to put in it.
    const QString destination = filePathForPackage(package);
    DevLog(QString::fromLatin1(kDestinationFormat), destination, archivePath);
    DevLog(QString::fromLatin1(kStartUnzip));
    // packageSize is read as MiB and converted to bytes; e.g. 12 gives 12 × 1048576 = 12582912. A
    // size that is not positive, or is too large for qint64 (9e18 or more), is passed as 0.
    const double listedBytes = double(package.packageSize()) * 1048576.0;
    const QVPackageUnpacker::Request request{archivePath, destination, package.type(), package.languageCode(),
                                             listedBytes > 0 && listedBytes < 9e18 ? qint64(listedBytes) : 0};
    const QString packageUrl = package.packageUrl();
    // The request and callbacks are captured by value because the worker runs after this call
    // returns. The archive is removed whether or not the unpack succeeds.
    QThreadPool::globalInstance()->start([request, packageUrl, success, failure] {
        const platform::Error error = QVPackageUnpacker::unpack(request);
        DevLog(QString::fromLatin1(kUnzipped));
        QFile::remove(request.archivePath);
        logFolderContents(request.destination);
        if (!error && success)
            DevLog(QString::fromLatin1(kUnzipSuccessFormat), request.archivePath);
        // Store writes and the caller's blocks run back on the main thread, in finishInstall.
        platform::dispatchAsyncMain([packageUrl, request, error, success, failure] {
            finishInstall(packageUrl, request.archivePath, error, success, failure);
        });
    });
}

void QVPackageDownloadManager::pauseDownloadForPackage(const QVLanguagePackageRealm &package,
                                                       const std::function<void(bool)> &success) {
    pauseDownloadForUrl(package.packageUrl(), success);
}

bool QVPackageDownloadManager::deletePackage(const QVLanguagePackageRealm &package) {
    // The name check comes first, so a package with an unusable type or code never reaches a
    // recursive removal.
    if (const platform::Error error = folderNameError(package)) {
        DevLogger::logError(error, QStringLiteral("deletePackage"));
        return false;
    }
    const QString type = package.type();
    const QString code = package.languageCode();
    bool removed = true;
    // A translation package leaves readers' sight in one step, links and all.
    if (isTranslationType(type)) {
        // A translation language has its own folders, removed through QVTranslationSlots; the
        // other types share one folder, which is deleted whole, and a folder already gone counts
        // as removed.
        removed = QVTranslationSlots::remove(QVPackageFolders::folderForType(type), code);
    } else {
        const QString folder = filePathForPackage(package);
        removed = !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
    }
    if (isTranslationType(type))
        QVDamagedPackages::shared().forget(code);
    // Translation folders belong to one language; the other kinds share one
    // folder, so every package of the kind lost its files.
    using platform::Key;
    // The predicate matches every record of the type, narrowed to the language code only for
    // translations. Deleting an OCR package therefore clears isDownloaded on every OCR record,
    // since they shared the deleted folder.
    platform::Predicate gone = Key(QStringLiteral("type")) == type;
    if (isTranslationType(type))
        gone = gone && Key(QStringLiteral("languageCode")) == code;
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    // The files may already be gone when the store cannot open; the result is still false because
    // the flags were not cleared.
    if (store.isNull())
        return false;
    const platform::Error error = store.write([&](platform::Transaction &tx) {
        const QList<QVLanguagePackageRealm> records = store.objects(QVLanguagePackageRealm::storeClassName())
                                                          .filter(gone)
                                                          .toList<QVLanguagePackageRealm>();
        for (const QVLanguagePackageRealm &record : records)
            record.setIsDownloaded(tx, false);
    });
    if (error) {
        DevLogger::logError(error, QStringLiteral("deletePackage"));
        return false;
    }
    // The result is true only when both the files and every matching flag are gone; a failed write
    // returns false even after the files were removed.
    return removed;
}

bool QVPackageDownloadManager::isDownloadedPackage(const QVLanguagePackageRealm &package) const {
    // The answer comes from QVPackageFolders, looked up by type and language code against the
    // default store, not from this record's own flag.
    return QVPackageFolders::isPackageInstalled(platform::ObjectStore::defaultStore(), package.type(),
                                                package.languageCode());
}
