#include "shell/MachineFolderRights.h"

#include "platform/ui/DialogPresenter.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>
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
// to the command, with the variable set before them, also where prose surrounds them.
QStringList rootStartLines(const QStringList &ATexts)
{
    static const QRegularExpression rootStart(
        QStringLiteral(R"((\bXAUTHORITY=\S+\s+)?\b(su|sudo)\s[^\r\n]*?\bvimoduxverktyg\b)"));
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

// The lines of the window the tool shows when the vimoduxverktyg command says nothing could ask,
// shown in ASession (its X authority and home).
QStringList windowLines(const QProcessEnvironment &ASession)
{
    std::vector<std::unique_ptr<vimo::ScopedEnv>> session;
    for (const char *name : {"XAUTHORITY", "HOME"}) {
        if (ASession.contains(QLatin1String(name)))
            session.push_back(std::make_unique<vimo::ScopedEnv>(name, QFile::encodeName(ASession.value(name))));
        else
            session.push_back(std::make_unique<vimo::ScopedEnv>(name));
    }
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

// The manual page's text as man shows it: request names dropped, roff's escapes read.
QStringList manualPageShown()
{
    static const QRegularExpression request(QStringLiteral(R"(^\.[A-Za-z]+\s*)"));
    QStringList shown;
    for (QString line : sourceFile("packaging/vimoduxverktyg.1").split(QLatin1Char('\n'))) {
        line.remove(request).replace(QLatin1String("\\-"), QLatin1String("-"));
        shown << line.remove(QLatin1String("\\&")).remove(QLatin1String("\\%"));  // zero-width marks
    }
    return shown;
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

// What a text says to put before the line where the session sets no XAUTHORITY: the assignment
// that stands alone among its code.
QString cookiePrefix(const QStringList &ACode)
{
    for (const QString &code : ACode)
        if (code.trimmed().startsWith(QLatin1String("XAUTHORITY=")) && !code.trimmed().contains(QLatin1Char(' ')))
            return code.trimmed();
    return {};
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

struct Ran {
    QString problem;  // empty when the line ran to its end
    QString output;
};

// Runs the line as the user types it into the session's shell, with the command word replaced
// by ACommand.
Ran runAsTyped(const QString &ALine, const QString &ACommand, const QProcessEnvironment &AEnv)
{
    QString line = ALine;
    line.replace(QRegularExpression(QStringLiteral(R"(\bvimoduxverktyg\b)")), ACommand);
    QProcess shell;
    shell.setProcessEnvironment(AEnv);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    shell.closeWriteChannel();
    if (!shell.waitForStarted(kBoundMs) || !shell.waitForFinished(kBoundMs))
        return {line + QStringLiteral(" did not run: ") + shell.errorString(), {}};
    const QString error = QString::fromUtf8(shell.readAllStandardError());
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return {line + QStringLiteral(" failed: ") + error, {}};
    return {{}, QString::fromUtf8(shell.readAllStandardOutput())};
}

struct Reported {
    QString problem;  // empty when the line ran to its end
    QMap<QString, QString> environment;
};

// Runs the line as typed with env in the command's place, which reports the environment the
// command would get.
Reported runWithEnvReporting(const QString &ALine, const QProcessEnvironment &AEnv)
{
    const Ran ran = runAsTyped(ALine, QStringLiteral("env"), AEnv);
    Reported reported{ran.problem, {}};
    for (const QString &entry : ran.output.split(QLatin1Char('\n')))
        if (const qsizetype equals = entry.indexOf(QLatin1Char('=')); equals > 0)
            reported.environment.insert(entry.left(equals), entry.mid(equals + 1));
    return reported;
}

// A file of X authority with one cookie for display ANumber of any host, as xauth writes it:
// each field a big-endian length and its bytes.
bool writeCookieFile(const QString &APath, const QString &ANumber, const QByteArray &ACookie)
{
    const auto field = [](const QByteArray &AValue) {
        return QByteArray(1, char(AValue.size() >> 8)) + char(AValue.size() & 0xff) + AValue;
    };
    const QByteArray familyWild("\xff\xff", 2);
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) &&
           file.write(familyWild + field({}) + field(ANumber.toLatin1()) + field("MIT-MAGIC-COOKIE-1") +
                      field(ACookie)) > 0;
}

// An X display of its own that lets in only who shows the cookie of AServerCookieFile, or,
// without one, every local program: the user's display.
class UsersDisplay {
public:
    explicit UsersDisplay(const QString &AServerCookieFile)
    {
        QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")};
        if (!AServerCookieFile.isEmpty())
            args << QStringLiteral("-auth") << AServerCookieFile;
        FServer.start(QStringLiteral("Xvfb"), args);
        // It writes its number once it takes connections.
        QByteArray number;
        while (!number.contains('\n') && FServer.waitForReadyRead(kBoundMs))
            number += FServer.readAllStandardOutput();
        if (number.contains('\n'))
            FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~UsersDisplay()
    {
        // Asked first, so that Xvfb takes its socket and lock file away with it.
        FServer.terminate();
        if (!FServer.waitForFinished(kBoundMs))
            FServer.kill();
        FServer.waitForFinished(kBoundMs);
    }
    UsersDisplay(const UsersDisplay &) = delete;
    UsersDisplay &operator=(const UsersDisplay &) = delete;

    QString display() const { return FDisplay; }

private:
    QProcess FServer;
    QString FDisplay;
};

// Stands in the command's place: it ends with 0 only where it could open the display.
const QString CReachesDisplay = QStringLiteral("xdpyinfo");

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

namespace {

// This process's session, naming the display's cookie file as display managers do, or not, as
// after startx (the cookie is in ~/.Xauthority then).
QProcessEnvironment thisSession(bool ANamesCookieFile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ANamesCookieFile)
        env.insert(QStringLiteral("XAUTHORITY"), QDir::homePath() + QStringLiteral("/session-cookie"));
    else
        env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

}  // namespace

TEST(RootStartAdvice, TheWindowTheManualPageAndReadmeGiveTheSameLinesOneForAnAdministratorWithSudo)
{
    const QStringList window = windowLines(thisSession(true));
    ASSERT_FALSE(window.isEmpty()) << "the window gives no line to start the tool as root";
    EXPECT_EQ(rootStartLines(manualPageShown()).join('\n').toStdString(), window.join('\n').toStdString());
    EXPECT_EQ(rootStartLines(readmeCode()).join('\n').toStdString(), window.join('\n').toStdString());
    // Where the install gave root no password, su cannot work; sudo with the administrator's own
    // password does.
    EXPECT_TRUE(std::any_of(window.cbegin(), window.cend(),
                            [](const QString &line) { return line.startsWith(QLatin1String("sudo ")); }))
        << window.join('\n').toStdString();
}

// Where the session sets no XAUTHORITY, README and the manual page say what to put before the
// line; the window shown in such a session gives the lines with it.
TEST(RootStartAdvice, InASessionWithoutXauthorityTheWindowGivesTheLinesWithWhatReadmeAndTheManualPagePutBefore)
{
    const QString prefix = cookiePrefix(readmeCode());
    ASSERT_FALSE(prefix.isEmpty()) << "README does not say what to do where the session sets no XAUTHORITY";
    EXPECT_EQ(cookiePrefix(manualPageShown()).toStdString(), prefix.toStdString());
    QStringList expected;
    for (const QString &line : rootStartLines(readmeCode()))
        expected << prefix + QLatin1Char(' ') + line;
    EXPECT_EQ(windowLines(thisSession(false)).join('\n').toStdString(),
              expected.join('\n').toStdString());
}

// Each line is run as it stands (only the command word becomes env) from a poisoned session. Root
// runs su and sudo without a password, and what they hand on does not depend on who calls them.
TEST(RootStartAdvice, EachLineHandsRootTheUsersDisplayAndNothingElseOfTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: su and sudo ask an ordinary user for a password";
    const PoisonedSession probe({});
    const QStringList lines = windowLines(probe.environment());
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
// its own, does not look at. The lines the window gives there hand root that file, and still
// nothing else of the user's.
TEST(RootStartAdvice, ASessionWithoutXauthorityHandsRootTheCookieInTheUsersHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: su and sudo ask an ordinary user for a password";
    const PoisonedSession probe({});
    QProcessEnvironment shownIn = probe.environment();
    shownIn.remove(QStringLiteral("XAUTHORITY"));
    const QStringList lines = windowLines(shownIn);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const PoisonedSession session({CCommand, QStringLiteral("env")});
        ASSERT_TRUE(session.isValid());
        QProcessEnvironment env = session.environment();
        env.remove(QStringLiteral("XAUTHORITY"));
        const Reported reported = runWithEnvReporting(line, env);
        ASSERT_TRUE(reported.problem.isEmpty()) << reported.problem.toStdString();
        EXPECT_EQ(reported.environment.value("XAUTHORITY").toStdString(),
                  (session.home() + QStringLiteral("/.Xauthority")).toStdString())
            << describe(reported).toStdString();
        EXPECT_EQ(reported.environment.value("DISPLAY").toStdString(), env.value("DISPLAY").toStdString());
        EXPECT_EQ(usersVariablesThatArrived(env, reported, session.bin()).join('\n').toStdString(), "");
    }
}

// The lines the window gives, typed as they stand into the session it is shown in, open the
// user's display as root: on a display that wants the cookie, wherever the session keeps it, and
// on one that wants none.
TEST(RootStartAdvice, TheLinesTheWindowGivesReachTheDisplayOfTheSessionItIsShownIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: su and sudo ask an ordinary user for a password";
    for (const char *tool : {"Xvfb", "xdpyinfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_FAIL() << tool << " is not installed (scripts/install-deps.sh installs it)";
    }
    struct Case {
        const char *session;
        bool displayWantsCookie;
        bool sessionNamesCookieFile;  // else the cookie, if any, is in ~/.Xauthority
    };
    const Case cases[] = {
        {"cookie in ~/.Xauthority, no XAUTHORITY (startx)", true, false},
        {"cookie in the file XAUTHORITY names", true, true},
        {"no cookie anywhere, no XAUTHORITY", false, false},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.session);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("home")));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString cookieFile = tc.sessionNamesCookieFile ? dir.filePath(QStringLiteral("session-cookie"))
                                                             : home + QStringLiteral("/.Xauthority");
        const QByteArray cookie = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
        const QString serverCookieFile = dir.filePath(QStringLiteral("server-cookie"));
        if (tc.displayWantsCookie) {
            ASSERT_TRUE(writeCookieFile(serverCookieFile, QStringLiteral("0"), cookie));
        }
        const UsersDisplay display(tc.displayWantsCookie ? serverCookieFile : QString());
        ASSERT_FALSE(display.display().isEmpty()) << "Xvfb did not start";
        if (tc.displayWantsCookie) {
            ASSERT_TRUE(writeCookieFile(cookieFile, display.display().mid(1), cookie));
        }

        QProcessEnvironment session;
        session.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        session.insert(QStringLiteral("HOME"), home);
        session.insert(QStringLiteral("USER"), QStringLiteral("vimo-user"));
        session.insert(QStringLiteral("LOGNAME"), QStringLiteral("vimo-user"));
        session.insert(QStringLiteral("DISPLAY"), display.display());
        if (tc.sessionNamesCookieFile)
            session.insert(QStringLiteral("XAUTHORITY"), cookieFile);
        // The session's own programs reach its display; without the cookie nobody does.
        ASSERT_EQ(runAsTyped(CCommand, CReachesDisplay, session).problem.toStdString(), "");
        if (tc.displayWantsCookie) {
            QProcessEnvironment stranger = session;
            stranger.insert(QStringLiteral("XAUTHORITY"), dir.filePath(QStringLiteral("none")));
            ASSERT_FALSE(runAsTyped(CCommand, CReachesDisplay, stranger).problem.isEmpty())
                << "the display lets in a program without the cookie";
        }

        const QStringList lines = windowLines(session);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &line : lines) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_EQ(runAsTyped(line, CReachesDisplay, session).problem.toStdString(), "");
        }
    }
}
