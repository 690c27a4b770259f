/*
 * Builds the user-facing errors that decide whether offline translation or text recognition can
 * start. Each check looks up the language's record in the default object store and takes its first
 * package of the wanted type. It then asks QVPackageFolders whether that package is installed.
 * Messages are localized strings formatted with the language name, and for the demo language they
 * add a shell command that runs the demo tool. Two process-wide std::function hooks, when set,
 * replace the catalogue name lookup and the file search for the tool. Every error is built through
 * errorWithMessage and QVTranslatorError::error.
 */
#include "services/offline/QVOfflinePackagesService.h"

#include "core/models/QVPackageFolders.h"
#include "core/models/QVPackagesRealm.h"
#include "services/offline/QVTranslatorError.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "core/models/QVLanguageRealm.h"
#include "core/settings/QVSettingsService.h"
#include "services/languages/QVLanguageService.h"

#include "platform/BundleLayout.h"
#include "platform/Format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Function-local static, so it is built on first use; it stays empty, and languageNameForCode
// falls back to the catalogue, until setLanguageNameLookup assigns a callable.
QVOfflinePackagesService::LanguageNameLookup &nameLookup() {
    static QVOfflinePackagesService::LanguageNameLookup lookup;
    return lookup;
}

// Same pattern as nameLookup: an empty function means demoTool runs its own cached search.
QVOfflinePackagesService::DemoToolLookup &demoToolLookup() {
    static QVOfflinePackagesService::DemoToolLookup lookup;
    return lookup;
}

// Tries candidates in order and returns the first executable one. The bare name is used when it is
// on PATH, so the shown command reads as the user would type it. Next comes the copy beside the
// program, and then the build tree's copy only when the program runs from that tree. Returns empty
// when none of them is executable.
QString findDemoTool() {
    const QString name = QString::fromLatin1(QVOfflinePackagesService::kDemoToolName);
    if (!QStandardPaths::findExecutable(name).isEmpty())
        return name;
    // Installed beside the program, or, for a program run from its build tree, that tree's own.
    const QString executable = QCoreApplication::applicationFilePath();
    QStringList paths{QDir(QCoreApplication::applicationDirPath()).filePath(name)};
    if (platform::BundleLayout::runsFromBuildTree(executable))
        paths.append(QDir(platform::BundleLayout::buildTree())
                         .filePath(QStringLiteral("tools/demo-package/demo-package")));
    for (const QString &path : paths) {
        if (QFileInfo(path).isExecutable())
            return QDir::cleanPath(path);
    }
    return {};
}

QString localized(const char *key) {
    return QVLocalizedString(QString::fromLatin1(key));
}

// The key's text must take one format argument, which is filled with the language's display name,
// or the code itself when the language is unknown.
QString localizedWithLanguage(const char *key, const QString &code) {
    return platform::format(localized(key), QVOfflinePackagesService::languageNameForCode(code));
}

// The first package of the type among the language's packages; null when the
// language or such a package is not in the catalogue.
QVLanguagePackageRealm firstPackageOfType(const platform::ObjectStore &store, const QString &code,
                                          const QString &type, bool *languageListed) {
    *languageListed = false;
    // A null store or an empty code returns a null package with languageListed still false, so
    // callers treat that case like a language missing from the catalogue.
    if (store.isNull() || code.isEmpty())
        return {};
    const QVPackagesRealm language(store.objectForPrimaryKey(QVPackagesRealm::storeClassName(), code));
    if (language.isNull())
        return {};
    *languageListed = true;
    const QList<platform::Object> packages = language.packages().toList();
    // Packages are scanned in the order the record holds them; the first one whose type matches
    // wins, and later ones of the same type are ignored.
    for (const platform::Object &object : packages) {
        const QVLanguagePackageRealm package(object);
        if (package.type() == type) {
            DevLog(QStringLiteral("%@"), package.packageUrl());
            return package;
        }
    }
    return {};
}

// Sentences joined into one message, the empty ones left out.
QString sentences(const QStringList &parts) {
    QStringList kept = parts;
    // Qt compares null and empty strings as equal, so both are dropped. For example, {"A.", "",
    // "B."} joins to "A. B.".
    kept.removeAll(QString());
    return kept.join(QLatin1Char(' '));
}

// A path as a shell reads it back: quoted only where it holds more than letters, digits and "/._-".
QString quotedForShell(const QString &path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    // For example, "/usr/bin/tool" is returned as is, while "/My Apps/it's" becomes '/My
    // Apps/it'\''s'. Each embedded quote closes the quoting, adds an escaped quote, and reopens.
    if (plain.match(path).hasMatch())
        return path;
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

// How the demo package of the code is made and installed without a connection; empty for
// any other language, or without the tool.
QString demoHint(const QString &code) {
    // The tool is looked up only for the demo language, so checks for other codes never start the
    // file search.
    const QString tool = code == QLatin1String(QVOfflinePackagesService::kDemoLanguage)
                             ? QVOfflinePackagesService::demoTool()
                             : QString();
    if (tool.isEmpty())
        return {};
    // Left unquoted on purpose, so the shell expands ~ to the home folder; with code "xx" the path
    // is ~/xx.zip.
    const QString archive = QStringLiteral("~/%1.zip").arg(code);
    return platform::format(
        localized(QVOfflinePackagesService::kDemoCommandKey),
        QStringLiteral("%1 make --output %2 && %1 install --archive %2").arg(quotedForShell(tool), archive));
}

} // namespace

void QVOfflinePackagesService::setDemoToolLookup(DemoToolLookup lookup) {
    demoToolLookup() = std::move(lookup);
}

QString QVOfflinePackagesService::demoTool() {
    // A test hook, when set, replaces the cached search entirely and is called on every request.
    if (const DemoToolLookup &lookup = demoToolLookup())
        return lookup();
    // Only a tool found is kept: one installed while the program runs is offered from then on.
    static QMutex mutex;
    // A failed search leaves this empty, so every later call searches again until the tool is
    // found; once found, the path is never looked up again. The mutex guards this shared value.
    static QString found;
    const QMutexLocker locker(&mutex);
    if (found.isEmpty())
        found = findDemoTool();
    return found;
}

platform::Error QVOfflinePackagesService::notInstalledError(const QString &code, const QString &name) {
    // The demo hint is empty for non-demo languages or without the tool, and sentences() then
    // drops it, leaving only the not-downloaded sentence.
    return errorWithMessage(sentences({platform::format(localized(kNotDownloadedKey), name), demoHint(code)}),
                            QVTranslatorError::NotInstalled);
}

platform::Error QVOfflinePackagesService::damagedError(const QString &code, const QString &name) {
    return errorWithMessage(sentences({platform::format(localized(kDamagedKey), name), demoHint(code)}),
                            QVTranslatorError::PackageDamaged);
}

platform::Error QVOfflinePackagesService::unreadableError(const QString &name) {
    // There is no demo hint here, since an unreadable package is a read failure of files already
    // present.
    return errorWithMessage(platform::format(localized(kUnreadableKey), name),
                            QVTranslatorError::PackageUnreadable);
}

void QVOfflinePackagesService::setLanguageNameLookup(LanguageNameLookup lookup) {
    nameLookup() = std::move(lookup);
}

QString QVOfflinePackagesService::languageNameForCode(const QString &code) {
    // A set hook answers for every code, including codes the catalogue does not know.
    if (const LanguageNameLookup &lookup = nameLookup())
        return lookup(code);
    const QVLanguageRealm language = QVLanguageService::languageForLanguageString(code);
    // An unknown code is shown as the code itself, e.g. "xx" stays "xx".
    return language.isNull() ? code : language.languageName();
}

platform::Error QVOfflinePackagesService::checkOfflinePackageForLanguage(const QString &code) {
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    bool listed = false;
    // There are three outcomes. A language the catalogue does not list gets the not-supported
    // sentence plus where to get the package and the demo hint. A listed language without a
    // translation package gets only the not-supported sentence. Otherwise the install state
    // decides between no error and NotInstalled (-204).
    const QVLanguagePackageRealm package =
        firstPackageOfType(store, code, QString::fromLatin1(QVPackageFolders::kTranslationType), &listed);
    // A language the stored catalogue does not list may well be offered: a fresh install has no
    // catalogue until it first reaches the server.
    if (package.isNull())
        return errorWithMessage(
            sentences({localizedWithLanguage(kNotSupportedKey, code),
                       listed ? QString() : localized(kGetPackageKey), listed ? QString() : demoHint(code)}));
    // The installed check goes by language code, not by the package found above; the package only
    // proves the catalogue offers one.
    if (QVPackageFolders::isTranslationPackageInstalled(store, code))
        return {};
    return notInstalledError(code, languageNameForCode(code));
}

platform::Error QVOfflinePackagesService::checkTesseractPackageForLanguage(const QString &code) {
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    bool listed = false;
    const QVLanguagePackageRealm package =
        firstPackageOfType(store, code, QString::fromLatin1(QVPackageFolders::kOcrType), &listed);
    // A language missing from the catalogue fails as not recognisable (-202), even though a listed
    // language with no OCR package passes below.
    if (!listed)
        return errorWithMessage(localized(kNoRecognitionKey));
    // The check passes when the language lists no OCR package or its OCR data is installed; the
    // failing case is a listed OCR package whose data is absent.
    if (package.isNull() || QVPackageFolders::isOcrPackageInstalled(store, code))
        return {};
    return errorWithMessage(localized(kNoOcrDataKey));
}

platform::Error QVOfflinePackagesService::checkOfflinePackagesForSelectedLanguages() {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    const QString english = QStringLiteral("en");
    const QString from = settings.languageFrom().languageString();
    const QString to = settings.languageTo().languageString();
    // The source side is checked first, and its error returns before the target is looked at. For
    // example, from "de" to "fr" with neither installed reports only "de"; from "de" to "en"
    // checks only "de".
    if (from != english) {
        if (platform::Error error = checkOfflinePackageForLanguage(from))
            return error;
    }
    if (to != english)
        return checkOfflinePackageForLanguage(to);
    return {};
}

platform::Error QVOfflinePackagesService::checkOfflineOnlyFromIntoEng() {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    const QString from = settings.languageFrom().languageString();
    const QString to = settings.languageTo().languageString();
    // For example, de→en and en→fr pass, de→de passes as a same-language pair, and de→fr gets the
    // only-from-or-into-English error (-202).
    if (from == QLatin1String("en") || to == QLatin1String("en") || from == to)
        return {};
    return errorWithMessage(localized(kOnlyFromIntoEnglishKey));
}

platform::Error QVOfflinePackagesService::errorWithMessage(const QString &message) {
    // Messages without a more specific code are reported as NotSupported (-202).
    return errorWithMessage(message, QVTranslatorError::NotSupported);
}

platform::Error QVOfflinePackagesService::errorWithMessage(const QString &message, qint64 code) {
    return QVTranslatorError::error(code, message);
}
