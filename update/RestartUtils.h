#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The tool's restart after it has received a new version of its own executable: a running
// program cannot replace itself, so a small restart program (carried inside the tool) is
// written to the user's private temporary folder and started with the tool's process id, the
// new file and the tool's own path; then the tool ends. The restart program waits for that
// end, puts the new file in place and starts the tool again.
class TRestartUtils {
public:
    TRestartUtils() = delete;

    // Checks that AUseNewExe can run on this machine, writes and starts the restart program and
    // asks the application to end (without the main window's closing questions). Raises, with
    // the instruction "Omstart misslyckades", when any of that fails; the tool then keeps
    // running and the new file stays where it is.
    static void DoRestart(const QString &AUseNewExe);
    // DoRestart in two steps, for a caller that tells the user about the restart in between:
    // the restart program waits only a while for the tool to end, so it must not be started
    // before the user has read that. PrepareRestart does everything that can fail before the
    // start (the check of AUseNewExe, the written restart program) and starts nothing;
    // StartRestart starts the restart program and asks the application to end. Each raises as
    // DoRestart does, and the tool then keeps running.
    static void PrepareRestart(const QString &AUseNewExe);
    static void StartRestart(const QString &AUseNewExe);
    // Deletes the restart program when it is there.
    static void DeleteRestartExe();
    // Where the restart program is written.
    static QString GetRestartExePath();

    // What DoRestart takes from and does to the running process. Tests replace these, so that
    // no test process ends and no real executable is replaced.
    struct TProcessHooks {
        std::function<QString()> OwnPath;
        std::function<qint64()> ProcessId;
        // Starts the program detached with the arguments as a list (no shell splits them);
        // false with the reason in AError when it cannot be started.
        std::function<bool(const QString &AProgram, const QStringList &AArgs, QString &AError)>
            StartDetached;
        std::function<void()> Quit;
    };
    static void SetProcessHooks(const TProcessHooks &AHooks);
    // Back to the running application's own.
    static void ResetProcessHooks();

private:
    static void CheckNewExecutable(const QString &AUseNewExe);
    static void WriteRestartExe(const QString &APath);
};
