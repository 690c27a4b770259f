/*
 * Tracks which translation packages and recognition data are on disk and brings the stored package
 * records in line with them. Each watcher change restarts a 300 ms single-shot timer, so a burst
 * of changes leads to one rescan after it settles. rescan() reads the folders on a pool thread
 * through the static scan(), and apply() takes the result back on the main thread: it stores
 * sizes, restores records for packages found without one, and posts kChangedNotification.
 * m_scanning and m_again keep one scan running at a time, with at most one more queued. Nothing is
 * watched until start() sets the folders.
 */
#include "services/packages/QVPackageWatch.h"

#include "services/offline/QVDamagedPackages.h"
#include "services/offline/QVOfflinePackagesService.h"
#include "services/packages/QVPackageUnpacker.h"

#include "core/DevLogger.h"
#include "core/models/QVPackageFolders.h"
#include "core/models/QVPackagesMapper.h"
#include "core/models/QVPackagesRealm.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace {

const QString kEnglish = QStringLiteral("en");
constexpr int kSettleMs = 300;

// Both direction folders of a package the scan found complete still hold their tokenizers.
bool isStillThere(const QString &folder, const QString &code) {
    // The folders are checked again at the time of the call, so a package deleted after the scan
    // is not counted.
    const QDir dir(folder);
    return QVPackageFolders::folderHasTokenizers(dir.filePath(kEnglish + QLatin1Char('-') + code), code) &&
           QVPackageFolders::folderHasTokenizers(dir.filePath(code + QLatin1Char('-') + kEnglish), code);
}

// Climbs from path to the first ancestor that is a folder; the root stops the climb because its
// parent is itself.
QString nearestFolder(QString path) {
    while (!QFileInfo(path).isDir() && path != QFileInfo(path).path())
        path = QFileInfo(path).path();
    return path;
}

} // namespace

// Created once on first use and never deleted, so it stays valid for the lambdas that other
// threads queue to the main thread.
QVPackageWatch &QVPackageWatch::shared() {
    static QVPackageWatch *instance = new QVPackageWatch;
    return *instance;
}

QVPackageWatch::QVPackageWatch() {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &QVPackageWatch::rescan);
    // Each change restarts the timer, so the rescan comes 300 ms after the last change in a burst.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void QVPackageWatch::start() {
    const QString folder =
        QVPackageFolders::folderForType(QString::fromLatin1(QVPackageFolders::kTranslationType));
    // Only a new folder resets the state and ends interrupted installs; calling start again with
    // the same folder just rewatches and rescans.
    if (folder != m_folder) {
        stop();
        m_folder = folder;
        // An install a kill cut short is ended; the watch sees what that changes.
        QThreadPool::globalInstance()->start([] { QVPackageUnpacker::finishInterrupted(); });
        m_ocrFolder = QVPackageFolders::unpackFolderForType(QString::fromLatin1(QVPackageFolders::kOcrType));
    }
    watchFolder();
    rescan();
}

// The folders are made by the first install, not here: until then the nearest folder above each
// that exists is watched, for the moment it appears. The recognition files' parent is watched too:
// it stays when a delete takes their folder.
void QVPackageWatch::watchFolder() {
    if (m_folder.isEmpty())
        return;
    QStringList wanted = {nearestFolder(m_folder), nearestFolder(QVPackageFolders::ocrDataFolder())};
    if (QFileInfo(m_ocrFolder).isDir())
        wanted << m_ocrFolder;
    const QStringList current = m_watcher.directories();
    for (const QString &path : current) {
        // Paths inside the translations folder are kept, since those are the direction folders
        // apply() adds.
        if (!wanted.contains(path) && !path.startsWith(m_folder + QLatin1Char('/')))
            m_watcher.removePath(path);
    }
    for (const QString &path : std::as_const(wanted)) {
        if (!current.contains(path))
            m_watcher.addPath(path);
    }
}

void QVPackageWatch::stop() {
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_settle.stop();
    m_folder.clear();
    m_ocrFolder.clear();
    m_diskBytes.clear();
    m_ocrBytes.clear();
}

// -1 means the last scan found no complete package with that code.
qint64 QVPackageWatch::diskBytes(const QString &code) const {
    return m_diskBytes.value(code, -1);
}

// Sums the sizes found for the given names, or -1 when none was found. Example: with only "a" at
// 10 bytes, {"a", "b"} gives 10 and {"b"} gives -1.
qint64 QVPackageWatch::ocrDiskBytes(const QStringList &names) const {
    qint64 bytes = -1;
    for (const QString &name : names) {
        const auto found = m_ocrBytes.constFind(name);
        if (found != m_ocrBytes.constEnd())
            bytes = qMax<qint64>(bytes, 0) + found.value();
    }
    return bytes;
}

void QVPackageWatch::rescan() {
    // A change that comes during a scan only marks another one, which apply() starts when the
    // current scan returns.
    if (m_scanning) {
        m_again = true;
        return;
    }
    m_scanning = true;
    watchFolder();
    // Copies are captured so the pool thread never reads members the main thread may change.
    const QString folder = m_folder;
    const QString ocrFolder = m_ocrFolder;
    QThreadPool::globalInstance()->start([folder, ocrFolder] {
        const Scan result = scan(folder, ocrFolder);
        platform::dispatchAsyncMain([result] { shared().apply(result); });
    });
}

void QVPackageWatch::apply(const Scan &result) {
    m_scanning = false;
    // A scan of a folder that start() has since replaced is dropped, apart from the rescheduling
    // below.
    if (result.folder == m_folder) {
        if (const platform::Error error = restoreRecords(platform::ObjectStore::defaultStore(), result))
            DevLogger::logError(error, QStringLiteral("restoreRecords"));
        QVDamagedPackages::shared().forgetChanged(result.stamps);
        m_diskBytes.clear();
        for (auto it = result.diskBytes.cbegin(); it != result.diskBytes.cend(); ++it) {
            // Sizes are kept only for packages whose tokenizers are still there now, not just at
            // scan time.
            if (isStillThere(result.folder, it.key()))
                m_diskBytes.insert(it.key(), it.value());
        }
        m_ocrBytes = result.ocrBytes;
        // Files replaced inside a package's folders are seen too.
        QStringList folders = result.stamps.keys();
        if (!result.ocrFolder.isEmpty())
            folders << QVPackageFolders::ocrDataFolder() << result.ocrFolder;
        for (const QString &watched : std::as_const(folders)) {
            if (!m_watcher.directories().contains(watched))
                m_watcher.addPath(watched);
        }
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kChangedNotification));
    }
    // Rescans when a change came during the scan, or when the result was for a folder that has
    // since been replaced by a non-empty one.
    if (m_again || (result.folder != m_folder && !m_folder.isEmpty())) {
        m_again = false;
        rescan();
    }
}

QVPackageWatch::Scan QVPackageWatch::scan(const QString &folder, const QString &ocrFolder) {
    Scan result;
    result.folder = folder;
    result.ocrFolder = ocrFolder;
    if (!ocrFolder.isEmpty()) {
        // Files are grouped by the part of the name before the first dot, so "x.a" and "x.b" both
        // add to the sum under "x".
        const QFileInfoList files = QDir(ocrFolder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : files)
            result.ocrBytes[file.fileName().section(QLatin1Char('.'), 0, 0)] +=
                QVPackageFolders::readFolder(file.filePath()).diskBytes;
    }
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        // Each package is found by its "en-<code>" folder and counts only if "<code>-en" is there
        // too.
        if (!name.startsWith(kEnglish + QLatin1Char('-')))
            continue;
        const QString code = name.mid(kEnglish.size() + 1);
        const QString toEnglish = QDir(folder).filePath(code + QLatin1Char('-') + kEnglish);
        if (!QVPackageFolders::isFolderName(code) || !names.contains(QFileInfo(toEnglish).fileName()))
            continue;
        qint64 bytes = 0;
        bool complete = true;
        for (const QString &direction : {QDir(folder).filePath(name), toEnglish}) {
            const QVPackageFolders::FolderState state = QVPackageFolders::readFolder(direction);
            // Stamps are kept for both folders even when a package is incomplete, so forgetChanged
            // and the watcher also cover half-present packages.
            result.stamps.insert(direction, state.stamp);
            bytes += state.diskBytes;
            complete = complete && QVPackageFolders::folderHasTokenizers(direction, code);
        }
        // The sum of both folders' sizes is recorded only when both have their tokenizers.
        if (complete)
            result.diskBytes.insert(code, bytes);
    }
    return result;
}

// Marks as downloaded, or creates, the record of each complete package on disk that has no
// downloaded record; a null store means there is nothing to do.
platform::Error QVPackageWatch::restoreRecords(const platform::ObjectStore &store, const Scan &found) {
    if (store.isNull())
        return {};
    using platform::Key;
    const QString type = QString::fromLatin1(QVPackageFolders::kTranslationType);
    const auto recordsOf = [&](const QString &code) {
        return store.objects(QVLanguagePackageRealm::storeClassName())
            .filter(Key(QStringLiteral("languageCode")) == code && Key(QStringLiteral("type")) == type);
    };
    QStringList missing;
    for (auto it = found.diskBytes.cbegin(); it != found.diskBytes.cend(); ++it) {
        // Read before a delete, applied after it: the package is gone, whatever the read said.
        if (recordsOf(it.key()).filter(Key(QStringLiteral("isDownloaded")) == true).isEmpty() &&
            isStillThere(found.folder, it.key()))
            missing.append(it.key());
    }
    if (missing.isEmpty())
        return {};
    // All changes go into one write transaction.
    return store.write([&](platform::Transaction &tx) {
        for (const QString &code : missing) {
            const platform::Results records = recordsOf(code);
            // An existing record for the code is marked downloaded; when there are several, the
            // first is used.
            if (!records.isEmpty()) {
                QVLanguagePackageRealm(records.first()).setIsDownloaded(tx, true);
                continue;
            }
            const QString name = QVOfflinePackagesService::languageNameForCode(code);
            // The restored record points at the package's "<code>-en" folder and gives its size in
            // megabytes, taken from the scan.
            const platform::Object package = tx.createOrUpdate(
                QVLanguagePackageRealm::storeClassName(),
                {{QStringLiteral("packageUrl"),
                  QVLanguagePackageRealm::restoredPackageUrl(
                      QDir(found.folder).filePath(code + QStringLiteral("-en")))},
                 {QStringLiteral("languageCode"), code},
                 {QStringLiteral("localName"), name},
                 {QStringLiteral("type"), type},
                 {QStringLiteral("packageSize"),
                  QVPackageFolders::megabytesFromBytes(double(found.diskBytes.value(code)))},
                 {QStringLiteral("isDownloaded"), true}});
            // The package joins its language's group when one exists; otherwise a group is created
            // with it as the only package and with an image URL, which is an empty string when
            // none is known.
            const QVPackagesRealm group(store.objectForPrimaryKey(QVPackagesRealm::storeClassName(), code));
            if (!group.isNull()) {
                group.packages().append(tx, package);
                continue;
            }
            const QString image = QVPackagesMapper::imageUrlForLanguage(store, code);
            tx.createOrUpdate(QVPackagesRealm::storeClassName(),
                              {{QStringLiteral("languageCode"), code},
                               {QStringLiteral("localName"), name},
                               {QStringLiteral("imageUrl"), image.isNull() ? QStringLiteral("") : image},
                               {QStringLiteral("packages"), QVariantList{QVariant::fromValue(package)}}});
        }
    });
}
