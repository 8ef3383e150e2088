#include "foundation/VimoVerInfo.h"
#include "tests/support/OrdinaryUserScratch.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The tool as an administrator gets it: the Debian package is built from the built tool with
// CPack, unpacked with dpkg-deb into a scratch folder, checked with Debian's and freedesktop's
// own validators, and the unpacked tool is started offscreen, as root and as an ordinary user.

namespace {

constexpr int kBoundMs = 60000;  // a safety bound, never a speed requirement
const char *const kToolPath = "/usr/lib/vimoduxverktyg/VimoDuxVerktyg";
const char *const kRightsInstr = "Vimo Verktyg behöver administratörsrättigheter";

struct ProgramRun {
    int exitCode = -1;
    QString output;  // standard output and error together
};

ProgramRun runProgram(const QString &AProgram, const QStringList &AArgs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(AProgram, AArgs);
    if (!process.waitForStarted(kBoundMs) || !process.waitForFinished(kBoundMs))
        return {-1, AProgram + QStringLiteral(" did not run: ") + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

void makeOpenFolder(const QString &APath, mode_t AMode)
{
    QDir().mkpath(APath);
    ::chmod(QFile::encodeName(APath).constData(), AMode);
}

// One value of a desktop entry or a policy, read as text (QSettings would take the ';' lists
// apart and the XML is small).
QString desktopValue(const QString &AEntry, const QString &AKey)
{
    QFile file(AEntry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(AKey)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

QString policyAnnotation(const QString &APolicy, const QString &AKey)
{
    QFile file(APolicy);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression annotate(
        QStringLiteral("<annotate key=\"%1\">([^<]*)</annotate>").arg(QRegularExpression::escape(AKey)));
    return annotate.match(QString::fromUtf8(file.readAll())).captured(1);
}

class Package : public ::testing::Test {
protected:
    // Built and unpacked once for all cases of this process.
    static void SetUpTestSuite()
    {
        const QString root = vimo::ordinaryUserScratchRoot();
        ASSERT_FALSE(root.isEmpty()) << "no temporary folder that an ordinary user may enter";
        FScratch = std::make_unique<QTemporaryDir>(root + QStringLiteral("/vimo-package-XXXXXX"));
        ASSERT_TRUE(FScratch->isValid());
        // An ordinary user must reach the unpacked tool and the probe.
        makeOpenFolder(FScratch->path(), 0755);
        // cpack and lintian leave work files in the temporary folder: keep them in the scratch.
        makeOpenFolder(Scratch("tmp"), 0700);
        FEnvironment.push_back(std::make_unique<vimo::ScopedEnv>("TMPDIR", QFile::encodeName(Scratch("tmp"))));
        // The validators and lintian read no user's configuration: their verdict is the package's.
        makeOpenFolder(Scratch("home"), 0700);
        FEnvironment.push_back(std::make_unique<vimo::ScopedEnv>("HOME", QFile::encodeName(Scratch("home"))));
        FEnvironment.push_back(std::make_unique<vimo::ScopedEnv>("XDG_CONFIG_HOME"));
        FEnvironment.push_back(std::make_unique<vimo::ScopedEnv>("LINTIAN_PROFILE"));
        const ProgramRun cpack = runProgram(QStringLiteral(VIMO_CPACK_COMMAND),
                                     {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                      QStringLiteral(VIMO_CPACK_CONFIG), QStringLiteral("-B"), Scratch("out")});
        ASSERT_EQ(cpack.exitCode, 0) << cpack.output.toStdString();
        const QStringList debs = QDir(Scratch("out")).entryList({QStringLiteral("*.deb")}, QDir::Files);
        ASSERT_EQ(debs.size(), 1) << debs.join(' ').toStdString();
        FDeb = Scratch("out/") + debs.first();
        const ProgramRun unpack = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDeb, Scratch("root")});
        ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();
        QFile::copy(QStringLiteral(VIMO_WINDOW_PROBE), Scratch("libwindowprobe.so"));
    }

    static void TearDownTestSuite()
    {
        while (!FEnvironment.empty())
            FEnvironment.pop_back();  // restored in the reverse order
        FScratch.reset();
    }

    void SetUp() override
    {
        if (FDeb.isEmpty())
            GTEST_FAIL() << "the package was not built";
    }

    static QString Scratch(const QString &ARelative) { return FScratch->filePath(ARelative); }

    // A folder to put first on PATH with the stand-in pkexec in it; an ordinary user may write
    // the folder, for the stand-in's notes.
    static QString StandInPkexecFolder()
    {
        const QString folder = Scratch("fakebin");
        if (!QFileInfo::exists(folder + "/pkexec")) {
            makeOpenFolder(folder, 0777);
            QFile::copy(QStringLiteral(VIMO_STAND_IN_PKEXEC), folder + "/pkexec");
            ::chmod(QFile::encodeName(folder + "/pkexec").constData(), 0755);
        }
        return folder;
    }
    static QString Unpacked(const QString &AInstalledPath) { return Scratch("root") + AInstalledPath; }

    // The packaged command in ALayout/usr/bin, and beside it, in the packaged tool's place, the
    // script ATool: the real pkexec runs only what it finds on its disk. Answers the command's
    // path, or nothing where the layout could not be made.
    static QString PackagedCommandWith(const QString &ALayout, const QString &ATool)
    {
        const QString command = ALayout + "/usr/bin/vimoduxverktyg";
        const QString tool = ALayout + "/usr/lib/vimoduxverktyg/VimoDuxVerktyg";
        makeOpenFolder(ALayout + "/usr/bin", 0755);
        makeOpenFolder(ALayout + "/usr/lib/vimoduxverktyg", 0755);
        makeOpenFolder(ALayout + "/notes", 0777);
        QFile::remove(command);
        QFile target(tool);
        if (!QFile::copy(Unpacked("/usr/bin/vimoduxverktyg"), command) ||
            !target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(ATool.toUtf8()) != ATool.toUtf8().size())
            return {};
        target.close();
        for (const QString &program : {command, tool})
            ::chmod(QFile::encodeName(program).constData(), 0755);
        return command;
    }

    // The program as an ordinary user: as root through setpriv with the ids of "nobody", so the
    // mode bits of the folders count.
    static QStringList AsOrdinaryUser(const QString &AProgram)
    {
        if (::geteuid() != 0)
            return {AProgram};
        return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups"), QStringLiteral("--"), AProgram};
    }

    // A session of its own for one start: runtime, temporary and home folders that the user of
    // the start owns, no VIMO_ROOT unless given, the probe preloaded.
    static QProcessEnvironment SessionEnvironment(const QString &AName, bool AOrdinaryUser)
    {
        const QString session = Scratch("sessions/" + AName);
        for (const char *folder : {"run", "tmp", "home"}) {
            makeOpenFolder(session + '/' + folder, 0700);
            if (AOrdinaryUser && ::geteuid() == 0) {
                EXPECT_EQ(::chown(QFile::encodeName(session + '/' + folder).constData(), 65534, 65534), 0)
                    << "the session's folders must be the user's";
            }
        }
        makeOpenFolder(Scratch("sessions"), 0755);
        makeOpenFolder(session, 0755);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), session + QStringLiteral("/run"));
        env.insert(QStringLiteral("TMPDIR"), session + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("HOME"), session + QStringLiteral("/home"));
        env.insert(QStringLiteral("LD_PRELOAD"), Scratch("libwindowprobe.so"));
        return env;
    }

    // Starts the command and reads the probe's lines until one of them contains AWanted (with
    // AWanted empty: until the program ends by itself), the program ends, or the safety bound
    // passes; the program is then ended. Answers all it wrote, and in AExitCode the status of a
    // program that ended by itself (else -1).
    static QString WaitForWindow(const QStringList &ACommand, const QProcessEnvironment &AEnv,
                                 const QString &AWanted, int *AExitCode = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(AEnv);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ACommand.first(), ACommand.mid(1));
        QString seen;
        const QDeadlineTimer bound(kBoundMs);
        while (!bound.hasExpired() && (AWanted.isEmpty() || !seen.contains(AWanted))) {
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning)
                break;
            seen += QString::fromUtf8(process.readAll());
        }
        const bool endedByItself = process.state() == QProcess::NotRunning;
        process.kill();
        process.waitForFinished(kBoundMs);
        if (AExitCode)
            *AExitCode = endedByItself && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return seen + QString::fromUtf8(process.readAll());
    }

    static std::unique_ptr<QTemporaryDir> FScratch;
    static std::vector<std::unique_ptr<vimo::ScopedEnv>> FEnvironment;
    static QString FDeb;
};

std::unique_ptr<QTemporaryDir> Package::FScratch;
std::vector<std::unique_ptr<vimo::ScopedEnv>> Package::FEnvironment;
QString Package::FDeb;

}  // namespace

TEST_F(Package, IsNamedByTheToolsVersionAndNeedsWhatTheToolUsesAtRunTime)
{
    EXPECT_EQ(QFileInfo(FDeb).fileName(),
              QStringLiteral("vimoduxverktyg_%1_amd64.deb").arg(TVimoVerInfo().FileVersion()));
    const ProgramRun depends = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FDeb, QStringLiteral("Depends")});
    ASSERT_EQ(depends.exitCode, 0);
    // The driver and its manager, Qt's Swedish texts and pkexec, and what the binary links.
    for (const char *package : {"odbcinst", "tdsodbc", "qt6-translations-l10n", "pkexec", "libqt6widgets6", "libodbc2"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QLatin1String(package)))
                        .match(depends.output.trimmed()).hasMatch())
            << package << " missing in: " << depends.output.toStdString();
    // Nothing that `apt-get remove` would leave behind: no configuration files, no scripts
    // that make files of their own.
    const ProgramRun control = runProgram(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                          QStringLiteral("dpkg-deb --ctrl-tarfile \"$0\" | tar -t"), FDeb});
    QStringList members = control.output.split('\n', Qt::SkipEmptyParts);
    members.removeAll("./");
    members.sort();
    EXPECT_EQ(members.join(' ').toStdString(), "./control ./md5sums");
}

TEST_F(Package, PutsTheToolInAFolderOfItsOwnAndEverythingElseWhereTheDesktopLooks)
{
    QStringList files;
    for (QDirIterator it(Scratch("root"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(Scratch("root").size());
    files.sort();
    const QStringList expected{
        "/usr/bin/vimoduxverktyg",
        kToolPath,
        "/usr/share/applications/se.kestrova.VimoDuxVerktyg.desktop",
        "/usr/share/doc/vimoduxverktyg/changelog.gz",
        "/usr/share/doc/vimoduxverktyg/copyright",
        "/usr/share/icons/hicolor/128x128/apps/se.kestrova.VimoDuxVerktyg.png",
        "/usr/share/icons/hicolor/256x256/apps/se.kestrova.VimoDuxVerktyg.png",
        "/usr/share/icons/hicolor/48x48/apps/se.kestrova.VimoDuxVerktyg.png",
        "/usr/share/man/man1/vimoduxverktyg.1.gz",
        "/usr/share/metainfo/se.kestrova.VimoDuxVerktyg.metainfo.xml",
        "/usr/share/polkit-1/actions/se.kestrova.vimoduxverktyg.policy",
    };
    EXPECT_EQ(files.join('\n').toStdString(), expected.join('\n').toStdString());
    for (int size : {48, 128, 256}) {
        QImageReader icon(Unpacked(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/se.kestrova.VimoDuxVerktyg.png").arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
}

TEST_F(Package, PassesTheValidatorsAndLintian)
{
    struct Check {
        const char *program;
        QStringList args;
    };
    const std::vector<Check> checks = {
        {"desktop-file-validate", {Unpacked("/usr/share/applications/se.kestrova.VimoDuxVerktyg.desktop")}},
        {"appstreamcli", {"validate", "--no-net", Unpacked("/usr/share/metainfo/se.kestrova.VimoDuxVerktyg.metainfo.xml")}},
        {"xmllint", {"--noout", "--dtdvalid", "/usr/share/polkit-1/policyconfig-1.dtd",
                     Unpacked("/usr/share/polkit-1/actions/se.kestrova.vimoduxverktyg.policy")}},
        {"lintian", {"--fail-on", "error", FDeb}},
    };
    for (const Check &check : checks) {
        if (QStandardPaths::findExecutable(QLatin1String(check.program)).isEmpty()) {
            ADD_FAILURE() << check.program << " is not installed (scripts/install-deps.sh installs it)";
            continue;
        }
        const ProgramRun run = runProgram(QLatin1String(check.program), check.args);
        EXPECT_EQ(run.exitCode, 0) << check.program << ":\n" << run.output.toStdString();
        EXPECT_FALSE(QRegularExpression(QStringLiteral("(^|\\n)E: ")).match(run.output).hasMatch())
            << run.output.toStdString();
    }
    // No error is hidden: the package brings no lintian overrides.
    EXPECT_FALSE(QFileInfo::exists(Unpacked("/usr/share/lintian/overrides")));
}

// The tool runs as root: it, and the restart program it carries and starts as root, are built
// as Debian builds such a program (stack protector, fortified functions, relro, immediate
// binding, position-independent). lintian tells from the binaries; its hardening tags are
// informational, shown with --display-info. The restart program reaches lintian in a package of
// its own, as the very file the tool carries. Its calls that fortifying could check (read and
// poll, on buffers of known size) are proven safe when it is compiled, so it calls no checked
// function, and lintian, which counts those, cannot tell fortify from its absence there: the
// tool shows it for both, built with the same flags.
TEST_F(Package, ItsBinariesAreBuiltWithDebiansHardening)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        GTEST_FAIL() << "lintian is not installed (scripts/install-deps.sh installs it)";
    const QString restartRoot = Scratch("restart-package");
    const QString carried = QStringLiteral(VIMO_BUILD_DIR "/update/restartdata/RESTARTDATA");
    ASSERT_TRUE(QDir().mkpath(restartRoot + "/DEBIAN") && QDir().mkpath(restartRoot + "/usr/lib/vimoduxverktyg"));
    QFile::remove(restartRoot + "/usr/lib/vimoduxverktyg/Restart");
    ASSERT_TRUE(QFile::copy(carried, restartRoot + "/usr/lib/vimoduxverktyg/Restart")) << carried.toStdString();
    QFile control(restartRoot + "/DEBIAN/control");
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("Package: vimoduxverktyg-restart\nVersion: 1\nArchitecture: amd64\n"
                  "Maintainer: Kestrova <dux@kestrova.invalid>\nDescription: restart program of the tool\n");
    control.close();
    const QString restartDeb = Scratch("vimoduxverktyg-restart_1_amd64.deb");
    const ProgramRun build = runProgram(QStringLiteral("dpkg-deb"), {"--root-owner-group", "--build", restartRoot, restartDeb});
    ASSERT_EQ(build.exitCode, 0) << build.output.toStdString();

    const ProgramRun lintian = runProgram(QStringLiteral("lintian"), {"--pedantic", "--display-info", "--fail-on", "none",
                                                                      FDeb, restartDeb});
    ASSERT_EQ(lintian.exitCode, 0) << lintian.output.toStdString();
    QStringList hardening;
    for (const QString &line : lintian.output.split('\n')) {
        const bool undecidable = line.contains(QLatin1String(" vimoduxverktyg-restart: hardening-no-fortify-functions "));
        if (line.contains(QLatin1String(": hardening-")) && !undecidable)
            hardening << line;
    }
    EXPECT_EQ(hardening.join('\n').toStdString(), "");
}

namespace {

// Whether the file is a program or shared library (an ELF file of type EXEC or DYN): the files
// the dynamic loader reads a library search path from.
bool isLinkedElf(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(18);
    if (head.size() < 18 || !head.startsWith("\x7f" "ELF"))
        return false;
    const int type = head.at(5) == 2 ? (uchar(head.at(16)) << 8 | uchar(head.at(17)))
                                     : (uchar(head.at(17)) << 8 | uchar(head.at(16)));
    return type == 2 || type == 3;
}

// The entries of the library search paths (RUNPATH and RPATH) that the dynamic section of the
// ELF file names, "RUNPATH=<entry>" each; empty entries kept.
QStringList searchPathEntries(const QString &APath)
{
    const ProgramRun readelf = runProgram(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral("--wide"), APath});
    QStringList entries;
    static const QRegularExpression tag(QStringLiteral("\\((RUNPATH|RPATH)\\)\\s+Library r(?:un)?path: \\[(.*)\\]"));
    for (const QString &line : readelf.output.split('\n')) {
        const QRegularExpressionMatch match = tag.match(line);
        if (!match.hasMatch())
            continue;
        for (const QString &entry : match.captured(2).split(QLatin1Char(':')))
            entries << match.captured(1) + QLatin1Char('=') + entry;
    }
    // A file that another test's run took away meanwhile is no binary of the build's.
    if (readelf.exitCode != 0 && QFileInfo::exists(APath))
        entries << QStringLiteral("unreadable: ") + readelf.output;
    return entries;
}

// The programs and libraries below AFolder whose library search path names a folder that
// depends on where the program is started: an empty entry or "." is the current folder to the
// dynamic loader, any other relative entry one below it, and "$ORIGIN" wherever the file was
// copied to. "<file>: <entry>" each. AFound counts the files looked at.
QStringList callersLibraryFolders(const QString &AFolder, int &AFound)
{
    QStringList faults;
    QDirIterator files(AFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!isLinkedElf(path))
            continue;
        ++AFound;
        for (const QString &entry : searchPathEntries(path)) {
            if (!entry.section(QLatin1Char('='), 1).startsWith(QLatin1Char('/')))
                faults << path + QStringLiteral(": ") + entry;
        }
    }
    return faults;
}

}  // namespace

// Root runs the tool built in the build folder (the tests' root starts, a trial under sudo), and
// the package's tool: an empty, relative or "$ORIGIN" entry in a binary's library search path
// makes the dynamic loader look for libraries where the caller stands, in a folder another user
// may write, and root would load that user's library. No binary the build makes, nor the
// package, has one; the package needs no search path at all.
TEST_F(Package, NoBinaryOfTheBuildOrThePackageSearchesLibrariesWhereTheCallerStands)
{
    int found = 0;
    const QStringList built = callersLibraryFolders(QStringLiteral(VIMO_BUILD_DIR), found);
    EXPECT_EQ(built.join('\n').toStdString(), "");
    EXPECT_GT(found, 10) << "the build's programs were not found";
    int packaged = 0;
    const QStringList inPackage = callersLibraryFolders(Scratch("root"), packaged);
    EXPECT_EQ(inPackage.join('\n').toStdString(), "");
    EXPECT_TRUE(searchPathEntries(Unpacked(kToolPath)).isEmpty()) << searchPathEntries(Unpacked(kToolPath)).join(' ').toStdString();
    EXPECT_GE(packaged, 1) << "the packaged tool was not found";
}

// README's install and remove lines, as written, work for root on a fresh Debian 12, which has
// no sudo: each names a program root has, and the install line, run from a folder whose build/
// holds the package (with apt-get's --simulate, which changes nothing), takes the package.
TEST_F(Package, ReadmesInstallLinesWorkAsWrittenForRootWithoutSudo)
{
    QFile readme(QStringLiteral(VIMO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf("\n## Install\n");
    ASSERT_GE(start, 0);
    const QString install = text.mid(start, text.indexOf("\n## ", start + 1) - start);
    // The lines of its sh blocks (without comments) and every inline apt-get command.
    QStringList lines;
    const QRegularExpression block(QStringLiteral("```sh\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(install); it.hasNext();)
        for (const QString &line : it.next().captured(1).split('\n'))
            if (const QString command = line.section('#', 0, 0).trimmed(); !command.isEmpty())
                lines << command;
    const QString prose = QString(install).remove(block);
    for (auto it = QRegularExpression(QStringLiteral("`([^`\n]*apt-get [^`\n]*)`")).globalMatch(prose); it.hasNext();)
        lines << it.next().captured(1);
    const auto has = [&](const QString &prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
    };
    ASSERT_TRUE(has("apt-get install ") && has("apt-get remove vimoduxverktyg")) << lines.join('\n').toStdString();

    const QString folder = Scratch("readme-cwd");
    makeOpenFolder(folder + "/build", 0755);
    QFile::link(FDeb, folder + "/build/" + QFileInfo(FDeb).fileName());
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QString program = line.section(' ', 0, 0);
        const bool found = program.contains('/')
                               ? QFileInfo(QStringLiteral(VIMO_SOURCE_DIR "/") + program).isExecutable()
                               : !QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                                      .isEmpty();
        EXPECT_TRUE(found) << program.toStdString() << " is not a program root has here";
        if (!line.startsWith("apt-get install "))
            continue;
        QProcess apt;
        apt.setWorkingDirectory(folder);
        QProcessEnvironment env;
        env.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
        env.insert("LANG", "C.UTF-8");
        apt.setProcessEnvironment(env);
        apt.setProcessChannelMode(QProcess::MergedChannels);
        apt.start("sh", {"-c", QString(line).replace("apt-get ", "apt-get --simulate ")});
        ASSERT_TRUE(apt.waitForFinished(kBoundMs));
        const QString said = QString::fromUtf8(apt.readAll());
        EXPECT_EQ(apt.exitCode(), 0) << said.toStdString();
        // Installed anew, over another version, or already there.
        const QRegularExpression takes(QStringLiteral(R"(Inst vimoduxverktyg (\[[^]]*\] )?\(%1 |vimoduxverktyg is already the newest version)")
                                           .arg(QRegularExpression::escape(TVimoVerInfo().FileVersion())));
        EXPECT_TRUE(takes.match(said).hasMatch())
            << said.toStdString();
    }
}

TEST_F(Package, MenuEntryAsksForTheAdministratorsPasswordForTheInstalledTool)
{
    const QString entry = Unpacked("/usr/share/applications/se.kestrova.VimoDuxVerktyg.desktop");
    const QString policy = Unpacked("/usr/share/polkit-1/actions/se.kestrova.vimoduxverktyg.policy");
    EXPECT_EQ(desktopValue(entry, "Name"), "Vimo Verktyg");
    EXPECT_EQ(desktopValue(entry, "Categories"), "System;Settings;");
    EXPECT_TRUE(QFileInfo::exists(Unpacked("/usr/share/icons/hicolor/48x48/apps/") +
                                  desktopValue(entry, "Icon") + ".png"));
    EXPECT_EQ(policyAnnotation(policy, "org.freedesktop.policykit.exec.path"), kToolPath);
    EXPECT_EQ(policyAnnotation(policy, "org.freedesktop.policykit.exec.allow_gui"), "true");
}

// The entry's command, run by an ordinary user, with a pkexec that notes what it was asked to
// run and answers as polkit's pkexec does: its status, and on standard error its own words.
// pkexec's words pass on to the terminal; the case they name decides what the tool, started
// without rights, is told and so which window it shows. When pkexec did run the tool, the status
// is the tool's own, whatever it is, and the tool is not started again.
TEST_F(Package, MenuEntrysCommandTellsTheToolWhyPkexecGaveNoRights)
{
    const QString entry = Unpacked("/usr/share/applications/se.kestrova.VimoDuxVerktyg.desktop");
    const QString command = desktopValue(entry, "Exec");
    ASSERT_TRUE(command.startsWith('/')) << command.toStdString();
    const QString fakeBin = StandInPkexecFolder();

    const char *const refused = "Lösenordet godtogs inte eller frågan stängdes";
    const char *const unasked = "Ingenting kunde fråga efter administratörens lösenord";
    struct Case {
        const char *name;
        const char *answer;
        const char *says;    // pkexec's standard error (polkit 122), as written
        const char *window;  // the window's instruction; nullptr: the tool is not started again
        bool outputClosed = false;  // started with standard output closed, as some launchers do
        bool noTemporaryFolder = false;  // none can be made for the command's pipes
    };
    const Case cases[] = {
        {"ran", "0", "", nullptr},
        {"dismissed", "126", "Error executing command as another user: Request dismissed\n", refused},
        {"not-authorized", "127",
         "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
         refused},
        {"no-agent", "127", "Error executing command as another user: No authentication agent found.\n",
         unasked},
        {"no-terminal", "127",
         "Error creating textual authentication agent: Error opening current controlling terminal for "
         "the process (`/dev/tty'): No such device or address\n",
         unasked},
        {"no-polkit", "127",
         "Error getting authority: Error initializing authority: Could not connect: No such file or "
         "directory\n",
         unasked},
        // Ctrl-D at the password prompt of pkexec's textual agent: pkexec dies of SIGTRAP.
        {"closed-at-prompt", "trap",
         "** (process:19087): ERROR **: 12:16:37.240: Got unexpected EOF while reading from controlling "
         "terminal.\n",
         refused},
        {"dismissed-output-closed", "126", "Error executing command as another user: Request dismissed\n", refused,
         true},
        {"dismissed-without-a-temporary-folder", "126", "Error executing command as another user: Request dismissed\n",
         refused, false, true},
        {"ran-without-a-temporary-folder", "0", "", nullptr, false, true},
        // pkexec's own textual agent with Debian 12's polkit, after the right password: its
        // "Not authorized" follows, but no other try can help.
        {"no-session-for-cookie", "127",
         "polkit-agent-helper-1: error response to PolicyKit daemon: "
         "GDBus.Error:org.freedesktop.PolicyKit1.Error.Failed: No session for cookie\n"
         "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
         unasked},
        // pkexec ran the tool, which ended so of its own (its last line without a line end).
        {"tool-126", "126", "", nullptr},
        {"tool-127", "127", "the tool's own last words", nullptr},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        QProcessEnvironment env = SessionEnvironment(QStringLiteral("menu-") + tc.name, true);
        const QString asked = fakeBin + "/asked-" + tc.name;
        env.insert("PATH", fakeBin + ":/usr/bin:/bin");
        env.insert("PKEXEC_ASKED", asked);
        env.insert("PKEXEC_ANSWER", tc.answer);
        env.insert("PKEXEC_SAYS", QString::fromUtf8(tc.says));
        if (tc.noTemporaryFolder)
            env.insert("TMPDIR", Scratch("sessions/menu-") + tc.name + "/missing");
        int exitCode = -1;
        // Without a terminal, as from the menu, whatever terminal runs the test: with one, the
        // command would bring a textual agent of its own.
        QStringList run = QStringList{"setsid", "-w"} + AsOrdinaryUser(Unpacked(command));
        if (tc.outputClosed)
            run = QStringList{"sh", "-c", "exec \"$@\" >&-", "sh"} + run;
        const QString seen = WaitForWindow(run, env, tc.window ? QString::fromUtf8(tc.window) : QString(), &exitCode);
        QFile askedFile(asked);
        ASSERT_TRUE(askedFile.open(QIODevice::ReadOnly)) << "pkexec was not called:\n" << seen.toStdString();
        EXPECT_EQ(QString::fromUtf8(askedFile.readAll()).trimmed(), Unpacked(kToolPath));
        for (const QString &line : QString::fromUtf8(tc.says).split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(seen.contains(line + '\n')) << "pkexec's words reach the terminal:\n" << seen.toStdString();
        if (tc.window) {
            EXPECT_TRUE(seen.contains(QString::fromUtf8(tc.window))) << seen.toStdString();
        } else {
            EXPECT_FALSE(seen.contains("vimo-window-probe")) << "the tool started without rights:\n"
                                                            << seen.toStdString();
            EXPECT_EQ(exitCode, QString::fromLatin1(tc.answer).toInt()) << seen.toStdString();
        }
    }
}

namespace {

// What a process's descriptor is: a path, or "pipe:[<inode>]" and the like.
QString descriptorTarget(qint64 APid, const QString &AFd)
{
    char target[4096];
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/fd/%2").arg(APid).arg(AFd));
    const ssize_t size = ::readlink(link.constData(), target, sizeof target);
    return size > 0 ? QFile::decodeName(QByteArray(target, int(size))) : QString();
}

QStringList lines(const QString &AFile)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

namespace {

// A command's words as execvp takes them, made before a fork (nothing is allocated after it).
class ExecWords {
public:
    explicit ExecWords(const QStringList &ACommand)
    {
        for (const QString &word : ACommand)
            FWords.push_back(QFile::encodeName(word));
        for (QByteArray &word : FWords)
            FPointers.push_back(word.data());
        FPointers.push_back(nullptr);
    }
    char *operator[](size_t AIndex) const { return FPointers[AIndex]; }
    char **data() { return FPointers.data(); }

private:
    std::vector<QByteArray> FWords;
    std::vector<char *> FPointers;
};

struct TerminalRun {
    int status = -1;  // as a shell gives it: 128 + the signal for a killed program
    QString seen;     // all the terminal showed
};

// Runs the program on a pseudo-terminal of its own, which becomes its controlling terminal, and
// answers the first password prompt with APassword once nothing typed is shown any more: typed
// before the agent turned echo off, the password would be shown and then thrown away with the
// pending input. Ends when every holder of the terminal has gone, or at the safety bound.
TerminalRun runOnTerminal(const QStringList &ACommand, const QByteArray &APassword)
{
    ExecWords argv(ACommand);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return {-1, QStringLiteral("forkpty failed")};
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray seen;
    bool answered = false;
    const QDeadlineTimer bound(kBoundMs);
    while (!bound.hasExpired()) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0)
                break;  // EIO: nothing holds the terminal any more
            seen.append(buffer, int(got));
        }
        termios mode{};
        if (!answered && seen.contains("Password: ") && ::tcgetattr(terminal, &mode) == 0 && !(mode.c_lflag & ECHO)) {
            const QByteArray line = APassword + '\n';
            answered = ::write(terminal, line.constData(), size_t(line.size())) == line.size();
        }
    }
    if (bound.hasExpired())
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), QString::fromUtf8(seen)};
}

}  // namespace

namespace {

// unshare's options for the mount and process namespaces that PrivatePolkit.sh runs in.
const QStringList kPolkitNamespaces{"unshare", "--mount", "--pid", "--fork", "--kill-child", "--propagation",
                                    "private", "--mount-proc"};

struct RealPolkit {
    bool skip = false;  // this run cannot have it (not root, no namespaces)
    QString missing;    // why not; empty where it can run
};

// Whether the real pkexec, pkttyagent and polkitd can run here. What scripts/install-deps.sh
// installs is a failure where missing, not a skip.
RealPolkit realPolkit()
{
    if (::geteuid() != 0)
        return {true, "needs root: the private polkit's bus and user database are mounted in namespaces of their own"};
    for (const char *program : {"unshare", "setpriv", "setsid", "dbus-daemon", "pkexec", "pkttyagent", "openssl"})
        if (QStandardPaths::findExecutable(QLatin1String(program), {"/usr/sbin", "/usr/bin"}).isEmpty())
            return {false, QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(program)};
    if (!QFileInfo(QStringLiteral("/usr/lib/polkit-1/polkitd")).isExecutable())
        return {false, "polkitd is not installed"};
    if (const ProgramRun probe = runProgram(kPolkitNamespaces.first(), kPolkitNamespaces.mid(1) << "true");
        probe.exitCode != 0)
        return {true, "this machine makes no mount and process namespaces: " + probe.output};
    return {};
}

}  // namespace

// A start from a terminal with the real pkexec and polkit (Debian 12's, 122), where pkexec's own
// textual agent fails after the right password ("No session for cookie"): the command asks
// through an agent of the user's own, so the right password gives the program root's rights, and
// a wrong one gives the "refused" case, in which another try can help. polkit runs on a system
// bus of its own, in mount and process namespaces of their own (PrivatePolkit.sh), with a user
// of the test's as its administrator. The command is the packaged one; what pkexec runs in the
// package's place is a small program that notes whose rights it has and which case it was told,
// since the tool as root would need a display and the installed policy.
TEST_F(Package, FromATerminalTheRealPkexecAsksThroughAnAgentThatWorksWithTheMachinesPolkit)
{
    const RealPolkit polkit = realPolkit();
    if (polkit.skip)
        GTEST_SKIP() << polkit.missing.toStdString();
    ASSERT_TRUE(polkit.missing.isEmpty()) << polkit.missing.toStdString();
    const QString layout = Scratch("realpolkit");
    const QString notes = layout + "/notes";
    const QString command = PackagedCommandWith(
        layout, QStringLiteral("#!/bin/sh\necho \"$(id -u) ${VIMO_ELEVATION:-none}\" >%1/ran\n").arg(notes));
    ASSERT_FALSE(command.isEmpty());

    const QByteArray password = "Vimo-polkit-7";
    struct Case {
        const char *name;
        QByteArray typed;
        const char *rights;  // "root", or "user" for a start without rights
        const char *told;    // VIMO_ELEVATION, "none" where unset
    };
    const Case cases[] = {
        {"right-password", password, "root", "none"},
        {"wrong-password", "not-" + password, "user", "refused"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString folder = Scratch(QStringLiteral("realpolkit-") + tc.name);
        QDir(folder).removeRecursively();
        makeOpenFolder(folder, 0755);
        QFile::remove(notes + "/ran");
        const TerminalRun run = runOnTerminal(kPolkitNamespaces + QStringList{QStringLiteral(VIMO_PRIVATE_POLKIT), folder,
                                                                       "vimopolkit", QString::fromLatin1(password), command},
                                              tc.typed);
        const QStringList ran = lines(notes + "/ran");
        ASSERT_EQ(ran.size(), 1) << "the program did not run:\n" << run.seen.toStdString();
        const QStringList said = ran.first().split(' ');
        EXPECT_EQ(said.value(0) == "0" ? "root" : "user", std::string(tc.rights)) << run.seen.toStdString();
        EXPECT_EQ(said.value(1).toStdString(), tc.told) << run.seen.toStdString();
        EXPECT_EQ(run.status, 0) << run.seen.toStdString();
    }
}

namespace {

// A terminal window with a shell of the private polkit's administrator in it: the shell leads a
// session of its own on a pseudo-terminal (its controlling terminal) with job control, as in a
// terminal window, so typed keys, Ctrl-C and the window's close (a hang-up) reach it and its
// jobs as they would there. The namespaces outlive the terminal until the terminal is dropped
// (their first program waits for descriptor 5 to reach its end), so that what a hang-up left
// behind can be seen.
class PolkitTerminal {
public:
    static constexpr const char *kPrompt = "vimo-prompt$ ";

    PolkitTerminal(const QString &AFolder, const QString &AUser, const QByteArray &APassword)
    {
        const QStringList command = kPolkitNamespaces + QStringList{
            QStringLiteral(VIMO_PRIVATE_POLKIT), AFolder, AUser, QString::fromLatin1(APassword), "sh", "-c",
            QStringLiteral("PS1='%1' setsid --ctty bash --norc --noprofile -i; read -r _ <&5").arg(kPrompt)};
        ExecWords argv(command);
        int terminal = -1;
        int keep[2] = {-1, -1};
        if (::openpty(&FMaster, &terminal, nullptr, nullptr, nullptr) != 0 || ::pipe2(keep, O_CLOEXEC) != 0)
            return;
        ::fcntl(FMaster, F_SETFD, FD_CLOEXEC);
        FChild = ::fork();
        if (FChild == 0) {
            // No controlling terminal here: the shell takes this one as its own.
            ::setsid();
            ::dup2(terminal, 0);
            ::dup2(terminal, 1);
            ::dup2(terminal, 2);
            ::dup2(keep[0], 5);
            ::fcntl(5, F_SETFD, 0);  // were it 5 already, dup2 would have left it close-on-exec
            // Nothing else, least of all the terminal's other end: held here, it would never
            // close, and a hang-up would never come.
            ::close_range(3, 4, 0);
            ::close_range(6, ~0U, 0);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(terminal);
        ::close(keep[0]);
        FKeep = keep[1];
    }

    ~PolkitTerminal()
    {
        hangUp();
        if (FKeep >= 0)
            ::close(FKeep);
        if (FChild <= 0)
            return;
        const QDeadlineTimer bound(kBoundMs);
        int status = 0;
        while (::waitpid(FChild, &status, WNOHANG) == 0) {
            if (bound.hasExpired()) {
                ::kill(FChild, SIGKILL);  // its namespaces' processes end with it
                ::waitpid(FChild, &status, 0);
                break;
            }
            pollfd none{};
            ::poll(&none, 0, 50);
        }
    }

    // Reads what the terminal shows until ADone holds (for it, or for whatever ADone looks at
    // after a hang-up), nothing holds the terminal any more, or the safety bound passes; answers
    // whether ADone held.
    bool waitFor(const std::function<bool(const QByteArray &)> &ADone)
    {
        const QDeadlineTimer bound(kBoundMs);
        while (!ADone(FSeen)) {
            if (bound.hasExpired())
                return false;
            pollfd ready{FMaster, POLLIN, 0};  // after a hang-up (-1), a mere pause between looks
            if (::poll(&ready, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
                if (got <= 0)
                    return ADone(FSeen);
                FSeen.append(buffer, int(got));
            }
        }
        return true;
    }

    bool waitForPrompt(int ACount)
    {
        return waitFor([ACount](const QByteArray &ASeen) { return ASeen.count(kPrompt) >= ACount; });
    }

    // The password question, once typed keys are no longer shown.
    bool waitForPasswordQuestion()
    {
        return waitFor([this](const QByteArray &ASeen) {
            termios mode{};
            return ASeen.contains("Password: ") && ::tcgetattr(FMaster, &mode) == 0 && !(mode.c_lflag & ECHO);
        });
    }

    void type(const QByteArray &AKeys) { (void)!::write(FMaster, AKeys.constData(), size_t(AKeys.size())); }

    // The window closes: the shell and its jobs are hung up on.
    void hangUp()
    {
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

    pid_t child() const { return FChild; }
    QString seen() const { return QString::fromUtf8(FSeen); }

private:
    int FMaster = -1;
    int FKeep = -1;  // while it is open, the namespaces stay
    pid_t FChild = -1;
    QByteArray FSeen;
};

struct NamespaceProcess {
    pid_t pid = 0;  // as seen from here
    pid_t parent = 0;
    QString name;
    bool ended = false;  // a zombie
};

// The processes of the pid namespace whose first process AUnshare started.
std::vector<NamespaceProcess> processesOf(pid_t AUnshare)
{
    const auto link = [](const QString &APath) {
        char target[256];
        const ssize_t size = ::readlink(QFile::encodeName(APath).constData(), target, sizeof target);
        return size > 0 ? QByteArray(target, int(size)) : QByteArray();
    };
    const QByteArray space = link(QStringLiteral("/proc/%1/ns/pid_for_children").arg(AUnshare));
    std::vector<NamespaceProcess> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber || space.isEmpty() || link("/proc/" + entry + "/ns/pid") != space)
            continue;
        const QString stat = lines("/proc/" + entry + "/stat").value(0);
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QStringList fields = stat.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 2)
            continue;
        found.push_back({pid, pid_t(fields[1].toInt()), stat.mid(open + 1, close - open - 1), fields[0] == "Z"});
    }
    return found;
}

// The names of the namespace's processes that still run.
QStringList runningIn(pid_t AUnshare)
{
    QStringList names;
    for (const NamespaceProcess &process : processesOf(AUnshare))
        if (!process.ended)
            names << process.name;
    return names;
}

}  // namespace

// Every end of a start from a terminal, with the real pkexec, pkttyagent and polkitd (as above),
// typed in a shell with job control, as in a terminal window: the agent ends with the start, and
// the next line typed reaches the shell whole, not an agent that still reads the terminal.
// Before anything runs (the password question), Ctrl-C, a SIGTERM or a SIGHUP to the command
// ends it as that signal ends a program (128 + its number), and nothing starts; Ctrl-C to the
// running tool ends the tool, and the status is the tool's (0); a SIGTERM to the command, which
// cannot reach the tool (root's), ends the command; a closed terminal ends the command and the
// agent, never the tool. The tool's stand-in ends at Ctrl-C with 0 and outlives a hang-up, as
// the tool does, and notes whose rights it has, what it was told and how many agents ran then.
TEST_F(Package, FromATerminalEveryEndOfTheStartEndsItsAgentAndGivesTheShellItsNextLine)
{
    const RealPolkit polkit = realPolkit();
    if (polkit.skip)
        GTEST_SKIP() << polkit.missing.toStdString();
    ASSERT_TRUE(polkit.missing.isEmpty()) << polkit.missing.toStdString();
    const QString layout = Scratch("realpolkit-ends");
    const QString notes = layout + "/notes";
    const QString command = PackagedCommandWith(layout, QStringLiteral(R"(#!/bin/sh
exec 2>&0 </dev/null
trap 'exit 0' INT
trap '' HUP
agents=$(grep -lx pkttyagent /proc/[0-9]*/comm 2>/dev/null | wc -l)
echo "$(id -u) ${VIMO_ELEVATION:-none} $agents" >%1/ran.part
mv %1/ran.part %1/ran
sleep infinity
)").arg(notes));
    ASSERT_FALSE(command.isEmpty());

    const QByteArray password = "Vimo-polkit-7";
    enum class End { CtrlC, Term, Hup, TerminalClosed };
    struct Case {
        const char *name;
        QByteArray typed;  // empty: the end comes at the password question
        End end;
        int status;        // the shell's $? afterwards (-1: the terminal has gone)
        const char *ran;   // the stand-in's note without its count of agents; empty: nothing ran
    };
    const Case cases[] = {
        {"ctrl-c-at-the-question", "", End::CtrlC, 130, ""},
        {"sigterm-at-the-question", "", End::Term, 143, ""},
        {"sighup-at-the-question", "", End::Hup, 129, ""},
        {"terminal-closed-at-the-question", "", End::TerminalClosed, -1, ""},
        {"ctrl-c-to-the-tool", password, End::CtrlC, 0, "root none"},
        {"sigterm-while-the-tool-runs", password, End::Term, 143, "root none"},
        {"terminal-closed-while-the-tool-runs", password, End::TerminalClosed, -1, "root none"},
        // pkexec fails: the tool starts without rights, after the agent has gone.
        {"refused-then-ctrl-c-to-the-tool", "not-" + password, End::CtrlC, 0, "user refused"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString folder = Scratch(QStringLiteral("realpolkit-ends-") + tc.name);
        QDir(folder).removeRecursively();
        makeOpenFolder(folder, 0755);
        QFile::remove(notes + "/ran");
        PolkitTerminal terminal(folder, "vimopolkit", password);
        ASSERT_GT(terminal.child(), 0);
        ASSERT_TRUE(terminal.waitForPrompt(1)) << terminal.seen().toStdString();
        terminal.type(QFile::encodeName(command) + '\n');
        ASSERT_TRUE(terminal.waitForPasswordQuestion()) << terminal.seen().toStdString();
        if (!tc.typed.isEmpty()) {
            terminal.type(tc.typed + '\n');
            ASSERT_TRUE(terminal.waitFor([&](const QByteArray &) { return QFileInfo::exists(notes + "/ran"); }))
                << "the tool did not start:\n" << terminal.seen().toStdString();
        }
        switch (tc.end) {
        case End::CtrlC:
            terminal.type("\x03");
            break;
        case End::Term:
        case End::Hup: {
            // The command: the one of that name that the shell started.
            pid_t shell = 0, started = 0;
            for (const NamespaceProcess &process : processesOf(terminal.child()))
                if (process.name == "bash")
                    shell = process.pid;
            for (const NamespaceProcess &process : processesOf(terminal.child()))
                if (process.name == "vimoduxverktyg" && process.parent == shell)
                    started = process.pid;
            ASSERT_GT(started, 0) << terminal.seen().toStdString();
            ::kill(started, tc.end == End::Term ? SIGTERM : SIGHUP);
            break;
        }
        case End::TerminalClosed:
            terminal.hangUp();
            break;
        }

        if (tc.end == End::TerminalClosed) {
            // What the start started has gone, the tool that runs as root excepted.
            QStringList left;
            terminal.waitFor([&](const QByteArray &) {
                left = runningIn(terminal.child()).filter(QRegularExpression("^(pkttyagent|vimoduxverktyg|pkexec)$"));
                return left.isEmpty();
            });
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString() << " outlived the terminal";
            // Seen in namespaces that are still there, beside a tool that goes on.
            const QStringList running = runningIn(terminal.child());
            EXPECT_TRUE(running.contains("dbus-daemon")) << running.join(' ').toStdString();
            EXPECT_EQ(running.contains("VimoDuxVerktyg"), *tc.ran != 0) << running.join(' ').toStdString();
        } else {
            // The line typed next, whole, says the command's status and counts what is left.
            if (!terminal.waitForPrompt(2)) {
                ADD_FAILURE() << "the shell's prompt did not come back:\n" << terminal.seen().toStdString();
                continue;
            }
            terminal.type("echo \"status $? left $(grep -lxE 'pkttyagent|pkexec|vimoduxverktyg' "
                          "/proc/[0-9]*/comm 2>/dev/null | wc -l)\"\n");
            const QRegularExpression said("\r\nstatus (\\d+) left (\\d+)\r\n");
            terminal.waitFor([&](const QByteArray &ASeen) { return said.match(QString::fromUtf8(ASeen)).hasMatch(); });
            const QRegularExpressionMatch answer = said.match(terminal.seen());
            if (!answer.hasMatch()) {
                ADD_FAILURE() << "the shell did not get the line whole:\n" << terminal.seen().toStdString();
                continue;
            }
            EXPECT_EQ(answer.captured(1).toInt(), tc.status) << terminal.seen().toStdString();
            EXPECT_EQ(answer.captured(2).toInt(), 0) << "the agent or the command outlived the start:\n"
                                                     << terminal.seen().toStdString();
        }
        const QStringList ran = lines(notes + "/ran").value(0).split(' ');
        if (!*tc.ran) {
            EXPECT_FALSE(QFileInfo::exists(notes + "/ran")) << "the tool started:\n" << terminal.seen().toStdString();
            continue;
        }
        ASSERT_EQ(ran.size(), 3) << terminal.seen().toStdString();
        EXPECT_EQ((ran[0] == "0" ? "root " : "user ") + ran[1].toStdString(), tc.ran);
        if (ran[0] != "0") {
            EXPECT_EQ(ran[2].toStdString(), "0") << "the agent still ran when the tool started without rights";
        }
    }
}

// The same start from a terminal as an ordinary user without root, with pkexec and pkttyagent
// stood in for: the agent is registered for exactly the process that pkexec takes for the one
// asking (its parent), pkexec runs only once the agent says it is registered and with its own
// agent off, and the agent ends with the start instead of holding the terminal.
TEST_F(Package, FromATerminalTheAgentServesTheProcessThatRunsPkexecAndEndsWithTheStart)
{
    const QString agentBin = Scratch("fakeagentbin");
    makeOpenFolder(agentBin, 0755);
    QFile::link(StandInPkexecFolder() + "/pkexec", agentBin + "/pkttyagent");
    const QString asked = StandInPkexecFolder() + "/asked-terminal";
    const QString agentAsked = StandInPkexecFolder() + "/agent-terminal";
    for (const QString &note : {asked, asked + ".parent", agentAsked})
        QFile::remove(note);
    QProcessEnvironment env = SessionEnvironment(QStringLiteral("terminal-agent"), true);
    env.remove("LD_PRELOAD");
    env.insert("PATH", agentBin + ':' + StandInPkexecFolder() + ":/usr/bin:/bin");
    env.insert("PKEXEC_ASKED", asked);
    env.insert("PKEXEC_ANSWER", "0");
    env.insert("PKTTYAGENT_ASKED", agentAsked);
    QStringList command{"env", "-i"};
    for (const QString &name : env.keys())
        command << name + '=' + env.value(name);
    command << AsOrdinaryUser(Unpacked("/usr/bin/vimoduxverktyg"));

    const TerminalRun run = runOnTerminal(command, QByteArray());
    const QStringList agent = lines(agentAsked);
    const auto endAgent = qScopeGuard([&] {
        if (agent.size() >= 1 && agent.first().toInt() > 1)
            ::kill(agent.first().toInt(), SIGKILL);
    });
    ASSERT_GE(agent.size(), 2) << "no agent was started:\n" << run.seen.toStdString();
    EXPECT_TRUE(agent.contains("--notify-fd")) << agent.join(' ').toStdString();
    EXPECT_EQ(lines(asked).join(' ').toStdString(), "--disable-internal-agent " + Unpacked(kToolPath).toStdString());
    const QStringList parent = lines(asked + ".parent").value(0).split(' ');
    EXPECT_EQ(parent.value(0).toStdString(), agent[1].toStdString()) << "the agent serves another process than pkexec's parent";
    EXPECT_EQ(parent.value(1).toStdString(), "1") << "pkexec ran before the agent was registered";
    EXPECT_EQ(run.status, 0) << run.seen.toStdString();
    // Gone, or a zombie that nobody has reaped yet.
    const QStringList stat = lines(QStringLiteral("/proc/%1/stat").arg(agent.first()));
    EXPECT_TRUE(stat.isEmpty() || stat.first().section(") ", 1, 1).startsWith('Z'))
        << "the agent outlived the start: " << stat.value(0).toStdString();
}

// The command reads pkexec's words through a pipe; the tool, once pkexec runs it, writes to the
// caller's own standard error and holds no end of that pipe. So a program the tool starts
// detached (it gets the tool's descriptors) neither keeps the command from ending with the tool
// nor loses its standard error when the command has gone. The stand-in pkexec runs the real tool
// (as the same user, so it shows its window about missing rights) on a private X display. The
// caller's standard error is a pipe (a terminal's program) or a socket (the desktop's journal,
// for a start from the menu), which cannot be opened anew by name.
TEST_F(Package, ThroughPkexecTheToolWritesStraightToTheCallersStandardError)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    vimo::XSession x;
    ASSERT_TRUE(x.isUp());
    QString xDisplay;  // the session names it to what it starts
    x.start("true", {}, [&](QProcessEnvironment &AEnv) { xDisplay = AEnv.value("DISPLAY"); });
    const QString command = Unpacked("/usr/bin/vimoduxverktyg");
    const QString asked = StandInPkexecFolder() + "/asked-ran-tool";
    QProcessEnvironment env = SessionEnvironment(QStringLiteral("pkexec-ran-tool"), true);
    env.insert("PATH", StandInPkexecFolder() + ":/usr/bin:/bin");
    env.insert("DISPLAY", xDisplay);
    env.insert("PKEXEC_ASKED", asked);
    env.insert("PKEXEC_ANSWER", "run");
    env.insert("PKEXEC_PRELOAD", Scratch("libwindowprobe.so"));
    // pkexec passes no XDG_RUNTIME_DIR: the tool's lock goes to its runtime folder in /tmp, which
    // the machine shares. What this start made there goes again afterwards.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    const QString runtimeFolder = QStringLiteral("/tmp/vimo-%1").arg(user);
    const QString lock = runtimeFolder + QStringLiteral("/Vimo_DUX_Verktyg-u%1-d%2")
                                             .arg(user)
                                             .arg(QString(xDisplay).replace(QRegularExpression("[^A-Za-z0-9_.-]"), "_"));

    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "the caller's standard error is a socket" : "the caller's standard error is a pipe");
        const bool runtimeFolderWasThere = QFileInfo::exists(runtimeFolder);
        const bool lockWasThere = QFileInfo::exists(lock + ".lock");
        int ends[2] = {-1, -1};  // [0] the caller's standard error, [1] read here
        if (socket)
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        QProcess process;
        process.setProcessEnvironment(env);
        if (socket)
            process.setChildProcessModifier([end = ends[0]] { ::dup2(end, STDERR_FILENO); });
        // Without a terminal, as from the menu (see MenuEntrysCommandTellsTheToolWhyPkexecGaveNoRights).
        const QStringList run = QStringList{"setsid", "-w"} + AsOrdinaryUser(command);
        process.start(run.first(), run.mid(1));
        ASSERT_TRUE(process.waitForStarted(kBoundMs));
        if (socket)
            ::close(ends[0]);
        const QString callersError = descriptorTarget(process.processId(), "2");
        // The caller's standard error, up to the window probe's line.
        QString seen;
        const QDeadlineTimer bound(kBoundMs);
        while (!bound.hasExpired() && !seen.contains("vimo-window-probe\t")) {
            if (socket) {
                pollfd ready{ends[1], POLLIN, 0};
                char buffer[4096];
                const ssize_t got = ::poll(&ready, 1, 200) > 0 ? ::read(ends[1], buffer, sizeof buffer) : -1;
                if (got > 0)
                    seen += QString::fromUtf8(buffer, int(got));
                else if (got == 0 || process.state() == QProcess::NotRunning)
                    break;
                continue;
            }
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning)
                break;
            seen += QString::fromUtf8(process.readAllStandardError());
        }
        std::vector<int> held;
        const auto cleanUp = qScopeGuard([&] {
            for (int fd : held)
                ::close(fd);
            if (ends[1] >= 0)
                ::close(ends[1]);
            process.kill();
            process.waitForFinished(kBoundMs);
            if (!lockWasThere)
                QFile::remove(lock + ".lock");
            QFile::remove(lock + ".sock");
            if (!runtimeFolderWasThere)
                QDir().rmdir(runtimeFolder);
        });
        ASSERT_TRUE(seen.contains("vimo-window-probe\t")) << seen.toStdString();
        const QStringList streams = lines(asked + ".streams");
        ASSERT_EQ(streams.size(), 4) << streams.join('\n').toStdString();
        const qint64 tool = streams[0].toLongLong();
        // The pipe the command reads pkexec's words from: a fifo that it removed once both ends
        // were open.
        const QString pkexecsError = streams[3];
        ASSERT_TRUE(pkexecsError.startsWith("pipe:") || pkexecsError.endsWith("/said (deleted)"))
            << pkexecsError.toStdString();

        EXPECT_EQ(descriptorTarget(tool, "2").toStdString(), callersError.toStdString());
        // What a program the tool starts would inherit: every descriptor it holds. Held here, as
        // such a program would hold them, as writers.
        for (const QString &fd : QDir(QStringLiteral("/proc/%1/fd").arg(tool)).entryList(QDir::System)) {
            const QString target = descriptorTarget(tool, fd);
            EXPECT_NE(target.toStdString(), pkexecsError.toStdString())
                << "the tool holds the command's pipe as descriptor " << fd.toStdString();
            if (target.startsWith("pipe:"))
                held.push_back(::open(QFile::encodeName(QStringLiteral("/proc/%1/fd/%2").arg(tool).arg(fd)).constData(),
                                      O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        ::kill(pid_t(tool), SIGKILL);
        EXPECT_TRUE(process.waitForFinished(kBoundMs)) << "the command outlived the tool";
        EXPECT_EQ(process.exitCode(), 128 + SIGKILL);
    }
}

// --help and --version answer on standard output at once, as Linux commands do: through the
// command without pkexec (no password asked), and from the tool itself without a display.
TEST_F(Package, HelpAndVersionAnswerOnStandardOutputWithoutAPassword)
{
    const QString version = TVimoVerInfo().FileVersion();
    struct Case {
        const char *name;
        QString program;
        const char *argument;
        QStringList said;  // all of it on standard output
    };
    const QStringList help{"test", "updatelocal", "VIMO_ROOT", "--version"};
    const Case cases[] = {
        {"command-help", Unpacked("/usr/bin/vimoduxverktyg"), "--help", help},
        {"command-version", Unpacked("/usr/bin/vimoduxverktyg"), "--version", {version}},
        {"tool-help", Unpacked(kToolPath), "--help", help},
        {"tool-version", Unpacked(kToolPath), "--version", {version}},
        {"after-a-switch", Unpacked("/usr/bin/vimoduxverktyg"), "--version", {version}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString asked = StandInPkexecFolder() + "/asked-" + tc.name;
        QProcessEnvironment env = SessionEnvironment(QStringLiteral("info-") + tc.name, true);
        env.insert("PATH", StandInPkexecFolder() + ":/usr/bin:/bin");
        env.insert("PKEXEC_ASKED", asked);
        env.insert("PKEXEC_ANSWER", "0");
        for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VIMO_ROOT"})
            env.remove(display);
        QProcess process;
        process.setProcessEnvironment(env);
        QStringList run = AsOrdinaryUser(tc.program);
        if (QLatin1String(tc.name) == QLatin1String("after-a-switch"))
            run << "test";
        run << tc.argument;
        process.start(run.first(), run.mid(1));
        ASSERT_TRUE(process.waitForFinished(kBoundMs));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << err.toStdString();
        for (const QString &text : tc.said)
            EXPECT_TRUE(out.contains(text)) << text.toStdString() << " not in:\n" << out.toStdString()
                                            << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(asked)) << "pkexec was called";
    }
}

// An answer that cannot be written is a failure, as for Linux commands: a line on standard error
// that names the error, and status 1; from the command and from the tool itself, for a full disk
// and for a standard output the caller closed (which must not become /dev/null on the way, nor
// the number of a file the tool opens).
TEST_F(Package, HelpAndVersionThatCannotBeWrittenSaySoAndEndWithOne)
{
    struct Output {
        const char *redirection;
        const char *error;  // strerror's words in the C locale
    };
    const Output outputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const QString &program : {Unpacked("/usr/bin/vimoduxverktyg"), Unpacked(kToolPath)}) {
        for (const char *argument : {"--help", "--version"}) {
            for (const Output &output : outputs) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QFileInfo(program).fileName(), QLatin1String(argument),
                                                            QLatin1String(output.redirection))
                                 .toStdString());
                QProcessEnvironment env = SessionEnvironment(QStringLiteral("info-unwritten"), true);
                env.insert("PATH", StandInPkexecFolder() + ":/usr/bin:/bin");
                env.insert("PKEXEC_ASKED", StandInPkexecFolder() + "/asked-info-unwritten");
                env.insert("PKEXEC_ANSWER", "0");
                for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VIMO_ROOT", "LC_ALL"})
                    env.remove(display);
                QProcess process;
                process.setProcessEnvironment(env);
                const QStringList run = QStringList{"sh", "-c", QStringLiteral("exec \"$@\" %1").arg(output.redirection),
                                                    "sh"} + AsOrdinaryUser(program) << argument;
                process.start(run.first(), run.mid(1));
                ASSERT_TRUE(process.waitForFinished(kBoundMs));
                const QString err = QString::fromUtf8(process.readAllStandardError());
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
                EXPECT_TRUE(err.startsWith("vimoduxverktyg: ") && err.contains(QLatin1String(output.error)))
                    << err.toStdString();
                EXPECT_FALSE(QFileInfo::exists(StandInPkexecFolder() + "/asked-info-unwritten")) << "pkexec was called";
            }
        }
    }
}

// Without pkexec nothing can ask for the password: the tool says to start it as root.
TEST_F(Package, MenuEntrysCommandWithoutPkexecTellsTheToolNothingCouldAsk)
{
    const QString entry = Unpacked("/usr/share/applications/se.kestrova.VimoDuxVerktyg.desktop");
    const QString command = desktopValue(entry, "Exec");
    // A PATH with what the command and the start as an ordinary user use, and no pkexec.
    const QString bin = Scratch("nopkexec-bin");
    makeOpenFolder(bin, 0755);
    for (const char *program : {"dirname", "readlink", "id", "setpriv"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(program), {"/usr/bin", "/bin"});
        ASSERT_FALSE(found.isEmpty()) << program;
        QFile::link(found, bin + '/' + program);
    }
    QProcessEnvironment env = SessionEnvironment(QStringLiteral("menu-nopkexec"), true);
    env.insert("PATH", bin);
    const QString seen = WaitForWindow(AsOrdinaryUser(Unpacked(command)), env,
                                       QStringLiteral("Ingenting kunde fråga efter administratörens lösenord"));
    EXPECT_TRUE(seen.contains("Ingenting kunde fråga efter administratörens lösenord")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("su -l -w DISPLAY,XAUTHORITY -c vimoduxverktyg") && seen.contains("sudo vimoduxverktyg")) << seen.toStdString();
}

TEST_F(Package, UnpackedToolStartsToItsMainWindowWhereItMayWrite)
{
    QProcessEnvironment env = SessionEnvironment(QStringLiteral("root"), false);
    env.insert("VIMO_ROOT", Scratch("sessions/root/machine"));
    const QString seen = WaitForWindow({Unpacked(kToolPath)}, env, QStringLiteral("\tTMainForm\t"));
    EXPECT_TRUE(seen.contains("vimo-window-probe\tTMainForm\t")) << seen.toStdString();
    EXPECT_FALSE(seen.contains(kRightsInstr));
}

namespace {

// Every path one process of a run made, opened for writing, bound a socket to or renamed or
// linked something to, as `strace -ff -y` wrote it into the file ATrace. Relative paths are read
// against the folder strace shows beside the descriptor (AT_FDCWD<folder> for the working folder).
QStringList writtenPaths(const QString &ATrace)
{
    QFile file(ATrace);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable trace %1)").arg(ATrace)};
    static const QRegularExpression call(QStringLiteral(R"(^(\w+)\((.*)\)\s+=\s+(\d+))"));
    static const QRegularExpression quoted(QStringLiteral(R"((?:(?:AT_FDCWD|\d+)<([^>]*)>, )?"([^"]*)\")"));
    QStringList written;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        const QString args = m.captured(2);
        const bool opens = name == "open" || name == "openat" || name == "creat";
        const bool writes = name == "creat" || QRegularExpression("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC").match(args).hasMatch();
        const bool makes = name.startsWith("mkdir") || name == "bind" || name.startsWith("rename") ||
                           name.startsWith("link") || name.startsWith("symlink");
        if ((opens && !writes) || (!opens && !makes))
            continue;
        // The path written is the last one named: a rename's or link's target.
        QString folder, path;
        for (auto it = quoted.globalMatch(args); it.hasNext();) {
            const QRegularExpressionMatch q = it.next();
            folder = q.captured(1);
            path = q.captured(2);
        }
        if (path.isEmpty())
            continue;
        written << (path.startsWith('/') || folder.isEmpty() ? path : folder + '/' + path);
    }
    return written;
}

}  // namespace

// What a start with VIMO_ROOT writes outside that folder, as README says beside VIMO_ROOT: the
// single-instance lock and socket in the runtime folder ($XDG_RUNTIME_DIR, else /tmp/vimo-<uid>,
// which Qt then uses too). Nothing else: not the home folder, not the temporary folder, not /tmp
// beyond that. Every file operation of the start is traced.
TEST_F(Package, WithVimoRootTheToolWritesOutsideItOnlyWhatTheReadmeSays)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("strace").isEmpty()) << "scripts/install-deps.sh installs strace";
    QFile readme(QStringLiteral(VIMO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString readmeText = QString::fromUtf8(readme.readAll()).simplified();
    for (const char *said : {"`$XDG_RUNTIME_DIR`, else `/tmp/vimo-<uid>`", "`Vimo_DUX_Verktyg.lock`",
                             "`Vimo_DUX_Verktyg.sock`"})
        EXPECT_TRUE(readmeText.contains(QLatin1String(said))) << "README does not say " << said;

    for (const bool withRuntimeFolder : {true, false}) {
        SCOPED_TRACE(withRuntimeFolder ? "XDG_RUNTIME_DIR set" : "XDG_RUNTIME_DIR unset");
        const QString name = withRuntimeFolder ? "writes-xdg" : "writes-noxdg";
        const QString session = Scratch("sessions/" + name);
        QProcessEnvironment env = SessionEnvironment(name, true);
        // A machine folder the user may write, so the tool comes to its main window.
        makeOpenFolder(session + "/machine", 0700);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(session + "/machine").constData(), 65534, 65534), 0);
        }
        env.insert("VIMO_ROOT", session + "/machine");
        if (!withRuntimeFolder)
            env.remove("XDG_RUNTIME_DIR");
        // The user the start runs as: "nobody" when the test runs as root.
        const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
        const QString runtimeFolder = withRuntimeFolder ? session + "/run" : QStringLiteral("/tmp/vimo-%1").arg(user);
        const bool runtimeFolderWasThere = QFileInfo::exists(runtimeFolder);
        // The runtime folder is the user's, shared by every run: another run's lock (another
        // display, another invoking user) may lie there and is none of this start's business.
        if (withRuntimeFolder)
            QFile(runtimeFolder + "/Vimo_DUX_Verktyg-u0-d_9.lock").open(QIODevice::WriteOnly);
        const auto own = [&](const char *AName) { return !QFileInfo::exists(runtimeFolder + '/' + AName); };
        const bool ownLock = own("Vimo_DUX_Verktyg.lock"), ownSocket = own("Vimo_DUX_Verktyg.sock");
        // The killed start's lock and socket outside the scratch go again, and their folder if
        // this start made it.
        const auto cleanUp = qScopeGuard([&] {
            if (withRuntimeFolder)
                return;
            if (ownLock)
                QFile::remove(runtimeFolder + "/Vimo_DUX_Verktyg.lock");
            if (ownSocket)
                QFile::remove(runtimeFolder + "/Vimo_DUX_Verktyg.sock");
            if (!runtimeFolderWasThere)
                QDir().rmdir(runtimeFolder);
        });
        const QString traces = Scratch("traces-" + name);
        makeOpenFolder(traces, 0700);

        // The shell says its process id, which becomes the tool's through setpriv.
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(session);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList tool = AsOrdinaryUser(Unpacked(kToolPath));
        process.start("strace", QStringList{"-ff", "-y", "-qq", "-s", "4096", "-o", traces + "/trace", "--",
                                            "sh", "-c", "echo \"vimo-pid $$\" >&2; exec \"$@\"", "sh"} + tool);
        QString seen;
        const QDeadlineTimer bound(kBoundMs);
        // The main window, or a message that it will not come.
        while (!bound.hasExpired() && !seen.contains("\tTMainForm\t") && !seen.contains("\tvimo::TaskDialog\t")) {
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning)
                break;
            seen += QString::fromUtf8(process.readAll());
        }
        const QRegularExpressionMatch pid = QRegularExpression("vimo-pid (\\d+)").match(seen);
        if (pid.hasMatch())
            ::kill(pid.captured(1).toInt(), SIGKILL);
        if (!process.waitForFinished(kBoundMs))
            process.kill();
        ASSERT_TRUE(seen.contains("\tTMainForm\t")) << seen.toStdString();

        QStringList outside;
        QSet<QString> wroteInRuntime;  // names this start wrote in the runtime folder
        for (const QString &trace : QDir(traces).entryList({"trace.*"}, QDir::Files)) {
            for (const QString &path : writtenPaths(traces + '/' + trace)) {
                const auto below = [&](const QString &folder) { return path == folder || path.startsWith(folder + '/'); };
                if (below(session + "/machine"))
                    continue;
                if (below(runtimeFolder) && path != runtimeFolder)
                    wroteInRuntime << path.mid(runtimeFolder.size() + 1);
                else if (path == runtimeFolder)
                    continue;  // the folder itself, made for the user
                else
                    outside << path;
            }
        }
        EXPECT_TRUE(outside.isEmpty()) << outside.join('\n').toStdString();
        // What this start left in the runtime folder: the lock and at most the socket. (Qt binds
        // the socket in a folder of its own there and moves it into place; the folder goes.)
        EXPECT_TRUE(wroteInRuntime.contains("Vimo_DUX_Verktyg.lock")) << "the trace shows no lock: " << traces.toStdString();
        QStringList left;
        for (const QString &written : std::as_const(wroteInRuntime))
            if (QFileInfo::exists(runtimeFolder + '/' + written))
                left << written;
        left.removeAll("Vimo_DUX_Verktyg.lock");
        left.removeAll("Vimo_DUX_Verktyg.sock");
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        EXPECT_TRUE(QFileInfo::exists(runtimeFolder + "/Vimo_DUX_Verktyg.lock"));
        QDir(traces).removeRecursively();
    }
}

TEST_F(Package, OrdinaryUserIsToldAtOnceThatTheToolNeedsAdministratorRights)
{
    // The machine's folders exist but are read-only for the user, as below / for anyone but root.
    const QString machine = Scratch("sessions/user-machine");
    const QStringList folders{"ProgramData", "Program Files", "Public/Desktop", "Public", "registry", ""};
    for (const QString &folder : folders)
        QDir().mkpath(machine + '/' + folder);
    for (const QString &folder : folders)
        ::chmod(QFile::encodeName(machine + '/' + folder).constData(), 0555);
    const auto restore = qScopeGuard([&] {
        for (const QString &folder : folders)
            ::chmod(QFile::encodeName(machine + '/' + folder).constData(), 0755);
    });
    const auto machineEntries = [&] {
        QStringList entries;
        for (QDirIterator it(machine, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            entries << it.next();
        entries.sort();
        return entries;
    };
    const QStringList before = machineEntries();
    QProcessEnvironment env = SessionEnvironment(QStringLiteral("user"), true);
    env.insert("VIMO_ROOT", machine);
    const QString seen = WaitForWindow(AsOrdinaryUser(Unpacked(kToolPath)), env, QString::fromUtf8(kRightsInstr));
    EXPECT_TRUE(seen.contains(QString::fromUtf8(kRightsInstr))) << seen.toStdString();
    EXPECT_TRUE(seen.contains("vimoduxverktyg")) << "says how to start it:\n" << seen.toStdString();
    EXPECT_FALSE(seen.contains("TMainForm")) << seen.toStdString();
    EXPECT_EQ(machineEntries(), before) << "wrote into the machine's folders";
}
