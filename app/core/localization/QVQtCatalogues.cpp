/*
 * Installs Qt's translation catalogues for one language, keeping one static record of the
 * language, folder and translators last installed. follow() acts only on the main thread once the
 * application exists. A repeat call for the same language and folder, whose translators all still
 * exist, just returns their files. Otherwise the old translators are removed and deleted, and the
 * new ones are loaded and installed.
 */
#include "QVQtCatalogues.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <vector>

namespace {

// The modules whose windows and menus the program shows; "qt" is the older single catalogue,
// for a language that has no "qtbase" one.
const char *const kCatalogues[] = {"qtbase", "qtmultimedia", "qtwebengine"};
const char *const kFallbackCatalogue = "qt";

struct Installed {
    QString language;
    QString folder;
    // QPointer so a translator deleted along with its application shows as null, which forces a
    // fresh install.
    std::vector<QPointer<QTranslator>> translators;
};

Installed &installed() {
    static Installed state;
    return state;
}

bool load(QTranslator *translator, const QString &language, const char *name, const QString &folder) {
    // With QLocale("de") and name "qtbase", QTranslator looks in `folder` for "qtbase_de" forms
    // with the default ".qm" suffix.
    return translator->load(QLocale(language), QString::fromLatin1(name), QStringLiteral("_"), folder);
}

} // namespace

QStringList QVQtCatalogues::follow(const QString &language) {
    return follow(language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QStringList QVQtCatalogues::follow(const QString &language, const QString &folder) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return {};
    Installed &state = installed();
    QStringList files;
    // Translators go with the application that owns them: a new one installs them again.
    const bool alive =
        std::all_of(state.translators.cbegin(), state.translators.cend(),
                    [](const QPointer<QTranslator> &translator) { return !translator.isNull(); });
    // A null language marks the empty initial record, so the first call never takes this path.
    if (alive && !state.language.isNull() && language == state.language && folder == state.folder) {
        for (const QPointer<QTranslator> &translator : state.translators)
            files << translator->filePath();
        return files;
    }
    for (const QPointer<QTranslator> &translator : state.translators) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    // The record is reset before loading. A language whose catalogues all fail is still
    // remembered, and repeating it returns an empty list without retrying.
    state = Installed{language, folder, {}};
    const auto add = [&](const char *name) {
        // Parented to the application, so destroying the application deletes the translator.
        auto *translator = new QTranslator(app);
        if (!load(translator, language, name, folder)) {
            delete translator;
            return false;
        }
        QCoreApplication::installTranslator(translator);
        state.translators.emplace_back(translator);
        files << translator->filePath();
        return true;
    };
    // The older "qt" catalogue is tried only when "qtbase" fails. The others load independently,
    // and a missing one is skipped.
    if (!add(kCatalogues[0]))
        add(kFallbackCatalogue);
    for (size_t i = 1; i < std::size(kCatalogues); ++i)
        add(kCatalogues[i]);
    return files;
}
