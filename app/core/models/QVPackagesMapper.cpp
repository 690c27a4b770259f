/*
 * Stores a JSON array of catalogue packages as language-package records, then groups them into one
 * packages record per local language name, all in one transaction. The catalogue records are
 * written first. Records rebuilt from "file:" addresses then hand their installed mark to the
 * matching catalogue record and are removed. Finally, for each distinct local_lang value, a
 * packages record is created or updated with the language code, its image file and every stored
 * package of that name. Both entry points without a store open the default store.
 * arrayPackagesForJSONArray then returns every stored packages record, not only those just
 * written.
 */
#include "core/models/QVPackagesMapper.h"

#include "core/DevLog.h"
#include "core/mapping/JSONMapping.h"
#include "core/models/QVLanguageRealm.h"

#include <QHash>
#include <QSet>

using platform::Key;

namespace {

// A record rebuilt from an installed folder gives way to the catalogue's record of its language
// and kind, which takes over its installed mark: one record per package, its size counted once.
void adoptRestoredRecords(const platform::ObjectStore &store, platform::Transaction &tx,
                          const QList<platform::Object> &packages) {
    // The candidates are records whose packageUrl begins with "file:". Only those whose isRestored
    // also holds are grouped below.
    const QList<QVLanguagePackageRealm> restored =
        store.objects(QVLanguagePackageRealm::storeClassName())
            .filter(Key(QStringLiteral("packageUrl")).beginsWith(QStringLiteral("file:")))
            .toList<QVLanguagePackageRealm>();
    if (restored.isEmpty())
        return;
    // The key joins type and code with a newline. Type "wordnet" and code "en" give "wordnet\nen".
    QHash<QString, QList<QVLanguagePackageRealm>> byKind; // type and code
    for (const QVLanguagePackageRealm &record : restored) {
        if (record.isRestored())
            byKind[record.type() + QLatin1Char('\n') + record.languageCode()].append(record);
    }
    // Null objects and restored records in the written list are skipped, so a rebuilt record never
    // adopts itself.
    for (const platform::Object &object : packages) {
        const QVLanguagePackageRealm package(object);
        if (package.isNull() || package.isRestored())
            continue;
        // take removes the group from the map. When two catalogue records share a kind, only the
        // first adopts the restored records; the second finds none.
        const QList<QVLanguagePackageRealm> matching =
            byKind.take(package.type() + QLatin1Char('\n') + package.languageCode());
        // Any downloaded record in the group marks the catalogue record downloaded. Every record
        // in the group is removed either way.
        for (const QVLanguagePackageRealm &record : matching) {
            if (record.isDownloaded())
                package.setIsDownloaded(tx, true);
            tx.remove(record);
        }
    }
}

} // namespace

// If the store cannot be opened, error receives the open error and the result is empty. Otherwise
// error receives the write's result, and the stored list is read whether the write succeeded or
// not.
QList<QVPackagesRealm> QVPackagesMapper::arrayPackagesForJSONArray(const QVariantList &jsonArray,
                                                                   platform::Error *error) {
    platform::Error openError;
    const platform::ObjectStore store = platform::ObjectStore::defaultStore(&openError);
    if (store.isNull()) {
        if (error)
            *error = openError;
        return {};
    }
    const platform::Error stored = createRealmObject(store, jsonArray);
    if (error)
        *error = stored;
    return store.objects(QVPackagesRealm::storeClassName()).toList<QVPackagesRealm>();
}

platform::Error QVPackagesMapper::createRealmObject(const QVariantList &jsonArray) {
    platform::Error openError;
    const platform::ObjectStore store = platform::ObjectStore::defaultStore(&openError);
    if (store.isNull())
        return openError;
    return createRealmObject(store, jsonArray);
}

// A null store returns an OpenFailed error and nothing is written. The transaction's result is
// returned as it stands.
platform::Error QVPackagesMapper::createRealmObject(const platform::ObjectStore &store,
                                                    const QVariantList &jsonArray) {
    if (store.isNull())
        return platform::Error(QString::fromLatin1(platform::ObjectStore::kErrorDomain),
                               platform::ObjectStore::OpenFailed, QStringLiteral("The database is not open"));
    return safeTransactionWithBlock(store, [&](platform::Transaction &tx) {
        const QList<platform::Object> packages =
            JSONMapping::createOrUpdateInRealm(tx, QVLanguagePackageRealm::storeClassName(), jsonArray);
        // Adoption needs the objects just written, so it runs right after them and before the
        // grouping below.
        adoptRestoredRecords(store, tx, packages);
        QStringList urls;
        for (const platform::Object &package : packages) {
            if (!package.isNull())
                urls.append(QVLanguagePackageRealm(package).packageUrl());
        }
        DevLog(QStringLiteral("%@"), urls.join(QStringLiteral(", ")));

        // An item without local_lang yields a null string and is left out. Duplicates are dropped,
        // and the order of first appearance is kept.
        QStringList names; // distinct, first-seen order
        QSet<QString> seen;
        for (const QVariant &item : jsonArray) {
            const QString name = item.toMap().value(QStringLiteral("local_lang")).toString();
            if (!name.isNull() && !seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }

        for (const QString &name : names) {
            // The query spans every stored package of that local name, not only this array's. The
            // language code and local name are taken from the first match.
            const platform::Results matching = store.objects(QVLanguagePackageRealm::storeClassName())
                                                   .filter(Key(QStringLiteral("localName")) == name);
            const QVLanguagePackageRealm first(matching.first());
            if (first.isNull())
                continue;
            const QString code = first.languageCode();
            QString image = imageUrlForLanguage(store, code);
            // A language without an image is stored with an empty string, not a null one.
            if (image.isNull())
                image = QStringLiteral("");
            QVariantList list;
            for (const platform::Object &package : matching.toList())
                list.append(QVariant::fromValue(package));
            tx.createOrUpdate(QVPackagesRealm::storeClassName(),
                              {
                                  {QStringLiteral("languageCode"), code},
                                  {QStringLiteral("imageUrl"), image},
                                  {QStringLiteral("localName"), first.localName()},
                                  {QStringLiteral("packages"), list},
                              });
        }
    });
}

QString QVPackagesMapper::imageUrlForLanguage(const QString &code) {
    return imageUrlForLanguage(platform::ObjectStore::defaultStore(), code);
}

// Finds the language whose languageString equals the code. A null store or no match gives a null
// string.
QString QVPackagesMapper::imageUrlForLanguage(const platform::ObjectStore &store, const QString &code) {
    if (store.isNull())
        return {};
    const QVLanguageRealm language(store.objects(QVLanguageRealm::storeClassName())
                                       .filter(Key(QStringLiteral("languageString")) == code)
                                       .first());
    if (language.isNull())
        return {};
    return language.imageFile();
}
