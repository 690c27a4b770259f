#pragma once

// The build an on-demand module belongs to, kept in the module's file as an ELF note, so that the
// program can read it before it loads the module (platform/ElfBuildNote.h): loading runs the
// module's static constructors, and one of another build may crash in them. Plain C++: every
// module compiles it in, whatever it links.
//
//   QV_MODULE_BUILD_NOTE("1.0.0 (build 3f2a9c1e5b7d)")   // once, at namespace scope of one source
namespace platform::ModuleBuildNote {

// A section whose name starts ".note" is a note section to the assembler.
#define QV_MODULE_BUILD_NOTE_SECTION ".note.qv.build"
constexpr const char *kSection = QV_MODULE_BUILD_NOTE_SECTION;
constexpr const char kOwner[] = "QV";
constexpr unsigned int kType = 1;

// An ELF note's layout: three words, then the owner's name and the text, each padded to four bytes.
template <unsigned int TextSize> struct Layout {
    unsigned int ownerSize;
    unsigned int textSize;
    unsigned int type;
    char owner[(sizeof(kOwner) + 3) / 4 * 4];
    char text[(TextSize + 3) / 4 * 4];
};

} // namespace platform::ModuleBuildNote

// clang-format off
#define QV_MODULE_BUILD_NOTE(build)                                                                   \
    static const platform::ModuleBuildNote::Layout<sizeof(build)> qvModuleBuildNote                  \
        __attribute__((section(QV_MODULE_BUILD_NOTE_SECTION), aligned(4), used)) = {                  \
            sizeof(platform::ModuleBuildNote::kOwner), sizeof(build), platform::ModuleBuildNote::kType, \
            {'Q', 'V'}, build};
// clang-format on
