#pragma once

#include <functional>
#include <string>
#include <vector>

// What the restart program does between the tool's end and its new start: wait for the tool's
// process to end, put the new executable in place of the old one, remove the new file and,
// when asked, start the replaced program. Plain POSIX; the program's own main only supplies the
// message box and the limits.
//
// Arguments (after the program itself): process id, new file, target file, and optionally "1"
// to start the target afterwards.
class TRestartProgram {
public:
    // How long to wait for the tool's end; past it nothing is copied.
    int WaitMilliseconds = 10000;
    // Copy attempts before giving up, one right after the other.
    int CopyAttempts = 10;
    // Shows the copy failure to the user (caption, text) and returns when it was seen, or when
    // the program is asked to end (EndAsked).
    std::function<void(const std::string &, const std::string &)> ShowMessage;

    // The program's exit code.
    int Run(const std::vector<std::string> &AArgs);

    // Ctrl-C or a kill (SIGINT, SIGTERM) while the new file is copied: the copy is finished, so
    // the tool's file is never left half written, and the program ends without starting the
    // tool. While it still waits for the tool's end, it ends at once, having changed nothing. A
    // closed terminal (SIGHUP) does not stop it. Once, at the program's start.
    static void FinishCopyOnEndSignals();
    // Whether SIGINT or SIGTERM has asked the program to end.
    static bool EndAsked();

    enum class TWaitResult { Ended, StillRunning, CannotOpen };
    // Waits for the process to end, at most AMilliseconds. A process that no longer exists has
    // ended: the tool may well be gone before we look.
    static TWaitResult WaitForProcessEnd(long APid, int AMilliseconds);

    // Writes ASource's content beside ATarget and renames it over ATarget, so that a failure
    // half-way leaves the old file whole. The result keeps the target's permissions (the new
    // file's when there was no target) and always carries the owner's run bit. Empty on
    // success, else the system's text for the error.
    static std::string ReplaceFile(const std::string &ASource, const std::string &ATarget);

    // Strict decimal whole number (optional sign, nothing else); false when it is none.
    static bool ParseWholeNumber(const std::string &AText, long &AValue);

private:
    bool CopyWithRetries(const std::string &ASource, const std::string &ATarget);
    static void StartDetached(const std::string &AProgram);
};
