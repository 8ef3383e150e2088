/*
 * Restarts the tool through process hooks held in one static. By default they read the
 * application's path and pid, start detached processes and end the event loop; tests swap them.
 * PrepareRestart checks the new executable and writes the embedded restart program into the
 * private temp folder. StartRestart then starts that file with the pid, the new file, the tool's
 * own path and a fixed "1", and quits. A failure in either step becomes one "Omstart misslyckades"
 * instruction, and Quit runs only after a successful start.
 */
#include "update/RestartUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/ExecutableFile.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/PrivateTemp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

const char *const SRestartFailed = "Omstart misslyckades";
const char *const SRestartExeName = "Restart";
const char *const SRestartResource = ":/vimo/rcdata/RESTARTDATA";

bool StartDetachedProcess(const QString &AProgram, const QStringList &AArgs, QString &AError)
{
    QProcess process;
    process.setProgram(AProgram);
    process.setArguments(AArgs);
    // Uses a configured QProcess so that errorString gives the reason when the detached start
    // fails.
    if (process.startDetached())
        return true;
    AError = process.errorString();
    return false;
}

TRestartUtils::TProcessHooks ApplicationHooks()
{
    // Aggregate initialization: the lambdas must stay in the order of TProcessHooks' members,
    // OwnPath, ProcessId, StartDetached and Quit.
    return {
        [] { return QCoreApplication::applicationFilePath(); },
        [] { return QCoreApplication::applicationPid(); },
        StartDetachedProcess,
        // exit, not quit: quit would first ask every window whether it may close.
        [] { QCoreApplication::exit(0); },
    };
}

TRestartUtils::TProcessHooks &Hooks()
{
    // Made on first use; SetProcessHooks and ResetProcessHooks replace the whole set at once.
    static TRestartUtils::TProcessHooks hooks = ApplicationHooks();
    return hooks;
}

QString ReasonNotRunnable(vimo::ExecutableCheck ACheck)
{
    switch (ACheck) {
    case vimo::ExecutableCheck::Unreadable:
        return QStringLiteral("Den nya programfilen %s kan inte läsas.");
    case vimo::ExecutableCheck::NotElf:
        return QStringLiteral("Den nya programfilen %s är inget program för den här datorn "
                              "(troligen är den gjord för Windows).");
    case vimo::ExecutableCheck::OtherArchitecture:
        return QStringLiteral("Den nya programfilen %s är gjord för en annan sorts dator än den "
                              "här.");
    case vimo::ExecutableCheck::NotExecutable:
        return QStringLiteral("Den nya filen %s är inget startbart program.");
    case vimo::ExecutableCheck::Runnable: break;
    }
    // Runnable gives an empty text, but CheckNewExecutable returns before it would format that
    // text.
    return QString();
}

// The reason, and where the restart program is (or was to be) written.
[[noreturn]] void RaiseRestartFailed(const QString &AReason, const QString &ARestartExe)
{
    // A "\r" separates the reason from the line naming the restart program, as in
    // CheckNewExecutable's message.
    RaiseInfoInstr(QString::fromUtf8(SRestartFailed),
                   AReason + vimo::Format(QStringLiteral("\rRestarter: %s"), ARestartExe));
}

}  // namespace

QString TRestartUtils::GetRestartExePath()
{
    // The same path for every restart, so each restart overwrites the last one's program and
    // DeleteRestartExe finds it.
    return vimo::privateTempFolder() + QLatin1Char('/') + QLatin1String(SRestartExeName);
}

void TRestartUtils::DeleteRestartExe()
{
    const QString path = GetRestartExePath();
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

void TRestartUtils::SetProcessHooks(const TProcessHooks &AHooks) { Hooks() = AHooks; }

void TRestartUtils::ResetProcessHooks() { Hooks() = ApplicationHooks(); }

void TRestartUtils::DoRestart(const QString &AUseNewExe)
{
    PrepareRestart(AUseNewExe);
    StartRestart(AUseNewExe);
}

void TRestartUtils::PrepareRestart(const QString &AUseNewExe)
{
    // A tool replaced by a file this machine cannot run would never start again.
    CheckNewExecutable(AUseNewExe);
    // Declared outside the try so the message can name the path; the name stays empty when
    // GetRestartExePath itself raises.
    QString restartExe;
    try {
        restartExe = GetRestartExePath();
        WriteRestartExe(restartExe);
    } catch (const vimo::Exception &AError) {
        // Only errors from writing are rewrapped here; CheckNewExecutable's instruction is raised
        // outside the try and passes through unchanged.
        RaiseRestartFailed(AError.Message(), restartExe);
    }
}

void TRestartUtils::StartRestart(const QString &AUseNewExe)
{
    QString restartExe;
    try {
        restartExe = GetRestartExePath();
        // The restart program gets, in this order, the pid to wait for, the new file, the path to
        // replace and a fixed "1".
        const QStringList args{QString::number(Hooks().ProcessId()), AUseNewExe,
                               Hooks().OwnPath(), QStringLiteral("1")};
        QString error;
        if (!Hooks().StartDetached(restartExe, args, error))
            throw vimo::Exception(error);
    } catch (const vimo::Exception &AError) {
        RaiseRestartFailed(AError.Message(), restartExe);
    }
    // Reached only after a successful start, because RaiseRestartFailed never returns.
    Hooks().Quit();
}

void TRestartUtils::CheckNewExecutable(const QString &AUseNewExe)
{
    const vimo::ExecutableCheck check = vimo::checkExecutable(AUseNewExe);
    if (check == vimo::ExecutableCheck::Runnable)
        return;
    // The reason names the new file and is followed by a line saying that the tool was not
    // replaced and the new file is still there.
    RaiseInfoInstr(QString::fromUtf8(SRestartFailed),
                   vimo::Format(ReasonNotRunnable(check), AUseNewExe) +
                       QStringLiteral("\rVerktyget har inte bytts ut; den nya filen finns kvar."));
}

void TRestartUtils::WriteRestartExe(const QString &APath)
{
    QFile resource(QString::fromLatin1(SRestartResource));
    if (!resource.open(QIODevice::ReadOnly))
        throw vimo::Exception(QStringLiteral("Omstartsprogrammet saknas i verktyget."));
    // Written afresh every time; the rename also replaces a file an earlier restart still runs.
    QSaveFile file(APath);
    // Any failed step throws with the save file's error text; the target changes only when commit
    // succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(resource.readAll()) < 0 || !file.commit())
        throw vimo::Exception(vimo::Format(QStringLiteral("%s: %s"), APath, file.errorString()));
    // Read, write and execute for the owner only, so the program can run without other users
    // gaining access to it.
    if (!QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner))
        throw vimo::Exception(vimo::Format(QStringLiteral("%s: kan inte göras körbar"), APath));
}
