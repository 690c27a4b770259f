#pragma once

#include <QString>

namespace platform {

// Reads the build note of an on-demand module (platform/ModuleBuildNote.h) from its file, without
// loading it: nothing of the module runs. Any file is safe to give: every offset and size read is
// checked against the file before it is followed.
//
//   const ElfBuildNote::Read note = ElfBuildNote::read(path);
//   if (!note.problem.isEmpty()) refuse(path + ' ' + note.problem);   // "is not an ELF file"
//   else if (note.build != programBuild) refuse(...);
class ElfBuildNote {
public:
    struct Read {
        QString build;   // the note's text, when there is one
        QString problem; // else why not, to follow the file's path in a sentence
    };
    static Read read(const QString &path);

    ElfBuildNote() = delete;
};

} // namespace platform
