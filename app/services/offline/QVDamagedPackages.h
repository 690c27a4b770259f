#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// Translation packages whose model or tokenizers do not read as such, by language code, each with the
// state of the folder that failed (QVPackageFolders::readFolder's stamp). The same files are
// not loaded again, and the offline tab marks the language, until its files change or it is
// installed again. Thread-safe; a change is posted as kChangedNotification on the main thread.
//
//   QVDamagedPackages::shared().mark("de", folder, stamp);   // the engine's thread, on a failed load
//   if (QVDamagedPackages::shared().isDamaged("de")) ...       // the tab
class QVDamagedPackages {
public:
    static constexpr const char *kChangedNotification = "QVDamagedPackagesChanged";

    static QVDamagedPackages &shared();

    void mark(const QString &code, const QString &folder, const QString &stamp);
    // One folder of the code, or every one when the folder is empty.
    void forget(const QString &code, const QString &folder = {});
    // Drops the marks of folders whose stamp is no longer the one given (folder -> stamp now).
    void forgetChanged(const QHash<QString, QString> &stamps);
    bool matches(const QString &code, const QString &folder, const QString &stamp) const;
    bool isDamaged(const QString &code) const;
    void clear(); // tests

private:
    void changed();

    mutable std::mutex m_mutex;
    QHash<QString, QHash<QString, QString>> m_marks; // code -> folder -> stamp
};
