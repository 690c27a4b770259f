#pragma once

#include <QString>

#include <functional>

// How a translation package sits in its type's folder, so that installing one over another is a
// single rename and a kill at any moment leaves the old package or the new one, never a mix:
//
//   en-<code>  -> .package-<code>/en-<code>    links made once, never changed
//   <code>-en  -> .package-<code>/<code>-en
//   .package-<code> -> .package-<code>.v<id>    the one link an install replaces
//   .package-<code>.v<id>/                      both directions of the installed package
//
// Readers open en-<code> and <code>-en as ever. Plain direction folders (an earlier version's,
// or copied by hand) are first brought under the link as they are, each step leaving them whole.
// Callers hold the unpacker's install lock; any thread.
//
//   if (!QVTranslationSlots::install(folder, "de", unpacked, scratch, {}, &reason)) ...
class QVTranslationSlots {
public:
    using Step = std::function<void(const char *step)>;

    // Puts the complete package at `staged` (both direction folders) in place of the code's
    // package. `scratch`, a folder of ours on the same disk, takes what the steps leave over;
    // `step` is called between steps.
    static bool install(const QString &folder, const QString &code, const QString &staged,
                        const QString &scratch, const Step &step, QString *reason);
    // Removes the code's package: first out of readers' sight in one step, then its files.
    // True when nothing of it is left.
    static bool remove(const QString &folder, const QString &code);
    // Ends what a killed install or removal left: a package switched but not yet linked is
    // linked, plain folders half brought under their link are finished, and versions that no
    // link names are removed.
    static void finishInterrupted(const QString &folder, const QString &scratch);
    // Puts `from` at `to` in one rename, whatever `to` holds (a file, a link, a folder full or
    // empty); what it held is left at `from`. Both on one disk.
    static bool exchange(const QString &from, const QString &to);

    QVTranslationSlots() = delete;
};
