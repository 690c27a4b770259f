#pragma once

#include <QString>
#include <QStringList>

// Qt's own catalogues (file dialogs, text context menus, standard buttons) in the interface
// language, read from the system's Qt translations folder. DJLocalizationSystem calls follow()
// whenever the interface language changes; the start calls it once the stored choice is known.
//
//   QVQtCatalogues::follow(QStringLiteral("de")); // Qt's "Look in:" reads "Suchen in:"
class QVQtCatalogues {
public:
    // Replaces the catalogues installed for another language; nothing for the one installed.
    // Main thread, with the application made (elsewhere it does nothing). Returns the files loaded.
    static QStringList follow(const QString &language);
    // As follow(), reading from `folder` instead of Qt's translations folder.
    static QStringList follow(const QString &language, const QString &folder);

    QVQtCatalogues() = delete;
};
