#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>

// Unpacks a package archive into its folder so that a failure or a kill never leaves
// half a package: every entry is checked first (no "..", no absolute path, no
// link or device, names of at most 4,096 bytes and 64 levels, sizes that fit
// the disk and the package's bound), the archive is unpacked into a fresh staging
// folder beside the destination (links planted there are removed, never followed),
// counting what it writes against the bound, and only a complete unpack takes the
// place of what was there: a translation package in one rename (QVTranslationSlots),
// other kinds item by item, each in one rename, old ones restored on failure.
// Translation archives must hold exactly "<code>-en/" and "en-<code>/", each
// with both tokenizers and a model. Unpacks run one at a time, also across
// processes, on any thread; every folder made is private (0700).
//
//   QVPackageUnpacker::Request request{archive, QVPackageFolders::unpackFolderForType(type), type, code,
//                                      expectedBytes};
//   if (const platform::Error error = QVPackageUnpacker::unpack(request)) ...
class QVPackageUnpacker {
public:
    static constexpr const char *kErrorDomain = "QVPackageUnpacker";
    enum ErrorCode {
        UnreadableArchive = 1, // not a zip, damaged, encrypted, wrong checksums
        UnsafeEntry = 2,       // a path leaving the folder, a link, a special file
        WrongLayout = 3,       // not what a package of the type holds
        NotEnoughSpace = 4,
        WriteFailed = 5,
        TooLarge = 6,      // unpacks to more than the package's bound
        MissingModule = 7, // the program's unzip module is missing or of another build
    };

    // What an unpack may write when the catalogue gives no size.
    static constexpr qint64 kUnknownSizeBound = qint64(4) << 30;

    struct Request {
        QString archivePath;
        QString destination; // the type's unpack folder
        QString type;
        QString languageCode;
        qint64 expectedBytes = 0; // the catalogue's size of the unpacked package; 0 when unknown
    };

    // What an unpack of a package of the expected size may write: the size with a margin,
    // kUnknownSizeBound without one.
    static qint64 sizeBound(qint64 expectedBytes);
    // An entry's name as a path that stays inside the folder, or an empty string.
    static QString entryPath(const QByteArray &name);

    // The names placed in the destination, on success.
    static platform::Error unpack(const Request &request, QStringList *placed = nullptr);

    // Ends what a killed unpack left in the current Caches' packages folder (at start; each
    // unpack does it too): nothing is done when the folder is missing or an unpack runs.
    static void finishInterrupted();

    // Called between an unpack's steps (tests stop it there); empty for none.
    using StepHook = std::function<void(const char *step)>;
    static void setStepHook(StepHook hook);

    // Free bytes of the disk holding a folder (tests set their own; empty restores the system's).
    using FreeSpace = std::function<qint64(const QString &folder)>;
    static void setFreeSpaceFunction(FreeSpace freeSpace);

    QVPackageUnpacker() = delete;
};
