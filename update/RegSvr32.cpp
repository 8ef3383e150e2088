/*
 * Finds the registration command line and runs it synchronously with regsvr32's parameters.
 * RegistrarProgram takes the first non-empty of the locked setting, VIMO_REGSVR and the Windows
 * runner followed by regsvr32.exe. Run splits that line, appends the parameters, waits without a
 * limit and hands back the exit code. The mutex guards only the stored setting.
 */
#include "update/RegSvr32.h"

#include "platform/shell/WindowsRunner.h"

#include <QMutex>
#include <QProcess>

namespace {

QMutex GRegistrarLock;
QString GRegistrarProgram;

}  // namespace

void TRegSvr32::SetRegistrarProgram(const QString &ACommandLine)
{
    QMutexLocker lock(&GRegistrarLock);
    GRegistrarProgram = ACommandLine;
}

QString TRegSvr32::RegistrarProgram()
{
    {
        QMutexLocker lock(&GRegistrarLock);
        // Trimmed first, so a setting of only blanks counts as none and the environment variable
        // is used.
        if (!GRegistrarProgram.trimmed().isEmpty())
            return GRegistrarProgram.trimmed();
    }
    const QString fromEnvironment = qEnvironmentVariable("VIMO_REGSVR").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // The runner that starts Windows programs also starts Windows' own registrar.
    const QString runner = vimo::windowsProgramRunner();
    // With the runner "wine" this gives "wine regsvr32.exe"; with no runner the result is empty
    // and Run answers false.
    return runner.isEmpty() ? QString() : runner + QStringLiteral(" regsvr32.exe");
}

QStringList TRegSvr32::Parameters(const QString &ADLLFileName, bool AUnregister, bool ASilent)
{
    QStringList parameters;
    if (AUnregister)
        parameters << QStringLiteral("/u");
    if (ASilent)
        parameters << QStringLiteral("/s");
    // Passed as one argument, so blanks in the path need no quoting.
    parameters << ADLLFileName;
    return parameters;
}

bool TRegSvr32::RegisterDLL(const QString &ADLLFileName, bool ASilent, quint32 &ExitCode)
{
    return Run(Parameters(ADLLFileName, false, ASilent), ExitCode);
}

bool TRegSvr32::UnRegisterDLL(const QString &ADLLFileName, bool ASilent, quint32 &ExitCode)
{
    return Run(Parameters(ADLLFileName, true, ASilent), ExitCode);
}

bool TRegSvr32::Run(const QStringList &AParameters, quint32 &ExitCode)
{
    // The first word is the program and the rest goes before the parameters: "wine regsvr32.exe"
    // with "/u /s" runs wine with regsvr32.exe, /u, /s and the DLL path.
    QStringList command = QProcess::splitCommand(RegistrarProgram());
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    QProcess process;
    // The registrar's output goes straight to this process's own standard output and error.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, command + AParameters);
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    // A program killed by a signal has no exit code worth reporting as a result.
    if (process.exitStatus() != QProcess::NormalExit)
        return false;
    // ExitCode is written only on this path; every false answer leaves the caller's value as it
    // was.
    ExitCode = static_cast<quint32>(process.exitCode());
    return true;
}
