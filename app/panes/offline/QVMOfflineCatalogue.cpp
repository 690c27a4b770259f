/*
 * Reads the stored catalogue for the offline tab: which package groups are offered, what they are
 * called, which of their packages can be installed and how much room they take. A group is offered
 * when it is English or has a package of the desktop translation type, tested against one set of
 * row ids read per call. Names come through the code fix table or a language record, with a cache
 * for each build in offeredRows. removeStoredPackagesOnce prunes records of packages not on disk,
 * guarded by a flag in the user defaults. The analytics helpers send the tab's events under one
 * category.
 */
#include "panes/offline/QVMOfflineViewController.h"

#include "services/analytics/QVAnalyticsManager.h"
#include "services/languages/QVLanguageService.h"
#include "services/packages/QVPackageDownloadManager.h"
#include "services/packages/QVPackageWatch.h"

#include "core/DevLogger.h"
#include "core/history/QVDataManager.h"
#include "core/localization/DJLocalizationSystem.h"
#include "core/models/QVPackageFolders.h"

#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <utility>

// What the tab knows of the stored catalogue: which groups are on offer, their
// names, their packages, and the analytics of its actions.

namespace {

const QString kEnglish = QStringLiteral("en");
const QString kFallbackLocale = QStringLiteral("en_GB");

// The stored packages with a desktop text model, read in one query so that a
// group's test costs only the reading of its list.
QSet<qint64> desktopPackages() {
    // A null store yields an empty set, so only English is offered then.
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    if (store.isNull())
        return {};
    const QList<qint64> ids = store.objects(QVLanguagePackageRealm::storeClassName())
                                  .filter(platform::Key(QStringLiteral("type")) ==
                                          QString::fromLatin1(QVPackageFolders::kTranslationType))
                                  .rowIds();
    // The set turns each group's test into a hash lookup per package instead of a query.
    return QSet<qint64>(ids.begin(), ids.end());
}

// English, or a language with a desktop text model.
bool isOffered(const QVPackagesRealm &group, const QSet<qint64> &desktop) {
    if (group.languageCode() == kEnglish)
        return true;
    // Each of the group's packages is looked up by row id, and one match is enough.
    const QList<platform::Object> packages = group.packages().toList();
    return std::any_of(packages.begin(), packages.end(),
                       [&](const platform::Object &o) { return desktop.contains(o.rowId()); });
}

// The names a language's recognition files go by: the archive's ("deu" of deu.zip) and the
// recognition code of the language.
QStringList recognitionFileNames(const QVLanguagePackageRealm &package) {
    // The archive name is cut at its first dot, so x.tar.gz gives x. A URL with no path gives an
    // empty name, which is removed below.
    QStringList names{
        QFileInfo(QUrl(package.packageUrl()).path()).fileName().section(QLatin1Char('.'), 0, 0)};
    const QVLanguageRealm language = QVLanguageService::languageForLanguageString(package.languageCode());
    if (!language.isNull())
        names.append(language.tesseractLanguageCode());
    names.removeAll(QString());
    // When the archive name and the recognition code agree, the pair collapses to one name.
    names.removeDuplicates();
    return names;
}

QString nameFor(const QString &code, const QString &localName) {
    // Codes in the fix table are looked up by locale identifier and named without their country;
    // all other codes are looked up by language string.
    if (QVMOfflineViewController::codeFix().contains(code)) {
        const QVLanguageRealm language =
            QVLanguageService::languageForLocaleIdentifier(QVMOfflineViewController::codeFix().value(code));
        if (!language.isNull())
            return QVLanguageService::languageTitleWithoutCountryWithLanguage(language);
    } else {
        const QVLanguageRealm language = QVLanguageService::languageForLanguageString(code);
        if (!language.isNull() && !language.languageName().isEmpty())
            return language.languageName();
    }
    // With no language record, or an empty name, the group's own local name is used.
    return localName;
}

// Names for a whole catalogue: a code that no language record carries as its
// language string (and that the code fix table does not map) names no
// language, so only codes that may are looked up, each once.
class Names {
public:
    // Collects every language string once, so codes that no record carries skip the lookups
    // entirely.
    Names() {
        const platform::ObjectStore store = platform::ObjectStore::defaultStore();
        if (store.isNull())
            return;
        for (const platform::Object &language : store.objects(QVLanguageRealm::storeClassName()).toList())
            m_known.insert(language.value(QStringLiteral("languageString")).toString());
    }
    QString nameFor(const QString &code, const QString &localName) {
        if (!m_known.contains(code) && !QVMOfflineViewController::codeFix().contains(code))
            return localName;
        auto it = m_names.find(code);
        // Each code is resolved once and cached, empty results included.
        if (it == m_names.end())
            it = m_names.insert(code, ::nameFor(code, localName));
        // An empty cached name falls back to the local name passed in on this call.
        return it->isEmpty() ? localName : *it;
    }

private:
    QSet<QString> m_known;
    QHash<QString, QString> m_names;
};

} // namespace

const QHash<QString, QString> &QVMOfflineViewController::codeFix() {
    // Built once, on first use. It maps bare codes to the locale identifier used to find their
    // language record.
    static const QHash<QString, QString> fix{{QStringLiteral("fr"), QStringLiteral("fr_FR")},
                                             {QStringLiteral("es"), QStringLiteral("es_ES")},
                                             {QStringLiteral("ar"), QStringLiteral("ar_AE")},
                                             {QStringLiteral("nl"), QStringLiteral("nl_NL")}};
    return fix;
}

bool QVMOfflineViewController::nameMatches(const QString &name, const QString &search) {
    return QVMOfflineLanguagesModel::nameMatches(name, search);
}

QList<QVPackagesRealm> QVMOfflineViewController::filteredGroups(const QList<QVPackagesRealm> &groups,
                                                                const QString &search) {
    QList<QVPackagesRealm> out;
    // Leading and trailing spaces are ignored; an empty search keeps every offered group.
    const QString text = search.trimmed();
    const QSet<qint64> desktop = desktopPackages();
    for (const QVPackagesRealm &group : groups) {
        if (!isOffered(group, desktop))
            continue;
        // Matches either the catalogue's local name or the name shown in the list.
        if (text.isEmpty() || nameMatches(group.localName(), text) || nameMatches(displayName(group), text))
            out.append(group);
    }
    return out;
}

QString QVMOfflineViewController::displayName(const QVPackagesRealm &group) {
    return nameFor(group.languageCode(), group.localName());
}

QList<QVMOfflineLanguagesModel::Row> QVMOfflineViewController::offeredRows() {
    QList<QVMOfflineLanguagesModel::Row> rows;
    // One cache per call: names looked up for one build are not reused by the next.
    Names names;
    const QSet<qint64> desktop = desktopPackages();
    const QList<platform::Object> groups = QVPackagesRealm::allSorted().toList();
    // An upper bound, since groups that are not offered are skipped.
    rows.reserve(groups.size());
    for (const platform::Object &object : groups) {
        const QVPackagesRealm group(object);
        if (!isOffered(group, desktop))
            continue;
        const QString code = group.languageCode();
        const QString localName = group.localName();
        rows.append({code, localName, names.nameFor(code, localName)});
    }
    return rows;
}

QVPackagesRealm QVMOfflineViewController::groupForCode(const QString &code) {
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    // An empty code or a missing store gives a null group without a query.
    if (store.isNull() || code.isEmpty())
        return {};
    return QVPackagesRealm(store.objectForPrimaryKey(QVPackagesRealm::storeClassName(), code));
}

QList<QVLanguagePackageRealm> QVMOfflineViewController::installablePackages(const QVPackagesRealm &group) {
    QList<QVLanguagePackageRealm> out;
    for (const platform::Object &object : group.packages().toList()) {
        const QVLanguagePackageRealm package(object);
        const uint type = package.formatType();
        // Only these three types are installable; other package kinds in a group are left out.
        if (type == QVLanguagePackageRealm::OpennmtDesktop || type == QVLanguagePackageRealm::Tesseract ||
            type == QVLanguagePackageRealm::Wordnet)
            out.append(package);
    }
    // Without its text model a language does not translate: that one first.
    std::stable_sort(out.begin(), out.end(),
                     [](const QVLanguagePackageRealm &a, const QVLanguagePackageRealm &b) {
                         // True only for a text model placed before a non-text one, which is a
                         // strict weak order. [Tesseract, Wordnet, OpennmtDesktop] becomes
                         // [OpennmtDesktop, Tesseract, Wordnet], and the rest keep their order.
                         return a.formatType() == QVLanguagePackageRealm::OpennmtDesktop &&
                                b.formatType() != QVLanguagePackageRealm::OpennmtDesktop;
                     });
    return out;
}

bool QVMOfflineViewController::isGroupInstalled(const QVPackagesRealm &group) {
    const QList<QVLanguagePackageRealm> packages = installablePackages(group);
    auto &manager = QVPackageDownloadManager::sharedManager();
    // A group with no installable package never counts as installed, though all_of alone would say
    // true.
    return !packages.isEmpty() && std::all_of(packages.begin(), packages.end(), [&](const auto &package) {
        return manager.isDownloadedPackage(package);
    });
}

QString QVMOfflineViewController::sizeFigure(const QString &code) {
    double megabytes = 0;
    bool onDisk = false;
    bool ocrOnDisk = false;
    // Every package of the group counts here, not only the installable ones.
    for (const platform::Object &object : groupForCode(code).packages().toList()) {
        const QVLanguagePackageRealm package(object);
        const bool text = package.formatType() == QVLanguagePackageRealm::OpennmtDesktop;
        const bool pictures = package.formatType() == QVLanguagePackageRealm::Tesseract;
        qint64 bytes = -1;
        // Downloaded text and recognition packages are measured on disk. Anything else, or a
        // measure that comes back negative, adds its catalogue size as it stands.
        if (package.isDownloaded() && text)
            bytes = QVPackageWatch::shared().diskBytes(code);
        else if (package.isDownloaded() && pictures)
            bytes = QVPackageWatch::shared().ocrDiskBytes(recognitionFileNames(package));
        // Several records of one kind share its files on disk: counted once.
        if (bytes < 0)
            megabytes += package.packageSize();
        else if (!std::exchange(text ? onDisk : ocrOnDisk, true))
            megabytes += double(bytes) / 1048576.0;
    }
    // The decimal point follows the interface language, with '.' when the locale gives none.
    const QString point = QLocale(DJLocalizationSystem::shared().language()).decimalPoint();
    return QVPackageFolders::formatMegabytesTenths(megabytes,
                                                   point.isEmpty() ? QLatin1Char('.') : point.at(0));
}

QString QVMOfflineViewController::catalogueLocale() {
    const QVLanguageRealm language =
        QVLanguageService::languageForLanguageString(DJLocalizationSystem::shared().language());
    const QString locale = language.isNull() ? QString() : language.localeIdentifier();
    // Falls back to en_GB when the interface language has no record or no locale identifier.
    return locale.isEmpty() ? kFallbackLocale : locale;
}

void QVMOfflineViewController::removeStoredPackagesOnce() {
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString key = QString::fromLatin1(kPackagesWereRemovedKey);
    if (defaults.boolForKey(key))
        return;
    // Records of installed packages stay, or an installed language would
    // vanish from the list until the catalogue can be fetched again.
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    auto &manager = QVPackageDownloadManager::sharedManager();
    const QList<QVLanguagePackageRealm> stored =
        store.objects(QVLanguagePackageRealm::storeClassName()).toList<QVLanguagePackageRealm>();
    // A package counts as installed only where a record of its kind and language is marked
    // downloaded: the others need no look at the disk, nor a query each.
    QSet<QString> marked;
    // A newline joins kind and language into one key, which keeps the two parts of each pair
    // apart.
    for (const QVLanguagePackageRealm &package :
         store.objects(QVLanguagePackageRealm::storeClassName())
             .filter(platform::Key(QStringLiteral("isDownloaded")) == true)
             .toList<QVLanguagePackageRealm>())
        marked.insert(package.type() + QLatin1Char('\n') + package.languageCode());
    QList<platform::Object> drop;
    QSet<qint64> dropped; // packages' row ids: each group asks about every one of its packages
    for (const QVLanguagePackageRealm &package : stored)
        if (!marked.contains(package.type() + QLatin1Char('\n') + package.languageCode()) ||
            !manager.isDownloadedPackage(package)) {
            drop.append(package);
            dropped.insert(package.rowId());
        }
    platform::Error error;
    // Nothing installed (a first opening, as a rule): every group goes with its packages.
    if (drop.size() == stored.size()) {
        error = QVDataManager::sharedInstance().removeAllPackages();
    } else {
        for (const QVPackagesRealm &group :
             store.objects(QVPackagesRealm::storeClassName()).toList<QVPackagesRealm>()) {
            const QList<platform::Object> packages = group.packages().toList();
            // A group goes only when every one of its packages goes. A group with no packages is
            // dropped too, since all_of is true on an empty list.
            if (std::all_of(packages.begin(), packages.end(),
                            [&](const platform::Object &p) { return dropped.contains(p.rowId()); }))
                drop.append(group);
        }
        // All removals happen in one write transaction.
        error = store.write([&](platform::Transaction &tx) {
            for (const platform::Object &object : drop)
                tx.remove(object);
        });
    }
    if (error) {
        DevLogger::logError(error, QStringLiteral("removeAllPackages"));
        return; // tried again at the next opening
    }
    defaults.setBool(true, key);
}

void QVMOfflineViewController::track(const QString &action, const QVariantMap &params) {
    // Every event goes under the tab's single category.
    QVAnalyticsManager::trackEventWithCategory(QString::fromLatin1(kCategory), action, params);
}

QVariantMap QVMOfflineViewController::packageParams(const QVLanguagePackageRealm &package) {
    if (package.isNull())
        return {{QStringLiteral("language_pack"), QString()}, {QStringLiteral("size"), QString()}};
    return {{QStringLiteral("language_pack"), package.localName()},
            {QStringLiteral("size"), QString::number(double(package.packageSize()))}};
}
