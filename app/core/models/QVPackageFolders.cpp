/*
 * Builds the paths of downloaded language packages under the Caches folder and decides whether a
 * package counts as installed. Every path is joined onto Caches or languagePacksFolder, with one
 * folder per type and, for translation, one folder per direction. Each install test needs two
 * things: the store must hold a downloaded record for the type and code, and the matching folder
 * must pass a file check on disk. readFolder reduces a folder tree to a sorted stamp and a
 * disk-byte total. The megabyte helpers turn byte counts into clamped numbers and text.
 */
#include "core/models/QVPackageFolders.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace QVPackageFolders {

namespace {

// QDir::filePath returns an absolute name as it stands and does not remove "." or ".." parts. A
// name must therefore be checked before it reaches here if the result is to stay below folder.
QString join(const QString &folder, const QString &name) {
    return QDir(folder).filePath(name);
}

bool isFile(const QString &path) {
    return QFileInfo(path).isFile();
}

// Hidden and system entries count, so a folder holding only a dotfile still holds something. A
// missing folder lists nothing and gives false.
bool holdsSomething(const QString &folder) {
    return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A null store or an empty code gives false before any query, so a package with no language code
// is never installed. The record must match type, code and isDownloaded all at once.
bool hasDownloadedRecord(const platform::ObjectStore &store, const QString &type, const QString &code) {
    if (store.isNull() || code.isEmpty())
        return false;
    using platform::Key;
    return !store.objects(QStringLiteral("QVLanguagePackageRealm"))
                .filter(Key(QStringLiteral("languageCode")) == code && Key(QStringLiteral("type")) == type &&
                        Key(QStringLiteral("isDownloaded")) == true)
                .isEmpty();
}

} // namespace

// Both en.spm.model and <code>.spm.model must be regular files. A missing name fails, and so does
// a directory of that name.
bool folderHasTokenizers(const QString &folder, const QString &code) {
    return isFile(englishTokenizerIn(folder)) && isFile(languageTokenizerIn(folder, code));
}

// Both separators are refused on every platform, along with NUL. For example "de" passes, "../de"
// fails on '/', and "a\b" fails on the backslash.
bool isFolderName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString languagePacksFolder() {
    return join(platform::AppPaths::caches(), QStringLiteral("LanguagePacks"));
}

QString folderForType(const QString &type) {
    return join(languagePacksFolder(), type);
}

// OCR archives unpack one level deeper. For "tesseract" this gives .../tesseract/tessdata, while
// any other type unpacks into its own folder.
QString unpackFolderForType(const QString &type) {
    const QString folder = folderForType(type);
    return type == QLatin1String(kOcrType) ? join(folder, QStringLiteral("tessdata")) : folder;
}

QString ocrDataFolder() {
    return folderForType(QString::fromLatin1(kOcrType));
}

QString dictionaryFolder() {
    return folderForType(QString::fromLatin1(kDictionaryType));
}

// The code is not checked here; hasTranslationFiles runs isFolderName on it first. For "de" this
// gives .../opennmt-desktop/en-de.
QString translationFolderFromEnglish(const QString &code) {
    return join(folderForType(QString::fromLatin1(kTranslationType)), QStringLiteral("en-%1").arg(code));
}

// Mirror of the folder above: for "de" this gives .../opennmt-desktop/de-en.
QString translationFolderToEnglish(const QString &code) {
    return join(folderForType(QString::fromLatin1(kTranslationType)), QStringLiteral("%1-en").arg(code));
}

QString englishTokenizerIn(const QString &folder) {
    return join(folder, QStringLiteral("en.spm.model"));
}

QString languageTokenizerIn(const QString &folder, const QString &code) {
    return join(folder, QStringLiteral("%1.spm.model").arg(code));
}

// The last path component of the address is used. An address whose path ends in "/packs/de.zip"
// gives Caches/de.zip. A path ending in "/" has an empty file name and gives an empty result. A
// backslash is refused as well, so no platform can read it as a separator.
QString archivePathForUrl(const QString &packageUrl) {
    const QString name = QUrl(packageUrl).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')))
        return {};
    return join(platform::AppPaths::caches(), name);
}

// Four files are needed: both tokenizers in each of the two direction folders. A code that cannot
// be a folder name fails before any path is built.
bool hasTranslationFiles(const QString &code) {
    if (!isFolderName(code))
        return false;
    return folderHasTokenizers(translationFolderFromEnglish(code), code) &&
           folderHasTokenizers(translationFolderToEnglish(code), code);
}

// The store lookup runs first, and && stops the disk check when no downloaded record exists.
bool isTranslationPackageInstalled(const platform::ObjectStore &store, const QString &code) {
    return hasDownloadedRecord(store, QString::fromLatin1(kTranslationType), code) &&
           hasTranslationFiles(code);
}

// Only the shared tessdata folder is checked for content; no file of the given language is looked
// for.
bool isOcrPackageInstalled(const platform::ObjectStore &store, const QString &code) {
    const QString type = QString::fromLatin1(kOcrType);
    return hasDownloadedRecord(store, type, code) && holdsSomething(unpackFolderForType(type));
}

bool isDictionaryPackageInstalled(const platform::ObjectStore &store, const QString &code) {
    const QString type = QString::fromLatin1(kDictionaryType);
    return hasDownloadedRecord(store, type, code) && holdsSomething(dictionaryFolder());
}

// A type that cannot be a folder name fails before any store or disk access. Unknown types fall
// back to a record check plus a non-empty unpack folder.
bool isPackageInstalled(const platform::ObjectStore &store, const QString &type, const QString &code) {
    if (!isFolderName(type))
        return false;
    if (type == QLatin1String(kTranslationType))
        return isTranslationPackageInstalled(store, code);
    if (type == QLatin1String(kOcrType))
        return isOcrPackageInstalled(store, code);
    if (type == QLatin1String(kDictionaryType))
        return isDictionaryPackageInstalled(store, code);
    return hasDownloadedRecord(store, type, code) && holdsSomething(unpackFolderForType(type));
}

// lstat does not follow links, so a link is recorded as itself. Each line holds the name below the
// folder, the inode, the size, and the modification and status-change times in
// seconds.nanoseconds. If the folder itself cannot be read, the result is an empty stamp and 0
// bytes.
FolderState readFolder(const QString &folder) {
    FolderState state;
    QStringList parts;
    const auto add = [&](const QString &path, const QString &name) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return;
        parts.append(QStringLiteral("%1 %2 %3 %4.%5 %6.%7")
                         .arg(name)
                         .arg(info.st_ino)
                         .arg(info.st_size)
                         .arg(info.st_mtim.tv_sec)
                         .arg(info.st_mtim.tv_nsec)
                         .arg(info.st_ctim.tv_sec)
                         .arg(info.st_ctim.tv_nsec));
        // st_blocks counts 512-byte units. A 10-byte file in one 4096-byte block reports 8 blocks,
        // which adds 4096 bytes.
        state.diskBytes += qint64(info.st_blocks) * 512;
    };
    // The folder itself goes in as ".", so a change to it alone also changes the stamp.
    add(folder, QStringLiteral("."));
    if (parts.isEmpty())
        return {};
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // mid keeps the part below the folder, with its leading separator. Folder "/c/wordnet" and
        // path "/c/wordnet/data/x" give "/data/x".
        add(path, path.mid(folder.size()));
    }
    // Sorting makes the stamp independent of the order in which the iterator returns entries.
    parts.sort();
    state.stamp = parts.join(QLatin1Char('\n'));
    return state;
}

float megabytesFromBytes(double bytes) {
    // 1048576 is 2^20, so 5242880 bytes give 5.0 megabytes.
    const double megabytes = bytes * (1.0 / 1048576.0);
    if (!(megabytes > 0)) // also NaN
        return 0;
    // Beyond the float range the conversion itself would be undefined.
    return static_cast<float>(std::min<double>(megabytes, std::numeric_limits<float>::max()));
}

QString formatMegabytes(double megabytes) {
    // Negative, zero and NaN sizes all show as "0mb".
    if (!(megabytes > 0)) // also NaN
        megabytes = 0;
    // llround of anything from 2^63 on is undefined (in practice the most negative number).
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    // llround rounds halves away from zero, so 2.5 gives "3mb" and 2.4 gives "2mb".
    const long long whole =
        megabytes < kTwoToThe63 ? std::llround(megabytes) : std::numeric_limits<long long>::max();
    return QStringLiteral("%1mb").arg(whole);
}

QString formatMegabytesTenths(double megabytes, QChar decimalPoint) {
    // Example: 3.46 gives 34.6 tenths, which rounds to 35, shown as "3" + point + "5" = "3.5". A
    // count that is never negative keeps / and % as plain digits. Negative or NaN input shows
    // "0.0".
    const double tenths = megabytes > 0 ? megabytes * 10 : 0; // also NaN
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    const long long count =
        tenths < kTwoToThe63 ? std::llround(tenths) : std::numeric_limits<long long>::max();
    return QString::number(count / 10) + decimalPoint + QString::number(count % 10);
}

} // namespace QVPackageFolders
