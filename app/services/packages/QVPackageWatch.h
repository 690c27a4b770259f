#pragma once

#include "platform/store/ObjectStore.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>

// Watches the translation packages' folder and the picture recognition files, for packages that
// appear, change or go under the running program, whoever installs them (the program, the demo
// tool, a copy by hand). At the start and a moment after each change the folders are read off the
// interface thread; then, on the main thread, a complete package whose store records are gone (a
// salvaged or emptied store) gets them back, damage marks of changed folders go, each language's
// size on disk is kept, and kChangedNotification is posted. Main thread.
//
//   QVPackageWatch::shared().start();   // at launch (again once the Caches folder moved: tests)
//   QVPackageWatch::shared().diskBytes("de");
class QVPackageWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChangedNotification = "QVOfflinePackagesChanged";

    // What the folders hold: complete packages' bytes on disk by code, every direction folder's stamp,
    // and the picture recognition files' bytes by name up to the first dot ("deu" for deu.traineddata).
    struct Scan {
        QString folder;
        QHash<QString, qint64> diskBytes;
        QHash<QString, QString> stamps;
        QString ocrFolder;
        QHash<QString, qint64> ocrBytes;
    };

    static QVPackageWatch &shared();

    // Ends what a killed install left (off the main thread), watches the folder of the current
    // Caches (until it exists, the nearest folder above it: it is never made here) and reads it now.
    void start();
    // Forgets the folder and what it held; a read under way is let go (tests).
    void stop();
    // Bytes the installed package of the code takes on disk; -1 before it has been measured.
    qint64 diskBytes(const QString &code) const;
    // Bytes the recognition files of those names take on disk; -1 when none of them is there.
    qint64 ocrDiskBytes(const QStringList &names) const;

    // Reads the folders (any thread) and gives back missing records (main thread), only for
    // packages still on disk then: a read that a delete overtook undoes nothing.
    static Scan scan(const QString &folder, const QString &ocrFolder = {});
    static platform::Error restoreRecords(const platform::ObjectStore &store, const Scan &scan);

private:
    QVPackageWatch();
    void rescan();
    void watchFolder();
    void apply(const Scan &scan);

    QFileSystemWatcher m_watcher;
    QTimer m_settle; // a package is several renames: one read after them
    QString m_folder;
    QString m_ocrFolder;
    QHash<QString, qint64> m_diskBytes;
    QHash<QString, qint64> m_ocrBytes;
    bool m_scanning = false;
    bool m_again = false;
};
