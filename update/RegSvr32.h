#pragma once

#include <QString>
#include <QStringList>

// Registers and unregisters COM libraries by running the platform's registration program and
// waiting for its exit code. On this platform there is no built-in one: the program comes from
// SetRegistrarProgram, else from the environment variable VIMO_REGSVR (a command line, so
// "wine regsvr32.exe" works), else regsvr32.exe through the runner of Windows programs
// (VIMO_WINDOWS_RUNNER). With none, nothing runs and the calls answer false, so a library is
// never reported as registered when it was not.
class TRegSvr32 {
public:
    TRegSvr32() = delete;

    // False when the program could not be started (none configured, missing, crashed);
    // otherwise waits without a time limit, puts its exit code into ExitCode and answers true.
    static bool RegisterDLL(const QString &ADLLFileName, bool ASilent, quint32 &ExitCode);
    static bool UnRegisterDLL(const QString &ADLLFileName, bool ASilent, quint32 &ExitCode);

    // The configured command line; empty resets to the environment variable.
    static void SetRegistrarProgram(const QString &ACommandLine);
    // The command line in use: the setting, else VIMO_REGSVR, else the Windows runner with
    // regsvr32.exe; empty when none is configured.
    static QString RegistrarProgram();

    // The parameters in the order regsvr32 takes them: "/u" to unregister, "/s" for silence.
    static QStringList Parameters(const QString &ADLLFileName, bool AUnregister, bool ASilent);

private:
    static bool Run(const QStringList &AParameters, quint32 &ExitCode);
};
