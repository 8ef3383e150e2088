#include "shell/MachineFolderRights.h"

#include "platform/ui/DialogPresenter.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <unistd.h>

// Where nothing can ask for the administrator's password, the rights window, the manual page and
// README tell how to start the tool as root from a terminal of the desktop. Root must get the
// user's display and X authority and nothing else of the user's: a Qt plugin folder or style, a
// PATH or a session bus address of the user's would run the user's code as root. One of the
// lines must also work where root has no password (an administrator with sudo).

namespace {

constexpr int kBoundMs = 60000;  // a safety bound, never a speed requirement
const QString CCommand = QStringLiteral("vimoduxverktyg");

// The command lines in ATexts (each read on its own) that start the tool as root: su or sudo up
// to the command, also where prose surrounds them.
QStringList rootStartLines(const QStringList &ATexts)
{
    static const QRegularExpression rootStart(QStringLiteral(R"(\b(su|sudo)\s[^\r\n]*?\bvimoduxverktyg\b)"));
    QStringList lines;
    for (const QString &text : ATexts) {
        for (auto it = rootStart.globalMatch(text); it.hasNext();) {
            const QString line = it.next().captured(0).simplified();
            if (!lines.contains(line))
                lines << line;
        }
    }
    lines.sort();
    return lines;
}

QString sourceFile(const char *ARelative)
{
    QFile file(QStringLiteral(VIMO_SOURCE_DIR "/") + QLatin1String(ARelative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The lines of the window the tool shows when the vimoduxverktyg command says nothing could ask.
QStringList windowLines()
{
    QTemporaryDir root;
    // A file where the program data folder should be: nobody may write below it.
    QFile blocker(root.filePath(QStringLiteral("ProgramData")));
    if (!root.isValid() || !blocker.open(QIODevice::WriteOnly))
        return {};
    blocker.close();
    const vimo::ScopedEnv vimoRoot("VIMO_ROOT", QFile::encodeName(root.path()));
    const vimo::ScopedEnv elevation("VIMO_ELEVATION", "unavailable");
    const auto dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    const vimo::ScopedDialogPresenter scope(dialogs);
    dialogs->answer(1);
    if (CheckMachineFolderRights() || dialogs->shown().isEmpty())
        return {};
    return rootStartLines(dialogs->last().content.split(QLatin1Char('\r')));
}

// The manual page's lines as man shows them: request names dropped, roff's escapes read.
QStringList manualPageLines()
{
    static const QRegularExpression request(QStringLiteral(R"(^\.[A-Za-z]+\s*)"));
    QStringList shown;
    for (QString line : sourceFile("packaging/vimoduxverktyg.1").split(QLatin1Char('\n'))) {
        line.remove(request).replace(QLatin1String("\\-"), QLatin1String("-"));
        shown << line.remove(QLatin1String("\\&")).remove(QLatin1String("\\%"));  // zero-width marks
    }
    return rootStartLines(shown);
}

// README's code: the lines of its fenced blocks and its code spans.
QStringList readmeCode()
{
    static const QRegularExpression fenced(QStringLiteral("```[a-z]*\n(.*?)```"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    QString prose = sourceFile("README.md");
    QStringList code;
    for (auto it = fenced.globalMatch(prose); it.hasNext();)
        code << it.next().captured(1).split(QLatin1Char('\n'));
    prose.remove(fenced);
    for (auto it = span.globalMatch(prose); it.hasNext();)
        code << it.next().captured(1).simplified();
    return code;
}

// A user's session whose environment would have a program started from it run the user's code:
// its PATH's first folder holds a fake of every command the lines run, each leaving a marker.
class PoisonedSession {
public:
    explicit PoisonedSession(const QStringList &AFakes)
    {
        FValid = FDir.isValid() && QDir(FDir.path()).mkpath(QStringLiteral("bin")) &&
                 QDir(FDir.path()).mkpath(QStringLiteral("home"));
        for (const QString &fake : AFakes) {
            QFile script(bin() + QLatin1Char('/') + fake);
            FValid = FValid && script.open(QIODevice::WriteOnly) &&
                     script.write(QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(marker(fake)).toUtf8()) > 0;
            script.close();
            FValid = FValid && script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        }
    }

    bool isValid() const { return FValid; }
    QString bin() const { return FDir.filePath(QStringLiteral("bin")); }
    QString home() const { return FDir.filePath(QStringLiteral("home")); }
    bool ran(const QString &AFake) const { return QFileInfo::exists(marker(AFake)); }

    // Everything the session sets, TERM and the language aside (harmless, and su keeps TERM).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("USER"), QStringLiteral("vimo-user"));
        env.insert(QStringLiteral("LOGNAME"), QStringLiteral("vimo-user"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), FDir.filePath(QStringLiteral("plugins")));
        env.insert(QStringLiteral("QT_STYLE_OVERRIDE"), QStringLiteral("vimo-user-style"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unixexec:path=") + bin() + QLatin1Char('/') + CCommand);
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        env.insert(QStringLiteral("XAUTHORITY"), home() + QStringLiteral("/session-cookie"));
        return env;
    }

private:
    QString marker(const QString &AFake) const { return FDir.filePath(QStringLiteral("ran-") + AFake); }

    QTemporaryDir FDir;
    bool FValid = false;
};

struct Reported {
    QString problem;  // empty when the line ran to its end
    QMap<QString, QString> environment;
};

// Runs the line as the user types it into the session's shell, with the command word replaced
// by env, which reports the environment the command would get.
Reported runWithEnvReporting(const QString &ALine, const QProcessEnvironment &AEnv)
{
    QString line = ALine;
    line.replace(QRegularExpression(QStringLiteral(R"(\bvimoduxverktyg\b)")), QStringLiteral("env"));
    QProcess shell;
    shell.setProcessEnvironment(AEnv);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    shell.closeWriteChannel();
    if (!shell.waitForStarted(kBoundMs) || !shell.waitForFinished(kBoundMs))
        return {line + QStringLiteral(" did not run: ") + shell.errorString(), {}};
    const QString error = QString::fromUtf8(shell.readAllStandardError());
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return {line + QStringLiteral(" failed: ") + error, {}};
    Reported reported;
    for (const QString &entry : QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (const qsizetype equals = entry.indexOf(QLatin1Char('=')); equals > 0)
            reported.environment.insert(entry.left(equals), entry.mid(equals + 1));
    return reported;
}

// The session's variables, DISPLAY and XAUTHORITY aside, that reached the command with the
// session's value; PATH counts when it still holds the user's folder of fakes (AUsersBin).
QStringList usersVariablesThatArrived(const QProcessEnvironment &ASession, const Reported &AReported,
                                      const QString &AUsersBin)
{
    QStringList arrived;
    for (const QString &name : ASession.keys()) {
        if (name == QLatin1String("DISPLAY") || name == QLatin1String("XAUTHORITY"))
            continue;
        const QString value = AReported.environment.value(name);
        const bool arrivedHere = name == QLatin1String("PATH")
                                     ? value.split(QLatin1Char(':')).contains(AUsersBin)
                                     : AReported.environment.contains(name) && value == ASession.value(name);
        if (arrivedHere)
            arrived << name + QLatin1Char('=') + value;
    }
    return arrived;
}

QString describe(const Reported &AReported)
{
    QStringList entries;
    for (auto it = AReported.environment.cbegin(); it != AReported.environment.cend(); ++it)
        entries << it.key() + QLatin1Char('=') + it.value();
    return entries.join(QLatin1Char('\n'));
}

}  // namespace

TEST(RootStartAdvice, TheWindowTheManualPageAndReadmeGiveTheSameLinesOneForAnAdministratorWithSudo)
{
    const QStringList window = windowLines();
    ASSERT_FALSE(window.isEmpty()) << "the window gives no line to start the tool as root";
    EXPECT_EQ(manualPageLines().join('\n').toStdString(), window.join('\n').toStdString());
    EXPECT_EQ(rootStartLines(readmeCode()).join('\n').toStdString(), window.join('\n').toStdString());
    // Where the install gave root no password, su cannot work; sudo with the administrator's own
    // password does.
    EXPECT_TRUE(std::any_of(window.cbegin(), window.cend(),
                            [](const QString &line) { return line.startsWith(QLatin1String("sudo ")); }))
        << window.join('\n').toStdString();
}

// Each line is run as it stands (only the command word becomes env) from a poisoned session. Root
// runs su and sudo without a password, and what they hand on does not depend on who calls them.
TEST(RootStartAdvice, EachLineHandsRootTheUsersDisplayAndNothingElseOfTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: su and sudo ask an ordinary user for a password";
    const QStringList lines = windowLines();
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const PoisonedSession session({CCommand, QStringLiteral("env")});
        ASSERT_TRUE(session.isValid());
        const QProcessEnvironment env = session.environment();
        const Reported reported = runWithEnvReporting(line, env);
        ASSERT_TRUE(reported.problem.isEmpty()) << reported.problem.toStdString();
        EXPECT_FALSE(session.ran(QStringLiteral("env")) || session.ran(CCommand))
            << "a program from the user's PATH ran as root";
        EXPECT_EQ(reported.environment.value("DISPLAY").toStdString(), env.value("DISPLAY").toStdString())
            << describe(reported).toStdString();
        EXPECT_EQ(reported.environment.value("XAUTHORITY").toStdString(), env.value("XAUTHORITY").toStdString())
            << describe(reported).toStdString();
        EXPECT_EQ(usersVariablesThatArrived(env, reported, session.bin()).join('\n').toStdString(), "");
    }
}

// A session that sets no XAUTHORITY keeps its cookie in ~/.Xauthority, which root, with a home of
// its own, does not look at. README says what to put before the line then.
TEST(RootStartAdvice, ASessionWithoutXauthorityHandsRootTheCookieInTheUsersHomeAsReadmeSays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: su and sudo ask an ordinary user for a password";
    QString prefix;
    for (const QString &code : readmeCode())
        if (code.startsWith(QLatin1String("XAUTHORITY=")) && !code.contains(QLatin1Char(' ')))
            prefix = code;
    ASSERT_FALSE(prefix.isEmpty()) << "README does not say what to do where the session sets no XAUTHORITY";
    for (const QString &line : windowLines()) {
        SCOPED_TRACE(line.toStdString());
        const PoisonedSession session({CCommand, QStringLiteral("env")});
        ASSERT_TRUE(session.isValid());
        QProcessEnvironment env = session.environment();
        env.remove(QStringLiteral("XAUTHORITY"));
        const Reported reported = runWithEnvReporting(prefix + QLatin1Char(' ') + line, env);
        ASSERT_TRUE(reported.problem.isEmpty()) << reported.problem.toStdString();
        EXPECT_EQ(reported.environment.value("XAUTHORITY").toStdString(),
                  (session.home() + QStringLiteral("/.Xauthority")).toStdString())
            << describe(reported).toStdString();
        EXPECT_EQ(reported.environment.value("DISPLAY").toStdString(), env.value("DISPLAY").toStdString());
    }
}
