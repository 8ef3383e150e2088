#include "foundation/VimoVerInfo.h"
#include "tests/support/OrdinaryUserScratch.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>
#include <sys/stat.h>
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
    static QString Unpacked(const QString &AInstalledPath) { return Scratch("root") + AInstalledPath; }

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
            if (AOrdinaryUser && ::geteuid() == 0)
                ::chown(QFile::encodeName(session + '/' + folder).constData(), 65534, 65534);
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
    // passes; the program is then ended. Answers all it wrote.
    static QString WaitForWindow(const QStringList &ACommand, const QProcessEnvironment &AEnv,
                                 const QString &AWanted)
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
        process.kill();
        process.waitForFinished(kBoundMs);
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

    // The entry's command, run by an ordinary user, with a pkexec that notes what it was asked
    // to run and answers as polkit would: 0 after the password, 126 when it was refused.
    const QString command = desktopValue(entry, "Exec");
    ASSERT_TRUE(command.startsWith('/')) << command.toStdString();
    const QString fakeBin = Scratch("fakebin");
    makeOpenFolder(fakeBin, 0777);
    QFile fake(fakeBin + "/pkexec");
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PKEXEC_ASKED\"\nexit \"$PKEXEC_ANSWER\"\n");
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                        QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);

    struct Case {
        const char *answer;
        const char *window;  // what the user then sees
    };
    for (const Case &tc : {Case{"0", ""}, Case{"126", kRightsInstr}}) {
        SCOPED_TRACE(tc.answer);
        QProcessEnvironment env = SessionEnvironment(QStringLiteral("menu-") + tc.answer, true);
        const QString asked = fakeBin + "/asked-" + tc.answer;
        env.insert("PATH", fakeBin + ":/usr/bin:/bin");
        env.insert("PKEXEC_ASKED", asked);
        env.insert("PKEXEC_ANSWER", tc.answer);
        const QString seen = WaitForWindow(AsOrdinaryUser(Unpacked(command)), env, QString::fromUtf8(tc.window));
        QFile askedFile(asked);
        ASSERT_TRUE(askedFile.open(QIODevice::ReadOnly)) << "pkexec was not called:\n" << seen.toStdString();
        EXPECT_EQ(QString::fromUtf8(askedFile.readAll()).trimmed(), Unpacked(kToolPath));
        if (*tc.window)
            EXPECT_TRUE(seen.contains(QString::fromUtf8(tc.window))) << seen.toStdString();
        else
            EXPECT_FALSE(seen.contains("vimo-window-probe")) << "the tool started without rights:\n"
                                                            << seen.toStdString();
    }
}

TEST_F(Package, UnpackedToolStartsToItsMainWindowWhereItMayWrite)
{
    QProcessEnvironment env = SessionEnvironment(QStringLiteral("root"), false);
    env.insert("VIMO_ROOT", Scratch("sessions/root/machine"));
    const QString seen = WaitForWindow({Unpacked(kToolPath)}, env, QStringLiteral("\tTMainForm\t"));
    EXPECT_TRUE(seen.contains("vimo-window-probe\tTMainForm\t")) << seen.toStdString();
    EXPECT_FALSE(seen.contains(kRightsInstr));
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
