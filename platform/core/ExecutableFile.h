#pragma once

#include <QString>

namespace vimo {

// Whether a file is a program this machine can start: an ELF executable (or position-
// independent executable) for the processor and word size this program was built for.
enum class ExecutableCheck {
    Runnable,
    Unreadable,        // missing, or cannot be opened
    NotElf,            // another kind of file (a Windows program, a script, damaged data)
    OtherArchitecture, // an ELF program for another processor or word size
    NotExecutable,     // an ELF file that is no program (an object file, a core dump)
};

ExecutableCheck checkExecutable(const QString &path);

}  // namespace vimo
