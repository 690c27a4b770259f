/*
 * Keeps the interface language and answers localised-string lookups from .strings tables under the
 * bundle's resources. A recursive mutex guards the chosen code, the answering folder and the
 * caches. Public methods take the lock and then call private helpers that expect it held.
 * chooseLanguage picks the folder through findFolder, falling back to the main bundle folder.
 * table() reads each folder and table pair once into m_tables, and keyForEnglishString builds a
 * reverse English map on first use. reload drops both caches and picks the folder again.
 */
#include "DJLocalizationSystem.h"

#include "QVQtCatalogues.h"

#include "core/DevLogger.h"
#include "platform/Bundle.h"
#include "platform/EnglishWhileBuilding.h"
#include "platform/StringsFile.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The table used whenever a caller names none.
const QString kLocalizable = QStringLiteral("Localizable");
const QString kNoBundleEvent = QStringLiteral("Localization error: no bundle found, resetting!");

// A damaged table still gives the entries before its fault; the fault itself is reported,
// or a translated table would silently show untranslated text.
platform::StringsFile::Entries readTable(const QString &path) {
    // A missing file gives an empty table without any report.
    if (!QFileInfo::exists(path))
        return {};
    QString error;
    platform::StringsFile::Entries entries = platform::StringsFile::read(path, &error);
    if (!error.isEmpty())
        DevLogger::logNonFatal(
            QStringLiteral("Localization table damaged"),
            {{QStringLiteral("file"), QFileInfo(path).fileName()}, {QStringLiteral("error"), error}});
    return entries;
}

// For example, root "/res" and code "de" give "/res/de.lproj".
QString lprojPath(const QString &root, const QString &code) {
    return QDir(root).filePath(code + QStringLiteral(".lproj"));
}

} // namespace

// Built on the first call; C++ runs this initialisation once even when callers race.
DJLocalizationSystem &DJLocalizationSystem::shared() {
    static DJLocalizationSystem instance;
    return instance;
}

DJLocalizationSystem::DJLocalizationSystem() {
    // Reading the settings may ask Qt for an error text, which the translator would ask of shared().
    const platform::EnglishWhileBuilding building;
    m_bundlePath = mainBundleFolder();
    // An empty stored value means no saved choice, so the first preferred localisation is used. An
    // empty code fails findFolder and lands on the main bundle folder.
    const QString stored =
        platform::UserDefaults::standard().stringForKey(QString::fromLatin1(kUserDefaultAppLanguage));
    // Made on the first lookup, maybe inside Qt's own translate() whose lock installing Qt's
    // catalogues would wait for: the start installs them (QVQtCatalogues::follow).
    chooseLanguage(stored.isEmpty() ? platform::Bundle::preferredLocalizations().value(0) : stored);
}

bool DJLocalizationSystem::isValidLanguageCode(const QString &code) {
    // Names a folder, so nothing but a locale identifier gets through.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8}){0,3}$"));
    // Examples: "de", "pt-BR" and "zh_Hant_TW" match. "d", "en-" and anything holding a slash or
    // dot fail, so the code cannot climb out of the resources folder.
    return pattern.match(code).hasMatch();
}

// Returns the first preferred localisation that has a folder. Otherwise it returns the resources
// root, whose name has no lproj suffix, so tableLanguage falls back to the locale.
QString DJLocalizationSystem::mainBundleFolder() const {
    const QString root = platform::Bundle::resourcePath();
    for (const QString &code : platform::Bundle::preferredLocalizations()) {
        const QString path = lprojPath(root, code);
        if (QFileInfo(path).isDir())
            return path;
    }
    return root;
}

QString DJLocalizationSystem::findFolder(const QString &code) const {
    if (!isValidLanguageCode(code))
        return {};
    const QString root = platform::Bundle::resourcePath();
    QString path = lprojPath(root, code);
    if (QFileInfo(path).isDir())
        return path;
    // Example: "de-CH" without a folder becomes QLocale("de-CH").name() "de_CH", cut to "de". The
    // codes "pt" and "fa" instead try named regional folders.
    QString fallback;
    if (code == QLatin1String("pt"))
        fallback = QStringLiteral("pt-PT");
    else if (code == QLatin1String("fa"))
        fallback = QStringLiteral("fa-IR");
    else
        fallback = QLocale(code).name().section(QLatin1Char('_'), 0, 0);
    // A code Qt does not know gives the C locale. Then the text before the first underscore or
    // dash is used, so "xx-YY" tries "xx".
    if (fallback.isEmpty() || fallback == QLatin1String("C"))
        fallback = code.section(QRegularExpression(QStringLiteral("[_-]")), 0, 0);
    path = lprojPath(root, fallback);
    return QFileInfo(path).isDir() ? path : QString();
}

void DJLocalizationSystem::setLanguage(const QString &code) {
    // chooseLanguage also returns true after falling back, so Qt's catalogues follow the main
    // bundle's language then too.
    if (!chooseLanguage(code))
        return;
    // File dialogs and context menus change with the rest (on the main thread; elsewhere at start).
    QVQtCatalogues::follow(tableLanguage());
}

// Returns false only when the same non-empty code is chosen again. An empty code is always looked
// up afresh.
bool DJLocalizationSystem::chooseLanguage(const QString &code) {
    bool failed = false;
    {
        QMutexLocker lock(&m_mutex);
        if (code == m_customLanguage && !code.isEmpty())
            return false;
        const QString folder = findFolder(code);
        if (folder.isEmpty()) {
            m_bundlePath = mainBundleFolder();
            m_customLanguage.clear();
            // The report waits until the lock's scope has closed, so the mutex is not held during
            // the call out.
            failed = true;
        } else {
            m_bundlePath = folder;
            // m_tables needs no clearing here: its keys include the folder, so the new folder's
            // tables are read on first lookup.
            loadTablesLocked();
            m_customLanguage = code;
        }
    }
    if (failed)
        DevLogger::logNonFatal(kNoBundleEvent, {});
    return true;
}

void DJLocalizationSystem::resetLocalization() {
    setLanguage(platform::Bundle::preferredLocalizations().value(0));
}

QString DJLocalizationSystem::language() const {
    QMutexLocker lock(&m_mutex);
    if (!m_customLanguage.isEmpty())
        return m_customLanguage;
    return languageOfLocale(QLocale());
}

// Example: a locale named "en_US" gives "en".
QString DJLocalizationSystem::languageOfLocale(const QLocale &locale) {
    // The C and POSIX locales name no language; requests still need a real one.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    return locale.name().section(QLatin1Char('_'), 0, 0);
}

QString DJLocalizationSystem::customLanguage() const {
    QMutexLocker lock(&m_mutex);
    return m_customLanguage;
}

// A folder such as ".../pt-PT.lproj" gives "pt-PT"; completeBaseName keeps everything before the
// last dot.
QString DJLocalizationSystem::tableLanguage() const {
    QMutexLocker lock(&m_mutex);
    const QFileInfo folder(m_bundlePath);
    if (folder.suffix() == QLatin1String("lproj"))
        return folder.completeBaseName();
    return m_customLanguage.isEmpty() ? languageOfLocale(QLocale()) : m_customLanguage;
}

QString DJLocalizationSystem::bundlePath() const {
    QMutexLocker lock(&m_mutex);
    return m_bundlePath;
}

// Callers hold the mutex; the returned reference points into m_tables. Example key:
// "/res/de.lproj/Localizable.strings". A missing file caches an empty table, which is not read
// again until reload.
const DJLocalizationSystem::Table &DJLocalizationSystem::table(const QString &folder,
                                                               const QString &name) const {
    const QString file = (name.isEmpty() ? kLocalizable : name) + QStringLiteral(".strings");
    const QString cacheKey = folder + QLatin1Char('/') + file;
    auto it = m_tables.find(cacheKey);
    if (it == m_tables.end()) {
        Table loaded;
        for (const auto &entry : readTable(QDir(folder).filePath(file)))
            loaded.insert(entry.first, entry.second);
        it = m_tables.insert(cacheKey, loaded);
    }
    return *it;
}

QString DJLocalizationSystem::stringInCurrentTable(const QString &key, const QString &tableName) const {
    QMutexLocker lock(&m_mutex);
    return table(m_bundlePath, tableName).value(key);
}

// Order of answers: the table, then `value`, then the key. An empty translation counts as missing,
// so key "_loc_ok" with an empty value and no entry returns "_loc_ok".
QString DJLocalizationSystem::localizedStringForKey(const QString &key, const QString &value,
                                                    const QString &tableName) const {
    const QString found = stringInCurrentTable(key, tableName);
    if (!found.isEmpty())
        return found;
    return value.isEmpty() ? key : value;
}

QString DJLocalizationSystem::localizedStringForKey(const QString &key, const QString &value,
                                                    const QString &tableName,
                                                    const QString &bundleRoot) const {
    QMutexLocker lock(&m_mutex);
    QString folder = bundleRoot;
    // The validity check keeps a stored code from naming a path outside bundleRoot.
    if (!m_customLanguage.isEmpty() && isValidLanguageCode(m_customLanguage)) {
        const QString chosen = lprojPath(bundleRoot, m_customLanguage);
        if (QFileInfo(chosen).isDir())
            folder = chosen;
    }
    const QString found = table(folder, tableName).value(key);
    if (!found.isEmpty())
        return found;
    return value.isEmpty() ? key : value;
}

QString DJLocalizationSystem::englishStringForKey(const QString &key) const {
    QMutexLocker lock(&m_mutex);
    // Always the resources root's en.lproj, whatever language is chosen.
    return table(lprojPath(platform::Bundle::resourcePath(), QStringLiteral("en")), kLocalizable).value(key);
}

QString DJLocalizationSystem::keyForEnglishString(const QString &text) const {
    QMutexLocker lock(&m_mutex);
    // Built once, from the English Localizable table; only reload empties it.
    if (m_englishKeys.isEmpty()) {
        const QString folder = lprojPath(platform::Bundle::resourcePath(), QStringLiteral("en"));
        const Table &english = table(folder, kLocalizable);
        // One text under several keys: the first key by name, so every run picks the same.
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const auto known = m_englishKeys.constFind(it.value());
            // Keys "b_ok" and "a_ok" both holding "OK" keep "a_ok" whatever order the hash walks
            // in.
            if (known == m_englishKeys.cend() || it.key() < known.value())
                m_englishKeys.insert(it.value(), it.key());
        }
    }
    return m_englishKeys.value(text);
}

QString DJLocalizationSystem::localizedStoryboardStringForKey(const QString &key,
                                                              const QString &value) const {
    QMutexLocker lock(&m_mutex);
    // `value` comes back when the merged tables lack the key.
    return m_storyboardStrings.value(key, value);
}

QHash<QString, QString> DJLocalizationSystem::storyboardStrings() const {
    QMutexLocker lock(&m_mutex);
    return m_storyboardStrings;
}

void DJLocalizationSystem::loadTables() {
    QMutexLocker lock(&m_mutex);
    loadTablesLocked();
}

// Merges every .strings file of the answering folder except Localizable and InfoPlist. On a shared
// key the later file by name overwrites, so "B.strings" wins over "A.strings".
void DJLocalizationSystem::loadTablesLocked() {
    Table merged;
    const QDir dir(m_bundlePath);
    // Sorted by name so a key in two tables resolves the same way on every machine.
    const QStringList files = dir.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        if (file == QLatin1String("Localizable.strings") || file == QLatin1String("InfoPlist.strings"))
            continue;
        for (const auto &entry : readTable(dir.filePath(file)))
            merged.insert(entry.first, entry.second);
    }
    // Replaces the whole map, so keys from a previous folder do not linger.
    m_storyboardStrings = merged;
}

// The chosen code survives only if its folder still exists; otherwise the main bundle answers with
// no chosen language. Unlike setLanguage, this neither logs nor moves Qt's catalogues.
void DJLocalizationSystem::reload() {
    QMutexLocker lock(&m_mutex);
    m_tables.clear();
    m_englishKeys.clear();
    const QString chosen = m_customLanguage;
    m_customLanguage.clear();
    const QString folder = chosen.isEmpty() ? QString() : findFolder(chosen);
    m_bundlePath = folder.isEmpty() ? mainBundleFolder() : folder;
    m_customLanguage = folder.isEmpty() ? QString() : chosen;
    loadTablesLocked();
}
