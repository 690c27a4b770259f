#include "UserDefaults.h"

#include "AppPaths.h"
#include "EnglishWhileBuilding.h"
#include "IntegerValue.h"
#include "ProblemReporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString defaultFile() {
    return QDir(AppPaths::configLocation()).filePath(QStringLiteral("user-defaults.ini"));
}

// Made (or narrowed) to 0600 before QSettings writes: its atomic saves keep the mode
// of the file they replace, so the token never sits in a world-readable file.
void restrictToOwner(const QString &filePath) {
    const int fd =
        ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

// Made only before the first write, with its folder: a tool that merely reads the settings leaves
// neither behind.
void createForWrite(const QString &filePath) {
    if (QFileInfo::exists(filePath))
        return;
    const QString folder = QFileInfo(filePath).absolutePath();
    if (folder == QFileInfo(AppPaths::configLocation()).absoluteFilePath())
        AppPaths::ensurePrivate(AppPaths::config());
    else
        QDir().mkpath(folder);
    restrictToOwner(filePath);
}

// Something QSettings would take for an empty file and write over at the first change: a file this
// user may not read, or no file at all (a folder). Opened without blocking: a pipe in its place too.
bool isUnreadable(const QString &filePath) {
    const int fd =
        ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR; // nothing there to keep
    struct stat info {};
    const bool file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return !file;
}

QString asideName(const QString &filePath) {
    return filePath + QStringLiteral(".damaged-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Called outside the lock: a reporter may well read the defaults.
void reportUnwritable(const QString &path) {
    if (path.isEmpty())
        return;
    qWarning("[defaults] cannot write %s: settings are kept in memory for this run only", qPrintable(path));
    reportProblem(QStringLiteral("User defaults not saved"), {{QStringLiteral("path"), path}});
}

bool truthy(const QVariant &value) {
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("yes") || text == QLatin1String("true"))
            return true;
        return text.toDouble() != 0;
    }
    return value.toBool();
}

// Says once per key that its stored number does not fit; the value itself may be user text and stays out.
void warnOutOfRangeOnce(const QString &key) {
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(key))
        return;
    warned.insert(key);
    qWarning("[defaults] \"%s\" holds a number outside the 64-bit range; reading its default",
             qPrintable(key));
}

bool isScalar(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

// Whether writing `value` would leave the file as it is. The file holds text, so a number, a flag
// and a string are the same value when they read the same.
bool sameAsStored(const QVariant &stored, const QVariant &value) {
    if (!stored.isValid())
        return false;
    if (stored.typeId() == value.typeId())
        return stored == value;
    return isScalar(stored) && isScalar(value) && stored.toString() == value.toString();
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath, QObject *parent) : QObject(parent) {
    open(filePath);
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard() {
    static UserDefaults *instance = [] {
        // Opening an unreadable file may ask Qt for an error text, which the translator would
        // answer from the settings being opened.
        const EnglishWhileBuilding building;
        auto *defaults = new UserDefaults(defaultFile());
        // Receivers of changed() expect the main thread's object even when first used elsewhere.
        if (QCoreApplication *app = QCoreApplication::instance())
            defaults->moveToThread(app->thread());
        return defaults;
    }();
    return *instance;
}

void UserDefaults::setStorageFile(const QString &path) {
    standard().open(path.isEmpty() ? defaultFile() : path);
}

void UserDefaults::open(const QString &filePath) {
    QMutexLocker lock(&m_mutex);
    if (m_settings)
        m_settings->sync();
    // The folder is made by the first write; one left open to others is closed now.
    const QString folder = QFileInfo(filePath).absolutePath();
    if (folder == QFileInfo(AppPaths::configLocation()).absoluteFilePath() && QFileInfo(folder).isDir())
        AppPaths::ensurePrivate(folder);
    m_path = filePath;
    m_memory.clear();
    m_unreadable.clear();
    m_reportedUnwritable = false;
    m_settings.reset();
    if (isUnreadable(filePath) && !setAsideUnreadable(filePath))
        return;
    if (QFileInfo::exists(filePath))
        restrictToOwner(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // Every section is read now: a damaged one shows only when it is.
    m_settings->allKeys();
    if (m_settings->status() == QSettings::FormatError)
        setAside(filePath);
}

// Called with m_mutex held. QSettings would write what it could read over the damaged file: it is
// kept beside it as it is, and a new file starts with what could be read.
void UserDefaults::setAside(const QString &filePath) {
    QVariantMap readable;
    for (const QString &key : m_settings->allKeys())
        readable.insert(key, m_settings->value(key));
    m_settings.reset();
    const QString aside = asideName(filePath);
    if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(aside).constData()) != 0) {
        // Where it cannot be moved, nothing can be written beside it either: it stays as it is.
        qWarning("[defaults] %s could not be read nor set aside", qPrintable(filePath));
        m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
        return;
    }
    qWarning("[defaults] %s could not be read: kept aside as %s, %d readable settings carried over",
             qPrintable(filePath), qPrintable(aside), static_cast<int>(readable.size()));
    restrictToOwner(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    for (auto it = readable.cbegin(); it != readable.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_settings->sync();
}

// Called with m_mutex held, before any QSettings reads the file. Set aside (true), the settings start
// anew in its place; where it cannot be moved, they live in memory only.
bool UserDefaults::setAsideUnreadable(const QString &filePath) {
    const QString aside = asideName(filePath);
    if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(aside).constData()) != 0) {
        qWarning("[defaults] %s cannot be read nor set aside: settings are kept in memory for this run only",
                 qPrintable(filePath));
        m_unreadable = filePath;
        return false;
    }
    qWarning("[defaults] %s cannot be read: kept aside as %s, settings start from their defaults",
             qPrintable(filePath), qPrintable(aside));
    m_unreadable = aside;
    return true;
}

bool UserDefaults::hasStored(const QString &key) const {
    return m_settings ? m_settings->contains(key) : m_memory.contains(key);
}

QVariant UserDefaults::stored(const QString &key) const {
    return m_settings ? m_settings->value(key) : m_memory.value(key);
}

// Called with m_mutex held; the file that could not be written, the first time only.
QString UserDefaults::syncAndCheck() {
    if (!m_settings)
        return {};
    m_settings->sync();
    if (m_settings->status() != QSettings::AccessError || m_reportedUnwritable)
        return {};
    m_reportedUnwritable = true;
    return m_settings->fileName();
}

QString UserDefaults::filePath() const {
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString UserDefaults::unreadableFile() const {
    QMutexLocker lock(&m_mutex);
    return m_unreadable;
}

bool UserDefaults::isMemoryOnly() const {
    QMutexLocker lock(&m_mutex);
    return !m_settings;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults) {
    QStringList changedKeys;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            if (!hasStored(it.key()) && m_registered.value(it.key()) != it.value())
                changedKeys << it.key();
            m_registered.insert(it.key(), it.value());
        }
    }
    for (const QString &key : changedKeys)
        emit changed(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const {
    QMutexLocker lock(&m_mutex);
    if (hasStored(key))
        return stored(key);
    return m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const {
    return truthy(objectForKey(key));
}

qint64 UserDefaults::integerForKey(const QString &key) const {
    if (const std::optional<qint64> stored = integerFromValue(objectForKey(key)))
        return *stored;
    warnOutOfRangeOnce(key);
    QVariant fallback;
    {
        QMutexLocker lock(&m_mutex);
        fallback = m_registered.value(key);
    }
    return integerFromValue(fallback).value_or(0);
}

double UserDefaults::doubleForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return value.toDouble();
}

QString UserDefaults::stringForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    // Like the platform: only strings and numbers read as strings.
    if (value.canConvert<QString>() && value.typeId() != QMetaType::QVariantMap &&
        value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return value.toString();
    return QString();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return QVariantList();
}

void UserDefaults::setObject(const QVariant &value, const QString &key) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    QString unwritable;
    {
        QMutexLocker lock(&m_mutex);
        // Values stored again on every start (a panel's tab, a window's choice) cost no file write.
        if (!m_settings) {
            m_memory.insert(key, value);
        } else if (!sameAsStored(hasStored(key) ? stored(key) : QVariant(), value)) {
            createForWrite(m_path);
            m_settings->setValue(key, value);
            unwritable = syncAndCheck();
        }
    }
    reportUnwritable(unwritable);
    emit changed(key);
}

void UserDefaults::removeObject(const QString &key) {
    QString unwritable;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_settings) {
            m_memory.remove(key);
        } else {
            if (m_settings->contains(key))
                createForWrite(m_path);
            m_settings->remove(key);
            unwritable = syncAndCheck();
        }
    }
    reportUnwritable(unwritable);
    emit changed(key);
}

} // namespace platform
