#include "platform/app/SingleInstance.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The tool started as pkexec starts it: as root for an ordinary user (PKEXEC_UID), the
// environment cleared but for that and the display. A platform plugin in a folder of the
// caller's leaves a marker when it is loaded (and ends the process that loaded it): whether it
// is there tells whether Qt took the caller's options or settings.

namespace {

constexpr int kBoundMs = vimo::XSession::kBoundMs;
const QString CPlatform = QStringLiteral("vimomarker");
const QString CInvokingUid = QStringLiteral("65534");  // an ordinary user (nobody)
// A parameter the tool refuses: every start of the tool here ends before it writes anything of
// the machine's.
const QString CRefused = QStringLiteral("STOPP");
const QString CErrorTitle = QStringLiteral("Vimo Verktyg");

// A folder of the caller's: platforms/ holds the marker plugin.
class PluginFolder {
public:
    PluginFolder()
    {
        QDir(FDir.path()).mkpath(QStringLiteral("platforms"));
        FLibrary = platforms() + QLatin1Char('/') + QFileInfo(QStringLiteral(VIMO_MARKER_PLATFORM)).fileName();
        FValid = FDir.isValid() && QFile::copy(QStringLiteral(VIMO_MARKER_PLATFORM), FLibrary);
    }

    bool isValid() const { return FValid; }
    QString parent() const { return FDir.path(); }
    QString platforms() const { return FDir.filePath(QStringLiteral("platforms")); }
    bool loaded() const { return QFileInfo::exists(marker()); }
    void forgetLoad() const { QFile::remove(marker()); }

private:
    QString marker() const { return FLibrary + QStringLiteral(".loaded"); }

    QTemporaryDir FDir;
    QString FLibrary;
    bool FValid = false;
};

// What the caller gives: arguments and environment, "{platforms}" and "{parent}" standing for
// the plugin folder's paths.
struct Case {
    const char *name;
    QStringList args;
    std::vector<std::pair<QString, QString>> env;
    QString refused;  // the parameter that the tool started with rights must refuse
};

QString Resolve(QString AText, const PluginFolder &AFolder)
{
    return AText.replace(QStringLiteral("{platforms}"), AFolder.platforms())
        .replace(QStringLiteral("{parent}"), AFolder.parent());
}

class ElevatedStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (::geteuid() != 0)
            GTEST_SKIP() << "pkexec starts the tool as root: the test runs as root";
        const QStringList before =
            QDir(QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        FTmpBefore = QSet<QString>(before.begin(), before.end());
        FX = std::make_unique<vimo::XSession>();
        ASSERT_TRUE(FX->isUp());
    }

    // Started as pkexec starts it, the tool has no XDG_RUNTIME_DIR: Qt makes /tmp/runtime-<user>,
    // the single-instance lock (and its socket, should the tool not end by itself) go to the
    // tool's folder below /tmp. What the starts left there goes again; what was there stays.
    void TearDown() override
    {
        FX.reset();
        if (FDisplay.isEmpty())
            return;
        const vimo::ScopedEnv uid("PKEXEC_UID", CInvokingUid.toLocal8Bit());
        const vimo::ScopedEnv display("DISPLAY", FDisplay.toLocal8Bit());
        const vimo::ScopedEnv runtime("XDG_RUNTIME_DIR");
        const vimo::SingleInstance lock(QStringLiteral("Vimo_DUX_Verktyg"));
        QFile::remove(lock.lockFilePath());
        QFile::remove(lock.socketPath());
        RemoveIfMade(QFileInfo(lock.lockFilePath()).path());
        RemoveIfMade(QStringLiteral("/tmp/runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    }

    void RemoveIfMade(const QString &AFolder) const
    {
        if (!FTmpBefore.contains(QFileInfo(AFolder).fileName()) && QFileInfo(AFolder).path() == QLatin1String("/tmp"))
            QDir().rmdir(AFolder);  // only when empty: another start may be using it
    }

    static void Apply(const Case &ACase, const PluginFolder &AFolder, QProcessEnvironment &AEnv)
    {
        for (const auto &[name, value] : ACase.env)
            AEnv.insert(name, Resolve(value, AFolder));
    }

    static QStringList Args(const Case &ACase, const PluginFolder &AFolder)
    {
        QStringList args;
        for (const QString &arg : ACase.args)
            args << Resolve(arg, AFolder);
        return args;
    }

    // As pkexec starts the tool: the environment cleared but for the invoking user and the
    // display. Where real and effective user differ the caller's environment comes as it is:
    // the case's settings come along either way.
    QProcess &StartAsPkexec(const Case &ACase, const PluginFolder &AFolder)
    {
        return FX->start(
            QStringLiteral(VIMO_EXE_PATH), Args(ACase, AFolder) << CRefused,
            [&](QProcessEnvironment &AEnv) {
                FDisplay = AEnv.value(QStringLiteral("DISPLAY"));
                AEnv = QProcessEnvironment();
                AEnv.insert(QStringLiteral("PKEXEC_UID"), CInvokingUid);
                AEnv.insert(QStringLiteral("DISPLAY"), FDisplay);
                Apply(ACase, AFolder, AEnv);
            },
            QProcess::SeparateChannels);
    }

    // What the program wrote to its standard error once AText is among it or the program has
    // ended.
    static QString AwaitErrors(QProcess &AProcess, const QString &AText)
    {
        const QDeadlineTimer bound(kBoundMs);
        QByteArray errors;
        for (;;) {
            const bool ended = AProcess.state() == QProcess::NotRunning;
            errors += AProcess.readAllStandardError();
            if (QString::fromLocal8Bit(errors).contains(AText) || ended || bound.hasExpired())
                return QString::fromLocal8Bit(errors);
            AProcess.waitForFinished(50);
        }
    }

    static bool AwaitEnd(QProcess &AProcess)
    {
        const QDeadlineTimer bound(kBoundMs);
        while (AProcess.state() != QProcess::NotRunning && !bound.hasExpired())
            AProcess.waitForFinished(50);
        return AProcess.state() == QProcess::NotRunning;
    }

    // The start's error window, answered with Return as its user would. It takes the input focus
    // (the splash, of the same title, never does), and the key goes to the window that has it.
    void AnswerErrorWindow(QProcess &AProcess)
    {
        const QStringList focused{QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")};
        const QDeadlineTimer bound(kBoundMs);
        while (FX->xdotool(focused) != CErrorTitle && AProcess.state() != QProcess::NotRunning && !bound.hasExpired())
            AProcess.waitForFinished(50);
        ASSERT_EQ(FX->xdotool(focused), CErrorTitle) << "no error window";
        FX->xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    }

    std::unique_ptr<vimo::XSession> FX;
    QString FDisplay;
    QSet<QString> FTmpBefore;
};

}  // namespace

// Qt's options and the settings that name its plugins make a program load a library from a
// folder of the caller's; the tool started with rights its caller lacks takes none of them and
// refuses the options as unknown parameters, while root from its own shell keeps them all.
TEST_F(ElevatedStartTest, LoadsNoPlatformPluginThatTheCallerNames)
{
    const std::vector<Case> cases = {
        {"command line", {"-platformpluginpath", "{platforms}", "-platform", CPlatform}, {}, "-PLATFORMPLUGINPATH"},
        {"platform plugin folder in the environment",
         {},
         {{"QT_QPA_PLATFORM_PLUGIN_PATH", "{platforms}"}, {"QT_QPA_PLATFORM", CPlatform}},
         CRefused},
        {"plugin path in the environment",
         {},
         {{"QT_PLUGIN_PATH", "{parent}"}, {"QT_QPA_PLATFORM", CPlatform}},
         CRefused},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const PluginFolder folder;
        ASSERT_TRUE(folder.isValid());

        // A bare Qt program takes them: the plugin is loaded.
        QProcess &bare = FX->start(QStringLiteral(VIMO_BARE_WINDOW), Args(tc, folder),
                                   [&](QProcessEnvironment &AEnv) { Apply(tc, folder, AEnv); });
        EXPECT_TRUE(AwaitEnd(bare));
        EXPECT_TRUE(folder.loaded()) << "the bare program did not load the plugin";
        folder.forgetLoad();

        // Root from its own shell: nothing changes.
        QProcess &own = FX->start(QStringLiteral(VIMO_EXE_PATH), Args(tc, folder) << CRefused,
                                  [&](QProcessEnvironment &AEnv) {
                                      AEnv.remove(QStringLiteral("PKEXEC_UID"));
                                      Apply(tc, folder, AEnv);
                                  });
        EXPECT_TRUE(AwaitEnd(own));
        EXPECT_TRUE(folder.loaded()) << "root's own start did not load the plugin";
        folder.forgetLoad();

        // As pkexec starts it: nothing of the caller's is loaded, the option is an unknown parameter.
        QProcess &elevated = StartAsPkexec(tc, folder);
        const QString message = QStringLiteral("Parameter %1 okänd").arg(tc.refused);
        const QString errors = AwaitErrors(elevated, message);
        EXPECT_FALSE(folder.loaded()) << "the tool loaded the caller's plugin";
        EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
        if (elevated.state() != QProcess::NotRunning)
            AnswerErrorWindow(elevated);
        EXPECT_TRUE(AwaitEnd(elevated));
        EXPECT_EQ(elevated.exitCode(), 1);
    }
}
