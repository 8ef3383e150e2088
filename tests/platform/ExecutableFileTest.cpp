/*
 * Checks how checkExecutable sorts a file into a runnable program for this machine, a non-ELF
 * file, an ELF file for another processor, a non-executable ELF file or an unreadable path. The
 * ELF test files are built from the running test program's own header, so their word size and byte
 * order match the machine, and only the type and machine fields are changed. A loaded Qt core
 * library serves as the shared-library case. Each case is traced by name so a failing row is
 * identified.
 */
#include "platform/core/ExecutableFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <link.h>

namespace {

using vimo::ExecutableCheck;

// An ELF header of this machine's word size and byte order, with the given type and machine.
QByteArray ElfHeader(Elf64_Half AType, Elf64_Half AMachine)
{
    // The header is copied from the running program, so class, data encoding and version already
    // fit this machine. Elf64_Half and Elf32_Half are both 16 bits, so the same offsets work for
    // either word size.
    QFile self(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(self.open(QIODevice::ReadOnly));
    QByteArray head = self.read(sizeof(Elf64_Ehdr));
    // e_type starts right after e_ident, at EI_NIDENT, and e_machine follows two bytes later.
    std::memcpy(head.data() + EI_NIDENT, &AType, sizeof AType);
    std::memcpy(head.data() + EI_NIDENT + sizeof AType, &AMachine, sizeof AMachine);
    return head;
}

// Reads e_machine of the test program itself, at EI_NIDENT + 2 in either ELF class, keeping the
// file's byte order, which is the machine's.
Elf64_Half OwnMachine()
{
    QFile self(QCoreApplication::applicationFilePath());
    self.open(QIODevice::ReadOnly);
    const QByteArray real = self.read(sizeof(Elf64_Ehdr));
    Elf64_Half machine = 0;
    std::memcpy(&machine, real.constData() + EI_NIDENT + sizeof(Elf64_Half), sizeof machine);
    return machine;
}

// The path of a shared library this test has loaded (Qt's core library is one).
QString LoadedLibrary()
{
    QString found;
    // dl_iterate_phdr calls the callback once per loaded object, and returning 0 keeps it going,
    // so the last name containing libQt6Core wins. If none matches, the result stays empty and the
    // loop's ASSERT stops the test.
    dl_iterate_phdr(
        [](dl_phdr_info *AInfo, size_t, void *AFound) {
            const QString name = QString::fromLocal8Bit(AInfo->dlpi_name);
            if (name.contains(QLatin1String("libQt6Core")))
                *static_cast<QString *>(AFound) = name;
            return 0;
        },
        &found);
    return found;
}

}  // namespace

TEST(ExecutableFile, OnlyAProgramForThisMachineCountsAsRunnable)
{
    QTemporaryDir dir;
    auto write = [&dir](const char *AName, const QByteArray &AContent) {
        const QString path = dir.filePath(QString::fromLatin1(AName));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AContent);
        return path;
    };
    // AArch64 unless this test already runs on AArch64, then x86-64, so the machine always differs
    // from the test's own.
    const Elf64_Half other = OwnMachine() == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    struct Case {
        const char *Name;
        QString Path;
        ExecutableCheck Expected;
    };
    const Case cases[] = {
        {"this test program", QCoreApplication::applicationFilePath(), ExecutableCheck::Runnable},
        {"a Windows program", QStringLiteral(VIMO_TEST_DATA_DIR "/pe/full64.exe"),
         ExecutableCheck::NotElf},
        {"a script", write("script.sh", "#!/bin/sh\nexit 0\n"), ExecutableCheck::NotElf},
        {"an empty file", write("empty", QByteArray()), ExecutableCheck::NotElf},
        {"a truncated header", write("short", QByteArray("\x7f" "ELF\x02", 5)),
         ExecutableCheck::NotElf},
        {"another processor's program", write("arm", ElfHeader(ET_EXEC, other)),
         ExecutableCheck::OtherArchitecture},
        {"an object file", write("object.o", ElfHeader(ET_REL, OwnMachine())),
         ExecutableCheck::NotExecutable},
        {"a shared library", LoadedLibrary(), ExecutableCheck::NotExecutable},
        {"a missing file", dir.filePath(QStringLiteral("missing")), ExecutableCheck::Unreadable},
    };
    // An empty path would mean LoadedLibrary found nothing, and the check would then test a
    // meaningless path.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Path.isEmpty());
        EXPECT_EQ(vimo::checkExecutable(c.Path), c.Expected) << c.Path.toStdString();
    }
}
