#include "services/packages/QVTranslationSlots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLinkPrefix = QStringLiteral(".package-");
const QString kVersionMark = QStringLiteral(".v");
constexpr int kVersionIdLength = 8;

QByteArray bytes(const QString &path) {
    return QFile::encodeName(path);
}

QString linkName(const QString &code) {
    return kLinkPrefix + code;
}

QStringList directionsOf(const QString &code) {
    return {QStringLiteral("en-") + code, code + QStringLiteral("-en")};
}

// What the link at the path holds; empty when it is no link.
QString linkTarget(const QString &path) {
    char buffer[4096];
    const ssize_t length = ::readlink(bytes(path).constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return {};
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

bool isEntry(const QString &path) {
    struct stat info {};
    return ::lstat(bytes(path).constData(), &info) == 0;
}

bool isRealFolder(const QString &path) {
    struct stat info {};
    return ::lstat(bytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes what is at the path, a link itself and never what it points to.
bool removeEntry(const QString &path) {
    if (isRealFolder(path))
        return QDir(path).removeRecursively();
    return ::unlink(bytes(path).constData()) == 0 || errno == ENOENT;
}

// The direction entry is the fixed link to the code's slot.
bool isSlotLink(const QString &folder, const QString &code, const QString &direction) {
    return linkTarget(QDir(folder).filePath(direction)) == linkName(code) + QLatin1Char('/') + direction;
}

// Fresh names in the scratch folder for links on their way into place.
class Scratch {
public:
    explicit Scratch(const QString &folder) : m_folder(folder) {}
    QString next() { return QDir(m_folder).filePath(QStringLiteral("swap-%1").arg(++m_count)); }

private:
    QString m_folder;
    int m_count = 0;
};

// Puts a link holding `target` at `path` in one step; what was there goes to the scratch folder.
bool placeLink(const QString &target, const QString &path, Scratch &scratch) {
    const QString temporary = scratch.next();
    return ::symlink(bytes(target).constData(), bytes(temporary).constData()) == 0 &&
           QVTranslationSlots::exchange(temporary, path);
}

QString newVersion(const QString &folder, const QString &code) {
    for (;;) {
        const QString id = QString::number(QRandomGenerator::global()->generate() | 0x80000000u, 16);
        const QString name = linkName(code) + kVersionMark + id.right(kVersionIdLength);
        if (!isEntry(QDir(folder).filePath(name)))
            return name;
    }
}

// The code whose version the name is; empty for any other name.
QString versionCode(const QString &name) {
    const qsizetype mark = name.size() - kVersionIdLength - kVersionMark.size();
    if (!name.startsWith(kLinkPrefix) || mark <= kLinkPrefix.size() || name.mid(mark, 2) != kVersionMark)
        return {};
    bool hex = false;
    name.mid(mark + 2).toUInt(&hex, 16);
    return hex ? name.mid(kLinkPrefix.size(), mark - kLinkPrefix.size()) : QString();
}

void removeOtherVersions(const QString &folder, const QString &code, const QString &kept) {
    const QStringList names = QDir(folder).entryList({linkName(code) + kVersionMark + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name != kept && versionCode(name) == code)
            removeEntry(QDir(folder).filePath(name));
    }
}

// A copy that shares the files' storage (links to the same files), so keeping a package aside
// costs neither time nor space; a copy where the disk refuses links.
bool linkCopy(const QString &from, const QString &to) {
    if (::mkdir(bytes(to).constData(), 0700) != 0)
        return false;
    const QFileInfoList items =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &item : items) {
        const QString target = QDir(to).filePath(item.fileName());
        bool copied = false;
        if (item.isSymLink())
            copied =
                ::symlink(bytes(linkTarget(item.filePath())).constData(), bytes(target).constData()) == 0;
        else if (item.isDir())
            copied = linkCopy(item.filePath(), target);
        else if (item.isFile())
            copied = ::link(bytes(item.filePath()).constData(), bytes(target).constData()) == 0 ||
                     QFile::copy(item.filePath(), target);
        if (!copied)
            return false;
    }
    return true;
}

} // namespace

bool QVTranslationSlots::install(const QString &folder, const QString &code, const QString &staged,
                                 const QString &scratchFolder, const Step &step, QString *reason) {
    const auto stepDone = [&](const char *name) {
        if (step)
            step(name);
    };
    const QDir dir(folder);
    Scratch scratch(scratchFolder);
    const QString link = dir.filePath(linkName(code));
    const QString version = newVersion(folder, code);
    if (::rename(bytes(staged).constData(), bytes(dir.filePath(version)).constData()) != 0) {
        *reason = QStringLiteral("cannot move the package into its folder");
        return false;
    }
    stepDone("versioned");
    const auto fail = [&](const QString &why) {
        removeEntry(dir.filePath(version));
        *reason = why;
        return false;
    };

    // Plain direction folders come under the link first, as they are: a copy of them (sharing
    // their files) becomes the slot, then each folder gives way to its link.
    QStringList plain;
    for (const QString &direction : directionsOf(code)) {
        if (isEntry(dir.filePath(direction)) && !isSlotLink(folder, code, direction))
            plain.append(direction);
    }
    if (!plain.isEmpty()) {
        const QString copy = QDir(scratchFolder).filePath(QStringLiteral("installed"));
        if (::mkdir(bytes(copy).constData(), 0700) != 0)
            return fail(QStringLiteral("cannot keep the installed package aside"));
        for (const QString &direction : plain) {
            if (QFileInfo(dir.filePath(direction)).isDir() &&
                !linkCopy(dir.filePath(direction), QDir(copy).filePath(direction)))
                return fail(QStringLiteral("cannot keep the installed %1 aside").arg(direction));
        }
        const QString earlier = newVersion(folder, code);
        if (::rename(bytes(copy).constData(), bytes(dir.filePath(earlier)).constData()) != 0)
            return fail(QStringLiteral("cannot keep the installed package aside"));
        stepDone("kept");
        if (!placeLink(earlier, link, scratch))
            return fail(QStringLiteral("cannot link the installed package"));
        stepDone("pointed");
        for (const QString &direction : plain) {
            if (!placeLink(linkName(code) + QLatin1Char('/') + direction, dir.filePath(direction), scratch))
                return fail(QStringLiteral("cannot link the installed %1").arg(direction));
            stepDone("linked");
        }
    }

    // The one step that makes the new package the installed one.
    if (!placeLink(version, link, scratch))
        return fail(QStringLiteral("cannot switch to the new package"));
    stepDone("switched");
    for (const QString &direction : directionsOf(code)) {
        if (isSlotLink(folder, code, direction))
            continue;
        if (!placeLink(linkName(code) + QLatin1Char('/') + direction, dir.filePath(direction), scratch)) {
            *reason = QStringLiteral("cannot link %1").arg(direction);
            return false;
        }
        stepDone("linked");
    }
    removeOtherVersions(folder, code, version);
    return true;
}

bool QVTranslationSlots::exchange(const QString &from, const QString &to) {
    if (!isEntry(to))
        return ::rename(bytes(from).constData(), bytes(to).constData()) == 0;
    if (::renameat2(AT_FDCWD, bytes(from).constData(), AT_FDCWD, bytes(to).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot exchange: two renames, with a moment between them.
    const QString aside = from + QStringLiteral(".aside");
    return ::rename(bytes(to).constData(), bytes(aside).constData()) == 0 &&
           ::rename(bytes(from).constData(), bytes(to).constData()) == 0 &&
           ::rename(bytes(aside).constData(), bytes(from).constData()) == 0;
}

bool QVTranslationSlots::remove(const QString &folder, const QString &code) {
    const QDir dir(folder);
    bool removed = removeEntry(dir.filePath(linkName(code)));
    for (const QString &direction : directionsOf(code))
        removed = removeEntry(dir.filePath(direction)) && removed;
    removeOtherVersions(folder, code, QString());
    return removed;
}

void QVTranslationSlots::finishInterrupted(const QString &folder, const QString &scratchFolder) {
    const QDir dir(folder);
    Scratch scratch(scratchFolder);
    QHash<QString, QString> current; // code -> the version its link names
    const QStringList names =
        dir.entryList({kLinkPrefix + QLatin1Char('*')},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString target = linkTarget(dir.filePath(name));
        if (target.isEmpty() || !versionCode(name).isEmpty())
            continue;
        const QString code = name.mid(kLinkPrefix.size());
        if (versionCode(target) != code || !isRealFolder(dir.filePath(target))) {
            // A slot without its package (a removal was cut): readers find nothing through it already.
            removeEntry(dir.filePath(name));
            for (const QString &direction : directionsOf(code)) {
                if (isSlotLink(folder, code, direction))
                    removeEntry(dir.filePath(direction));
            }
            continue;
        }
        current.insert(code, target);
        for (const QString &direction : directionsOf(code)) {
            // A folder still here was copied into the slot before the slot was named.
            if (!isSlotLink(folder, code, direction))
                placeLink(name + QLatin1Char('/') + direction, dir.filePath(direction), scratch);
        }
    }
    for (const QString &name : names) {
        const QString code = versionCode(name);
        if (!code.isEmpty() && current.value(code) != name && isRealFolder(dir.filePath(name)))
            removeEntry(dir.filePath(name));
    }
}
