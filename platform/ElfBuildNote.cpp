/*
 * Reads an ELF file's header, then its section table, then the table of section names, and looks
 * for the first note section with the build-note name. Inside it, it takes the note whose owner
 * and type match and returns that note's NUL-ended text. Every read goes through readAt, which
 * bounds offset and size by the file's size, and the name and note tables are capped by fixed
 * limits before they are read. Any failure returns a Read with an empty build and a phrase meant
 * to follow the file's path.
 */
#include "platform/ElfBuildNote.h"

#include "platform/ModuleBuildNote.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

#include <elf.h>

namespace platform {
namespace {

// Larger tables than these (the section table is at most 64 K entries) belong to no module of ours: the file
// is refused rather than read.
constexpr quint64 kMaxNamesSize = 1u << 20;
constexpr quint64 kMaxNoteSize = 1u << 12;

// Exactly size bytes at offset; false when the file holds fewer.
bool readAt(QFile &file, quint64 offset, quint64 size, QByteArray *bytes) {
    // Written as size > file size − offset rather than offset + size > file size, so a huge size
    // cannot wrap around; the offset test comes first, so the subtraction never goes below zero.
    // Example: file of 100 bytes, offset 90, size 20: 20 > 10, refused.
    if (offset > quint64(file.size()) || size > quint64(file.size()) - offset || !file.seek(qint64(offset)))
        return false;
    *bytes = file.read(qint64(size));
    return quint64(bytes->size()) == size;
}

// memcpy, not a pointer cast, so any offset is read whatever its alignment; callers must already
// know that offset + sizeof(T) lies inside bytes.
template <typename T> T at(const QByteArray &bytes, quint64 offset) {
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

// Rounds up to the four-byte alignment of note fields: 3 becomes 4, 8 stays 8.
quint64 padded(quint64 size) {
    return (size + 3) / 4 * 4;
}

// The build text in a note section's bytes, or a null string.
QString buildIn(const QByteArray &notes) {
    // sizeof counts the terminating NUL, as n_namesz does: "QV" gives 3.
    const quint64 ownerSize = sizeof(ModuleBuildNote::kOwner);
    quint64 offset = 0;
    while (quint64(notes.size()) - offset >= sizeof(Elf64_Nhdr)) {
        const auto header = at<Elf64_Nhdr>(notes, offset);
        offset += sizeof(Elf64_Nhdr);
        const quint64 left = quint64(notes.size()) - offset;
        // The second test subtracts instead of adding, and the first test has already ensured
        // padded(n_namesz) ≤ left, so nothing can underflow. Example: 20 bytes left, n_namesz 3 →
        // 4, n_descsz 40: 40 > 16, refused.
        if (padded(header.n_namesz) > left || padded(header.n_descsz) > left - padded(header.n_namesz))
            return {};
        const char *owner = notes.constData() + offset;
        const char *text = owner + padded(header.n_namesz);
        // Advanced before the match test, so continue moves on to the next note.
        offset += padded(header.n_namesz) + padded(header.n_descsz);
        if (header.n_type != ModuleBuildNote::kType || header.n_namesz != ownerSize ||
            std::memcmp(owner, ModuleBuildNote::kOwner, ownerSize) != 0 || header.n_descsz == 0)
            continue;
        // The text ends at its NUL; one without is not ours.
        const void *end = std::memchr(text, '\0', header.n_descsz);
        // A text with no NUL inside n_descsz gives a null string, which read reports as a note of
        // no known shape.
        return end ? QString::fromUtf8(text, int(static_cast<const char *>(end) - text)) : QString();
    }
    return {};
}

ElfBuildNote::Read problem(const char *why) {
    return {QString(), QString::fromLatin1(why)};
}

} // namespace

ElfBuildNote::Read ElfBuildNote::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    const QByteArray headerBytes = file.read(sizeof(Elf64_Ehdr));
    if (headerBytes.size() < SELFMAG || std::memcmp(headerBytes.constData(), ELFMAG, SELFMAG) != 0)
        return problem("is not an ELF file");
    // Class and byte order are checked only when that many bytes were read; a shorter file is then
    // caught as truncated.
    if (headerBytes.size() > EI_DATA &&
        (headerBytes[EI_CLASS] != ELFCLASS64 || headerBytes[EI_DATA] != ELFDATA2LSB))
        return problem("is not a 64-bit little-endian ELF file");
    if (headerBytes.size() < qsizetype(sizeof(Elf64_Ehdr)))
        return problem("is truncated (in its ELF header)");
    const auto header = at<Elf64_Ehdr>(headerBytes, 0);
    // With no sections, or a name-table index of zero or past the count, no section can be named.
    if (header.e_shnum == 0 || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return problem("carries no build note");
    // Entries are read as Elf64_Shdr at index × e_shentsize, so any other entry size would
    // misplace every field.
    if (header.e_shentsize != sizeof(Elf64_Shdr))
        return problem("has a section table of no known shape");
    QByteArray sections;
    // Multiplied in 64 bits; e_shnum is 16-bit, so the table is at most 65535 × 64 bytes. Example:
    // 30 sections × 64 = 1920 bytes.
    if (!readAt(file, header.e_shoff, quint64(header.e_shnum) * quint64(header.e_shentsize), &sections))
        return problem("is truncated (in its section table)");
    // Callers pass only indexes below e_shnum, which the section table was read to cover.
    const auto section = [&](quint64 index) { return at<Elf64_Shdr>(sections, index * header.e_shentsize); };
    const Elf64_Shdr namesSection = section(header.e_shstrndx);
    if (namesSection.sh_size > kMaxNamesSize)
        return problem("has a section table of no known shape");
    QByteArray names;
    if (!readAt(file, namesSection.sh_offset, namesSection.sh_size, &names))
        return problem("is truncated (in its section names)");
    const QByteArray wanted(ModuleBuildNote::kSection);
    for (quint64 index = 0; index < header.e_shnum; ++index) {
        // Only the first section with the wanted name is examined: a failure inside it ends the
        // search.
        const Elf64_Shdr candidate = section(index);
        // A name runs from its offset to a NUL inside the table.
        if (candidate.sh_type != SHT_NOTE || candidate.sh_name >= quint64(names.size()) ||
            names.indexOf('\0', qsizetype(candidate.sh_name)) < 0 ||
            qstrcmp(names.constData() + candidate.sh_name, wanted.constData()) != 0)
            continue;
        if (candidate.sh_size > kMaxNoteSize)
            return problem("has a build note of no known shape");
        QByteArray notes;
        if (!readAt(file, candidate.sh_offset, candidate.sh_size, &notes))
            return problem("is truncated (in its build note)");
        const QString build = buildIn(notes);
        // No matching note and an empty text both land here.
        if (build.isEmpty())
            return problem("has a build note of no known shape");
        return {build, QString()};
    }
    return problem("carries no build note");
}

} // namespace platform
