// Run as root, a web page or document the tool opens through the desktop opens as the user
// who started the tool, with that user's environment and a session keyring of its own, on a
// file the user can read; with no such user nothing starts and the address is shown to copy.
// The programs the tool starts itself (help viewer, remote support, database tool) and lp,
// which prints, run as the user too. Checked with the desktop's real opener (xdg-open) and a
// user of the test's own whose stand-in browser, viewer and lp record who ran them and what
// they could reach.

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
#include <functional>
#include <linux/keyctl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// A key that root puts into a session keyring of its own, as PAM's su -l gives the tool one: a
// program of the user's must neither see nor add to it.
QByteArray rootKeyDescription()
{
    return "vimo-root-key-" + QByteArray::number(QCoreApplication::applicationPid());
}

bool putKeyIntoNewSessionKeyring()
{
    const QByteArray description = rootKeyDescription();
    return ::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0 &&
           ::syscall(SYS_add_key, "user", description.constData(), "secret", 6, KEY_SPEC_SESSION_KEYRING) >= 0;
}

// A user made for the test and removed after it, whose home makes a small script its browser
// for web pages and its viewer for PDF documents: the script appends "uid|HOME|address|marker|
// LANG|PATH|XDG_RUNTIME_DIR|DBUS_SESSION_BUS_ADDRESS|can read the address: 1/0|sees root's key:
// 1/0" to a log in the home. The same script stands in for a program the tool starts itself.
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
    QString standIn() const { return FHome + QStringLiteral("/standin-browser"); }
    // A folder of root's alone, as root's private temporary folder and its Downloads in a 0700
    // home are.
    QString rootOnly() const { return FDir->filePath(QStringLiteral("root-only")); }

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
        return lineWhere([&](const QString &given) { return given == address; });
    }

    // The log's line for an address that ends with the name: a copy made for the user has
    // another folder.
    QString awaitLineEndingWith(const QString &name) const
    {
        const QDeadlineTimer deadline(kBoundMs);
        do {
            if (const QString line = lineWhere([&](const QString &given) { return given.endsWith(name); });
                !line.isEmpty())
                return line;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return {};
    }

private:
    template<typename Match>
    QString lineWhere(const Match &match) const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (!text.isEmpty() && match(text.section(QLatin1Char('|'), 2, 2)))
                return text;
        }
        return {};
    }

    static int &made()
    {
        static int count = 0;
        return count;
    }

    bool writeHome() const
    {
        const QString applications = FHome + QStringLiteral("/.local/share/applications");
        const QString config = FHome + QStringLiteral("/.config");
        const QString script = standIn();
        return QDir().mkpath(applications) && QDir().mkpath(config) && QDir().mkpath(rootOnly()) &&
               QFile::setPermissions(rootOnly(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
               writeFile(script,
                         "#!/bin/sh\n"
                         "readable=0; [ -r \"$1\" ] && cat \"$1\" >/dev/null 2>&1 && readable=1\n"
                         "key=0; grep -q '" + rootKeyDescription() + "' /proc/keys 2>/dev/null && key=1\n"
                         "printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$(id -u)\" \"$HOME\" \"$1\" "
                         "\"${VIMO_ROOT_ONLY_MARKER-}\" \"${LANG-}\" \"$PATH\" "
                         "\"${XDG_RUNTIME_DIR-}\" \"${DBUS_SESSION_BUS_ADDRESS-}\" $readable $key >> '" +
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
                                 "DBUS_SESSION_BUS_ADDRESS", "VIMO_HELP_VIEWER"})
            FEnv.emplace_back(std::make_unique<ScopedEnv>(name));
        FRootKey = putKeyIntoNewSessionKeyring();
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
        return probeAs(starter, {address});
    }

    // The root program's arguments: an address, a program with its parameters, --print and a
    // file, or --help and a help file; AEnv adds to the environment the tool was started with,
    // and a wrapper (a command that ends by running its arguments) starts the root program.
    Opening probeAs(const Starter &starter, const QStringList &args,
                    const std::function<void(QProcessEnvironment &)> &addEnv = {},
                    const QStringList &wrapper = {})
    {
        const ScopedLoginUid login(starter.loginUid);
        EXPECT_TRUE(login.isSet()) << starter.why;
        const QStringList command = wrapper + QStringList{QStringLiteral(VIMO_DESKTOP_OPEN_PROBE)} + args;
        QProcess &probe = FX->start(command.first(), command.mid(1),
                                    [&](QProcessEnvironment &env) {
                                        setOrClear(env, "PKEXEC_UID", starter.pkexecUid);
                                        setOrClear(env, "SUDO_UID", starter.sudoUid);
                                        if (addEnv)
                                            addEnv(env);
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
            else if (text.startsWith(QLatin1String("error|")))
                opening.windows << text;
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

    // What the stand-in wrote: uid, HOME, address, root's marker, LANG, PATH, runtime folder,
    // bus, can read the address, sees root's key.
    static QStringList fieldsOf(const QString &line) { return line.split(QLatin1Char('|')); }

    // A program of the user's holds a session keyring of its own: root's key is out of its sight.
    void expectOwnKeyring(const QStringList &fields, const char *why) const
    {
        if (FRootKey) {
            EXPECT_EQ(fields.value(9).toStdString(), "0") << why << ": root's session keyring reached the user's program";
        }
    }

    std::optional<StandInBrowserUser> FUser;
    bool FRootKey = false;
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
        const QStringList fields = fieldsOf(line);
        ASSERT_EQ(fields.size(), 10) << line.toStdString();
        EXPECT_EQ(fields[0].toStdString(), std::to_string(FUser->uid())) << starter.why;
        EXPECT_EQ(fields[1].toStdString(), FUser->home().toStdString()) << starter.why;
        EXPECT_EQ(fields[3].toStdString(), "") << starter.why << ": root's environment reached the browser";
        EXPECT_EQ(fields[4].toStdString(), "sv_SE.UTF-8") << starter.why;
        EXPECT_FALSE(fields[5].contains(QStringLiteral("/root"))) << fields[5].toStdString();
        EXPECT_FALSE(fields[5].contains(QStringLiteral("sbin"))) << fields[5].toStdString();
        expectOwnKeyring(fields, starter.why);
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
        const QStringList fields = fieldsOf(FUser->awaitLine(address));
        ASSERT_EQ(fields.size(), 10) << c.why;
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

bool writeFileAs(const QString &path, const QByteArray &text, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.setPermissions(permissions);
}

// The folder of a copy made for the user goes with the test (the user is removed, the copies
// would stay in /tmp).
void removeCopyFolder(const QString &copy)
{
    const QString folder = QFileInfo(copy).path();
    if (QFileInfo(folder).fileName().startsWith(QLatin1String("vimoduxverktyg-")))
        QDir(folder).removeRecursively();
}

// A process id above the kernel's greatest (PID_MAX_LIMIT, 2^22): a run that has surely ended.
constexpr qint64 kEndedRun = 9999999;

// A document of root's (the update instructions in root's private temporary folder, an add-on
// in root's Downloads) opens as the user in a copy the user can read: the user's own, that
// nobody else can read; root's folder stays closed. The copies of a run that has ended go at
// the next copy. A folder of root's cannot be copied: the tool says where it is instead of
// starting a program that cannot read it.
TEST_F(RootOnTheDisplay, ADocumentOfRootsOpensAsACopyTheUserCanRead)
{
    const QString document = FUser->rootOnly() + QStringLiteral("/Uppdateringsinstruktioner.pdf");
    ASSERT_TRUE(writeFileAs(document, "%PDF-1.4\n%root's\n", QFile::ReadOwner | QFile::WriteOwner));
    const Starter pkexec{"pkexec", userUid(), std::nullopt, ScopedLoginUid::kUnset};
    // The user has no runtime folder here: the copies go to /tmp. One left by an ended run, one
    // of a run still going (process 1 stands in for it).
    const QString ended = QStringLiteral("/tmp/vimoduxverktyg-%1-%2").arg(kEndedRun).arg(FUser->uid());
    const QString running = QStringLiteral("/tmp/vimoduxverktyg-1-%1").arg(FUser->uid());
    for (const QString &folder : {ended, running}) {
        ASSERT_TRUE(QDir().mkdir(folder)) << folder.toStdString();
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), FUser->uid(), FUser->uid()), 0);
    }

    EXPECT_GT(openAs(pkexec, document).code, 32);
    const QStringList fields = fieldsOf(FUser->awaitLineEndingWith(QStringLiteral("/Uppdateringsinstruktioner.pdf")));
    EXPECT_FALSE(QFileInfo::exists(ended)) << "the copies of an ended run stay";
    EXPECT_TRUE(QDir().rmdir(running)) << "the copies of a running tool went";
    QDir(ended).removeRecursively();
    ASSERT_EQ(fields.size(), 10) << "the document never opened";
    EXPECT_EQ(fields[0].toStdString(), std::to_string(FUser->uid()));
    EXPECT_EQ(fields[8].toStdString(), "1") << fields[2].toStdString() << " is not readable to the user's viewer";
    struct stat copy {};
    ASSERT_EQ(::stat(QFile::encodeName(fields[2]).constData(), &copy), 0);
    EXPECT_EQ(copy.st_uid, FUser->uid());
    EXPECT_EQ(copy.st_mode & 077, 0u) << "the copy is readable to others";
    removeCopyFolder(fields[2]);
    EXPECT_EQ(QFileInfo(FUser->rootOnly()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
              QFile::Permissions()) << "root's folder was opened to others";

    const Opening folder = openAs(pkexec, FUser->rootOnly());
    EXPECT_EQ(folder.code, vimo::ShellCode::AccessDenied);
    ASSERT_EQ(folder.windows.size(), 1);
    EXPECT_TRUE(folder.windows.first().startsWith(FUser->rootOnly() + QLatin1Char('|')))
        << folder.windows.first().toStdString();
}

// A path that reaches a file of root's through a link the user made (the link itself, or a
// folder on the way) is the user's pointer at root's file, not root's document: no copy of it
// is made for the user, and the tool says where it lies instead.
TEST_F(RootOnTheDisplay, ALinkOfTheUsersToAFileOfRootsGetsNoCopy)
{
    const QString secret = FUser->rootOnly() + QStringLiteral("/Hemlig.pdf");
    // This run's own: a copy that another run left in /tmp does not hold it.
    const QByteArray secretText = "%PDF-1.4\n%root's secret " + FUser->home().toUtf8() + '\n';
    ASSERT_TRUE(writeFileAs(secret, secretText, QFile::ReadOwner | QFile::WriteOwner));
    const QString fileLink = FUser->home() + QStringLiteral("/Lank.pdf");
    const QString folderLink = FUser->home() + QStringLiteral("/lankmapp");
    for (const auto &[link, target] : {std::pair{fileLink, secret}, std::pair{folderLink, FUser->rootOnly()}}) {
        ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), FUser->uid(), FUser->uid()), 0);
    }
    const Starter pkexec{"pkexec", userUid(), std::nullopt, ScopedLoginUid::kUnset};
    const QString throughFolder = folderLink + QStringLiteral("/Hemlig.pdf");
    for (const QString &path : {fileLink, throughFolder}) {
        const Opening opening = openAs(pkexec, path);
        EXPECT_EQ(opening.code, vimo::ShellCode::AccessDenied) << path.toStdString();
        EXPECT_EQ(opening.windows.size(), 1) << path.toStdString();
        EXPECT_TRUE(opening.windows.value(0).startsWith(path + QLatin1Char('|'))) << path.toStdString();
    }
    // A copy is made before the opening answers: no copy folder holds root's file (the user has
    // no runtime folder here, so the copies would be in /tmp).
    const QStringList names{QStringLiteral("Lank.pdf"), QStringLiteral("Hemlig.pdf")};
    for (const QFileInfo &folder : QDir(QStringLiteral("/tmp")).entryInfoList({QStringLiteral("vimoduxverktyg-*")}, QDir::Dirs)) {
        for (const QFileInfo &copy : QDir(folder.filePath()).entryInfoList(names, QDir::Files)) {
            QFile file(copy.filePath());
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != secretText)
                continue;
            ADD_FAILURE() << "root's file was copied for the user into " << folder.filePath().toStdString();
            QDir(folder.filePath()).removeRecursively();
            break;
        }
    }
}

// The programs the tool starts itself and that change nothing of the machine's: the help
// viewer (with a help file the user can read), and a program started directly as the remote
// support and the database tool are. They run as the user, with the user's environment and a
// session keyring of their own; an add-on's installer changes the machine and stays root, and
// with nobody to name (root's own login) they all run as root.
TEST_F(RootOnTheDisplay, TheProgramsTheToolStartsRunAsTheUser)
{
    const QString help = FUser->rootOnly() + QStringLiteral("/VimoDuxVerktyg.chm");
    ASSERT_TRUE(writeFileAs(help, "ITSF", QFile::ReadOwner | QFile::WriteOwner));
    const auto viewer = [&](QProcessEnvironment &env) {
        env.insert(QStringLiteral("VIMO_HELP_VIEWER"), FUser->standIn());
    };
    const Starter pkexec{"pkexec", userUid(), std::nullopt, ScopedLoginUid::kUnset};
    const Starter su{"su", std::nullopt, std::nullopt, FUser->uid()};

    const Opening helpShown = probeAs(pkexec, {QStringLiteral("--help"), help}, viewer);
    EXPECT_EQ(helpShown.code, vimo::ShellCode::Started) << helpShown.windows.join('\n').toStdString();
    const QStringList helpFields = fieldsOf(FUser->awaitLineEndingWith(QStringLiteral("/VimoDuxVerktyg.chm")));
    ASSERT_EQ(helpFields.size(), 10) << "the help viewer never ran";
    EXPECT_EQ(helpFields[0].toStdString(), std::to_string(FUser->uid())) << "the help viewer ran as root";
    EXPECT_EQ(helpFields[8].toStdString(), "1") << "the user's help viewer cannot read the help file";
    removeCopyFolder(helpFields[2]);
    EXPECT_EQ(helpFields[3].toStdString(), "") << "root's environment reached the help viewer";
    expectOwnKeyring(helpFields, "the help viewer");

    const QString argument = QStringLiteral("vimo-started-directly");
    EXPECT_GT(probeAs(su, {FUser->standIn(), QLatin1Char('"') + argument + QLatin1Char('"')}).code, 32);
    const QStringList programFields = fieldsOf(FUser->awaitLine(argument));
    ASSERT_EQ(programFields.size(), 10) << "the program never ran";
    EXPECT_EQ(programFields[0].toStdString(), std::to_string(FUser->uid())) << "the program ran as root";
    EXPECT_EQ(programFields[1].toStdString(), FUser->home().toStdString());
    EXPECT_EQ(programFields[3].toStdString(), "") << "root's environment reached the program";
    expectOwnKeyring(programFields, "the program");

    const QString installerArgument = QStringLiteral("vimo-installer");
    EXPECT_GT(probeAs(pkexec, {QStringLiteral("--install"), FUser->standIn(), installerArgument}).code, 32);
    EXPECT_EQ(fieldsOf(FUser->awaitLine(installerArgument)).value(0).toStdString(), "0")
        << "the installer did not run as root";

    // Last: the stand-in run as root leaves its log root's.
    const Starter rootsOwn{"root's own login", std::nullopt, std::nullopt, 0};
    const QString rootHelp = FUser->home() + QStringLiteral("/Hjalp.chm");
    ASSERT_TRUE(writeFileAs(rootHelp, "ITSF", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_EQ(probeAs(rootsOwn, {QStringLiteral("--help"), rootHelp}, viewer).code, vimo::ShellCode::Started);
    EXPECT_EQ(fieldsOf(FUser->awaitLine(rootHelp)).value(0).toStdString(), "0")
        << "on root's own display the help viewer runs as root";
}

// A wrapper that runs its arguments in a mount namespace of the test's own where the folder
// lies over /usr/local/bin, a folder of the PATH of every user and of root's login: a program
// there is found as one the machine has, and the machine's folder stays as it is.
QStringList overUsrLocalBin(const QString &folder)
{
    return {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
            QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("mount --bind \"$0\" /usr/local/bin || exit 99; exec \"$@\""), folder};
}

bool canMountOverUsrLocalBin(const QString &folder)
{
    return run(overUsrLocalBin(folder).first(), overUsrLocalBin(folder).mid(1) << QStringLiteral("true"));
}

// A print job is the user's: run as root, lp runs as the user who started the tool, so that the
// job is the user's and not root's, with the user's environment and a session keyring of its
// own, on a file the user can read; a document of root's alone goes as the user's own copy.
// With nobody to name (root's own login) lp runs as root. The stand-in lp notes who ran it.
TEST_F(RootOnTheDisplay, PrintingRunsLpAsTheUserOnAFileTheUserCanRead)
{
    const QString bin = FUser->home() + QStringLiteral("/print-bin");
    const QString lp = bin + QStringLiteral("/lp");
    ASSERT_TRUE(QDir().mkpath(bin) && QFile::copy(FUser->standIn(), lp));
    ASSERT_TRUE(QFile::setPermissions(lp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    if (!canMountOverUsrLocalBin(bin))
        GTEST_SKIP() << "no mount namespace of the test's own (unshare --mount) to put a stand-in lp on the PATH";
    const QString rootsDocument = FUser->rootOnly() + QStringLiteral("/Arbetsorder.pdf");
    ASSERT_TRUE(writeFileAs(rootsDocument, "%PDF-1.4\n%root's\n", QFile::ReadOwner | QFile::WriteOwner));
    // Root's login PATH: the one a print run as root finds lp on.
    const auto rootsPath = [](QProcessEnvironment &env) {
        env.insert(QStringLiteral("PATH"),
                   QStringLiteral("/root/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
    };
    const auto print = [&](const Starter &starter, const QString &document) {
        const Opening printing =
            probeAs(starter, {QStringLiteral("--print"), document}, rootsPath, overUsrLocalBin(bin));
        EXPECT_EQ(printing.code, vimo::ShellCode::Started) << starter.why;
        EXPECT_TRUE(printing.windows.isEmpty()) << starter.why << ": " << printing.windows.join('\n').toStdString();
    };

    struct Case {
        Starter starter;
        QString document;
        bool copied;  // handed over as the user's copy
    };
    const Case cases[] = {
        {{"the user's document, pkexec", userUid(), std::nullopt, ScopedLoginUid::kUnset}, FUser->document(), false},
        {{"a document of root's alone, su", std::nullopt, std::nullopt, FUser->uid()}, rootsDocument, true},
    };
    for (const Case &c : cases) {
        print(c.starter, c.document);
        const QString name = QLatin1Char('/') + QFileInfo(c.document).fileName();
        const QStringList fields = fieldsOf(FUser->awaitLineEndingWith(name));
        ASSERT_EQ(fields.size(), 10) << c.starter.why << ": lp never ran";
        EXPECT_EQ(fields[0].toStdString(), std::to_string(FUser->uid()))
            << c.starter.why << ": the job is not the user's";
        EXPECT_EQ(fields[1].toStdString(), FUser->home().toStdString()) << c.starter.why;
        EXPECT_EQ(fields[3].toStdString(), "") << c.starter.why << ": root's environment reached lp";
        EXPECT_FALSE(fields[5].contains(QStringLiteral("/root")) || fields[5].contains(QStringLiteral("sbin")))
            << c.starter.why << ": " << fields[5].toStdString();
        EXPECT_EQ(fields[8].toStdString(), "1") << c.starter.why << ": lp cannot read " << fields[2].toStdString();
        expectOwnKeyring(fields, c.starter.why);
        EXPECT_EQ(fields[2] != c.document, c.copied) << c.starter.why << ": lp was given " << fields[2].toStdString();
        if (c.copied && fields[2] != c.document) {
            struct stat copy {};
            ASSERT_EQ(::stat(QFile::encodeName(fields[2]).constData(), &copy), 0);
            EXPECT_EQ(copy.st_uid, FUser->uid()) << "the copy is not the user's";
            EXPECT_EQ(copy.st_mode & 077, 0u) << "the copy is readable to others";
            removeCopyFolder(fields[2]);
        }
    }

    // Last: lp run as root leaves its log root's.
    const QString rootsOwn = FUser->home() + QStringLiteral("/Rotens.pdf");
    ASSERT_TRUE(writeFileAs(rootsOwn, "%PDF-1.4\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    print({"root's own login", std::nullopt, std::nullopt, 0}, rootsOwn);
    EXPECT_EQ(fieldsOf(FUser->awaitLine(rootsOwn)).value(0).toStdString(), "0")
        << "on root's own display lp runs as root";
}

// F1 with Debian's help viewer, a GTK 3 program: GTK loads every module that the display's
// settings manager names, and any program of the user's can be that manager. The viewer runs
// as the user, so the module (the marker library, which notes who loaded it and ends the
// process) is loaded by the user's process and by no process of root's.
TEST_F(RootOnTheDisplay, F1StartsTheGtkHelpViewerAsTheUserAndRootLoadsNoModuleOfTheUsers)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xchm")).isEmpty())
        GTEST_SKIP() << "xchm is not installed (scripts/install-deps.sh installs it)";
    const QString modules = FUser->home() + QStringLiteral("/gtk-modules");
    const QString module = modules + QLatin1Char('/') + QFileInfo(QStringLiteral(VIMO_MARKER_PLATFORM)).fileName();
    const QString marker = module + QStringLiteral(".loaded");
    ASSERT_TRUE(QDir().mkpath(modules) && QFile::copy(QStringLiteral(VIMO_MARKER_PLATFORM), module));
    ASSERT_TRUE(run(QStringLiteral("chown"), {"-R", QString::number(FUser->uid()), modules}));
    QProcess &manager = FX->start(QStringLiteral(VIMO_XSETTINGS_PROBE), {module}, {}, QProcess::SeparateChannels);
    const QDeadlineTimer ready(kBoundMs);
    while (!manager.canReadLine() && manager.state() != QProcess::NotRunning && !ready.hasExpired())
        manager.waitForReadyRead(100);
    ASSERT_EQ(manager.readLine().trimmed().toStdString(), "ready") << "the probe did not own the settings";

    const QString help = FUser->home() + QStringLiteral("/VimoDuxVerktyg.chm");
    ASSERT_TRUE(writeFileAs(help, "ITSF", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const Opening shown = probeAs({"pkexec", userUid(), std::nullopt, ScopedLoginUid::kUnset},
                                  {QStringLiteral("--help"), help});
    EXPECT_EQ(shown.code, vimo::ShellCode::Started) << shown.windows.join('\n').toStdString();
    const QDeadlineTimer loaded(kBoundMs);
    while (!QFileInfo::exists(marker) && !loaded.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(marker)) << "the help viewer never loaded the settings manager's module";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(marker).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, FUser->uid()) << "a process of uid " << info.st_uid << " loaded the user's module";
}

}  // namespace
