// Run as root, a web page or document the tool opens through the desktop opens as the user
// who started the tool, with that user's environment; with no such user nothing starts and the
// address is shown to copy. Checked with the desktop's real opener (xdg-open) and a user of the
// test's own whose stand-in browser records who ran it.

#include "platform/shell/ShellExecute.h"
#include "tests/support/OrdinaryUserScratch.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedLoginUid.h"
#include "tests/support/XSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using vimo::ScopedEnv;
using vimo::ScopedLoginUid;

constexpr int kBoundMs = 60000;  // a safety bound for a starved machine, never a speed requirement

bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(kBoundMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A user made for the test and removed after it, whose home makes a small script its browser
// for web pages: the script appends "uid|HOME|address|marker|LANG|PATH|XDG_RUNTIME_DIR|
// DBUS_SESSION_BUS_ADDRESS" to a log in the home.
class StandInBrowserUser {
public:
    StandInBrowserUser()
        : FName(QStringLiteral("vimoop%1n%2").arg(QCoreApplication::applicationPid()).arg(++made()))
    {
        const QString scratch = vimo::ordinaryUserScratchRoot();
        if (scratch.isEmpty()) {
            FWhyNot = "no folder an ordinary user can reach";
            return;
        }
        FDir.emplace(scratch + QStringLiteral("/vimo-opener-XXXXXX"));
        QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ExeGroup | QFile::ExeOther);
        FHome = FDir->filePath(QStringLiteral("home"));
        if (!run(QStringLiteral("useradd"), {"--no-create-home", "--home-dir", FHome, "--shell",
                                             "/bin/sh", "--user-group", FName})) {
            FWhyNot = "useradd failed";
            return;
        }
        FMade = true;
        const passwd *entry = ::getpwnam(FName.toLocal8Bit().constData());
        if (!entry) {
            FWhyNot = "the new user has no passwd entry";
            return;
        }
        FUid = entry->pw_uid;
        if (!writeHome() || !run(QStringLiteral("chown"), {"-R", FName + ':' + FName, FHome}))
            FWhyNot = "could not furnish the user's home";
    }
    ~StandInBrowserUser()
    {
        // Forced: an opener of the user's may not have ended yet.
        if (FMade)
            run(QStringLiteral("userdel"), {"--force", FName});
    }

    QString whyNot() const { return FWhyNot; }
    uid_t uid() const { return FUid; }
    QString home() const { return FHome; }
    QString log() const { return FHome + QStringLiteral("/opened.log"); }
    // A document of the user's that the stand-in opens too.
    QString document() const { return FHome + QStringLiteral("/manual.pdf"); }

    // The log's line for the address, once the stand-in has written it; empty when the bound
    // passes first.
    QString awaitLine(const QString &address) const
    {
        const QDeadlineTimer deadline(kBoundMs);
        do {
            if (const QString line = lineFor(address); !line.isEmpty())
                return line;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return {};
    }

    QString lineFor(const QString &address) const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.section(QLatin1Char('|'), 2, 2) == address)
                return text;
        }
        return {};
    }

private:
    static int &made()
    {
        static int count = 0;
        return count;
    }

    bool writeHome() const
    {
        const QString applications = FHome + QStringLiteral("/.local/share/applications");
        const QString config = FHome + QStringLiteral("/.config");
        const QString script = FHome + QStringLiteral("/standin-browser");
        return QDir().mkpath(applications) && QDir().mkpath(config) &&
               writeFile(script,
                         "#!/bin/sh\n"
                         "printf '%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$(id -u)\" \"$HOME\" \"$1\" "
                         "\"${VIMO_ROOT_ONLY_MARKER-}\" \"${LANG-}\" \"$PATH\" "
                         "\"${XDG_RUNTIME_DIR-}\" \"${DBUS_SESSION_BUS_ADDRESS-}\" >> '" +
                             log().toUtf8() + "'\n",
                         true) &&
               writeFile(applications + QStringLiteral("/vimo-standin.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" +
                             script.toUtf8() + " %u\n") &&
               writeFile(config + QStringLiteral("/mimeapps.list"),
                         "[Default Applications]\nx-scheme-handler/https=vimo-standin.desktop\n"
                         "x-scheme-handler/http=vimo-standin.desktop\n"
                         "application/pdf=vimo-standin.desktop\n") &&
               writeFile(document(), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    }

    static bool writeFile(const QString &path, const QByteArray &text, bool executable = false)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        file.close();
        return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                                                   QFile::ExeOther);
    }

    QString FName;
    std::optional<QTemporaryDir> FDir;
    QString FHome;
    uid_t FUid = 0;
    bool FMade = false;
    QString FWhyNot;
};

// What a root start on a user's display has: the display, and root's own environment with a
// marker the user's programs must not see. The user's configuration folders are named too, as
// a session's environment would name them: a root opener that kept root's environment would
// find the stand-in through them and run it as root, which the test must see.
class RootOnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the opening changes user";
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            GTEST_SKIP() << "xdg-open is not installed (xdg-utils)";
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (!ScopedLoginUid(ScopedLoginUid::kUnset).isSet())
            GTEST_SKIP() << "the kernel does not let the test set its login uid";
        FUser.emplace();
        if (!FUser->whyNot().isEmpty())
            GTEST_SKIP() << FUser->whyNot().toStdString();
        FX.emplace();
        ASSERT_TRUE(FX->isUp());
        FEnv.emplace_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY"));
        FEnv.emplace_back(std::make_unique<ScopedEnv>("VIMO_ROOT_ONLY_MARKER", "root-only"));
        FEnv.emplace_back(std::make_unique<ScopedEnv>("LANG", "sv_SE.UTF-8"));
        FEnv.emplace_back(std::make_unique<ScopedEnv>("PATH", "/root/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
        FEnv.emplace_back(std::make_unique<ScopedEnv>(
            "XDG_CONFIG_HOME", (FUser->home() + QStringLiteral("/.config")).toUtf8()));
        FEnv.emplace_back(std::make_unique<ScopedEnv>(
            "XDG_DATA_HOME", (FUser->home() + QStringLiteral("/.local/share")).toUtf8()));
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER", "XDG_RUNTIME_DIR",
                                 "DBUS_SESSION_BUS_ADDRESS"})
            FEnv.emplace_back(std::make_unique<ScopedEnv>(name));
    }

    // Who started the tool, as su, sudo and pkexec leave it: empty optionals are unset.
    struct Starter {
        const char *why;
        std::optional<QByteArray> pkexecUid;
        std::optional<QByteArray> sudoUid;
        quint32 loginUid;
    };

    // What a root program on the display did when asked to open an address: the shell's
    // result, and the windows it showed instead ("<field>|<read-only>|<live link>").
    struct Opening {
        int code = -1;
        QStringList windows;
    };

    // Opens the address in a root program on the display started so.
    Opening openAs(const Starter &starter, const QString &address)
    {
        const ScopedLoginUid login(starter.loginUid);
        EXPECT_TRUE(login.isSet()) << starter.why;
        QProcess &probe = FX->start(QStringLiteral(VIMO_DESKTOP_OPEN_PROBE), {address},
                                    [&](QProcessEnvironment &env) {
                                        setOrClear(env, "PKEXEC_UID", starter.pkexecUid);
                                        setOrClear(env, "SUDO_UID", starter.sudoUid);
                                    });
        Opening opening;
        if (!probe.waitForFinished(kBoundMs) || probe.exitCode() != 0) {
            ADD_FAILURE() << starter.why << ": the probe did not end well";
            return opening;
        }
        for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(QLatin1String("code|")))
                opening.code = text.mid(5).toInt();
            else if (text.startsWith(QLatin1String("window|")))
                opening.windows << text.mid(7);
        }
        return opening;
    }

    static void setOrClear(QProcessEnvironment &env, const char *name,
                           const std::optional<QByteArray> &value)
    {
        if (value)
            env.insert(QLatin1String(name), QString::fromUtf8(*value));
        else
            env.remove(QLatin1String(name));
    }

    QByteArray userUid() const { return QByteArray::number(FUser->uid()); }

    std::optional<StandInBrowserUser> FUser;
    std::optional<vimo::XSession> FX;
    std::vector<std::unique_ptr<ScopedEnv>> FEnv;
};

TEST_F(RootOnTheDisplay, ThePageOpensAsTheUserWhoStartedTheTool)
{
    const quint32 unset = ScopedLoginUid::kUnset;
    const Starter starters[] = {
        {"pkexec", userUid(), std::nullopt, unset},
        {"sudo", std::nullopt, userUid(), unset},
        {"su, or a root shell of the session", std::nullopt, std::nullopt, FUser->uid()},
        // Root is nobody's user: the next source tells who it is.
        {"sudo in a root shell that root's pkexec left", "0", userUid(), unset},
    };
    int n = 0;
    for (const Starter &starter : starters) {
        const QString address = QStringLiteral("https://example.invalid/fjarrstyrning?case=%1").arg(++n);
        const Opening opening = openAs(starter, address);
        EXPECT_GT(opening.code, 32) << starter.why;
        EXPECT_TRUE(opening.windows.isEmpty()) << starter.why;
        const QString line = FUser->awaitLine(address);
        ASSERT_FALSE(line.isEmpty()) << starter.why << ": the stand-in browser never ran";
        const QStringList fields = line.split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 8) << line.toStdString();
        EXPECT_EQ(fields[0].toStdString(), std::to_string(FUser->uid())) << starter.why;
        EXPECT_EQ(fields[1].toStdString(), FUser->home().toStdString()) << starter.why;
        EXPECT_EQ(fields[3].toStdString(), "") << starter.why << ": root's environment reached the browser";
        EXPECT_EQ(fields[4].toStdString(), "sv_SE.UTF-8") << starter.why;
        EXPECT_FALSE(fields[5].contains(QStringLiteral("/root"))) << fields[5].toStdString();
        EXPECT_FALSE(fields[5].contains(QStringLiteral("sbin"))) << fields[5].toStdString();
    }
    // A document goes the same way.
    EXPECT_GT(openAs(starters[0], FUser->document()).code, 32);
    const QString line = FUser->awaitLine(FUser->document());
    ASSERT_FALSE(line.isEmpty()) << "the document never opened";
    EXPECT_EQ(line.section(QLatin1Char('|'), 0, 0).toStdString(), std::to_string(FUser->uid()));
}

// A socket file that nobody listens on: the opener's desktop probes fail at once instead of
// waiting for a bus that never answers.
bool makeSocketFile(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// The user's runtime folder and session bus go along only where they are the user's: a folder
// or socket that someone else made under the user's number is not handed on.
TEST_F(RootOnTheDisplay, TheRuntimeFolderAndBusGoAlongOnlyWhereTheyAreTheUsers)
{
    const QString runtime = QStringLiteral("/run/user/%1").arg(FUser->uid());
    if (!QFileInfo(QStringLiteral("/run/user")).isDir() || QFileInfo::exists(runtime))
        GTEST_SKIP() << "needs /run/user without an entry for " << runtime.toStdString();
    ASSERT_TRUE(QDir().mkdir(runtime));
    const std::unique_ptr<const QString, void (*)(const QString *)> removed(
        &runtime, [](const QString *path) { QDir(*path).removeRecursively(); });
    const QByteArray folder = QFile::encodeName(runtime);
    const QByteArray socket = QFile::encodeName(runtime + QStringLiteral("/bus"));
    ASSERT_TRUE(makeSocketFile(socket));
    const QString busAddress = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    struct Case {
        const char *why;
        uid_t folderOwner, busOwner;
        QString runtime, bus;
    };
    const Case cases[] = {
        {"the user's folder and bus", FUser->uid(), FUser->uid(), runtime, busAddress},
        {"a bus of root's in the user's folder", FUser->uid(), 0, runtime, QString()},
        {"root's folder under the user's number", 0, FUser->uid(), QString(), QString()},
    };
    int n = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(::chown(folder.constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::lchown(socket.constData(), c.busOwner, c.busOwner), 0);
        const QString address = QStringLiteral("https://example.invalid/runtime?case=%1").arg(++n);
        EXPECT_GT(openAs({"pkexec", userUid(), std::nullopt, ScopedLoginUid::kUnset}, address).code, 32);
        const QStringList fields = FUser->awaitLine(address).split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 8) << c.why;
        EXPECT_EQ(fields[6].toStdString(), c.runtime.toStdString()) << c.why;
        EXPECT_EQ(fields[7].toStdString(), c.bus.toStdString()) << c.why;
    }
}

TEST_F(RootOnTheDisplay, WithNoUserToTellNothingStartsAndTheAddressIsShown)
{
    const quint32 unset = ScopedLoginUid::kUnset;
    const Starter starters[] = {
        {"a root login, nobody named", std::nullopt, std::nullopt, unset},
        {"root's own login", std::nullopt, std::nullopt, 0},
        {"pkexec run by root", "0", std::nullopt, unset},
        {"a uid without a user", std::nullopt, "3999999999", unset},
        {"not a uid", "vimo", "", unset},
    };
    QStringList addresses;
    for (const Starter &starter : starters) {
        // The address comes from a peer: markup in it is shown as written.
        const QString address = QStringLiteral("https://example.invalid/<b>%1</b>").arg(addresses.size());
        const QString shown = QUrl(address).toString(QUrl::FullyEncoded);
        addresses << shown;
        const Opening opening = openAs(starter, address);
        EXPECT_EQ(opening.code, vimo::ShellCode::AccessDenied) << starter.why;
        // One window, its field read-only and holding the address, and no live link.
        EXPECT_EQ(opening.windows.join(QLatin1Char('\n')).toStdString(), (shown + QStringLiteral("|1|0")).toStdString())
            << starter.why;
    }
    // An opening the user's own start asks for afterwards arrives; none of the others did.
    const QString after = QStringLiteral("https://example.invalid/after");
    openAs({"pkexec", userUid(), std::nullopt, unset}, after);
    ASSERT_FALSE(FUser->awaitLine(after).isEmpty());
    for (const QString &address : addresses)
        EXPECT_EQ(FUser->lineFor(address).toStdString(), "") << address.toStdString() << " was opened";
}

}  // namespace
