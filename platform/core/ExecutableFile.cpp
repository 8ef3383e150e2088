/*
 * checkExecutable reads the start of a file, checks the ELF magic, then compares word size, byte
 * order and machine number with those this build was compiled for. A plain executable type is
 * runnable at once. A shared-object type counts as runnable only when hasInterpreter finds an
 * interpreter entry in its program header table, which tells a position-independent executable
 * from a library. Each stage that fails answers its own ExecutableCheck value.
 */
#include "platform/core/ExecutableFile.h"

#include <QFile>

#include <cstring>
#include <elf.h>

namespace vimo {

namespace {

#if defined(__x86_64__)
// The machine number is fixed at compile time from the build's processor; an unlisted processor
// stops the build.
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr Elf64_Half kMachine = EM_386;
#elif defined(__arm__)
constexpr Elf64_Half kMachine = EM_ARM;
#elif defined(__riscv)
constexpr Elf64_Half kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr Elf64_Half kMachine = EM_PPC64;
#else
#error "checkExecutable does not know this processor's ELF machine number"
#endif

// Word size and byte order likewise come from the build, not from the file.
constexpr unsigned char kClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

// A shared object is a program when it names an interpreter (a position-independent
// executable); a library names none.
template <typename Ehdr, typename Phdr>
bool hasInterpreter(QFile &file, const QByteArray &head)
{
    Ehdr header{};
    // A file shorter than the full header of its word size answers no program.
    if (head.size() < qsizetype(sizeof header))
        return false;
    std::memcpy(&header, head.constData(), sizeof header);
    // The table is read only when its entry size fits this word size and it has 1 to 4096 entries,
    // which bounds the read.
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 || header.e_phnum > 4096)
        return false;
    if (!file.seek(qint64(header.e_phoff)))
        return false;
    // A short read leaves fewer bytes; the loop looks only at whole entries.
    const QByteArray table = file.read(qint64(header.e_phnum) * qint64(sizeof(Phdr)));
    for (qsizetype at = 0; at + qsizetype(sizeof(Phdr)) <= table.size(); at += sizeof(Phdr)) {
        Phdr entry{};
        std::memcpy(&entry, table.constData() + at, sizeof entry);
        if (entry.p_type == PT_INTERP)
            return true;
    }
    return false;
}

}  // namespace

ExecutableCheck checkExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ExecutableCheck::Unreadable;
    // e_type and e_machine sit at the same offsets in both word sizes; the fields are in the
    // file's byte order, which must be ours anyway.
    const QByteArray head = file.read(sizeof(Elf64_Ehdr));
    // The identification bytes plus the two-byte type and machine fields are the least needed.
    if (head.size() < EI_NIDENT + 4 || std::memcmp(head.constData(), ELFMAG, SELFMAG) != 0)
        return ExecutableCheck::NotElf;
    const auto *ident = reinterpret_cast<const unsigned char *>(head.constData());
    Elf64_Half type = 0;
    Elf64_Half machine = 0;
    std::memcpy(&type, head.constData() + EI_NIDENT, sizeof type);
    std::memcpy(&machine, head.constData() + EI_NIDENT + sizeof type, sizeof machine);
    if (ident[EI_CLASS] != kClass || ident[EI_DATA] != kData || machine != kMachine)
        return ExecutableCheck::OtherArchitecture;
    if (type == ET_EXEC)
        return ExecutableCheck::Runnable;
    // Any other type, or a shared object whose table cannot be read or holds no interpreter,
    // answers NotExecutable.
    const bool program = type == ET_DYN &&
                         (kClass == ELFCLASS64 ? hasInterpreter<Elf64_Ehdr, Elf64_Phdr>(file, head)
                                               : hasInterpreter<Elf32_Ehdr, Elf32_Phdr>(file, head));
    return program ? ExecutableCheck::Runnable : ExecutableCheck::NotExecutable;
}

}  // namespace vimo
