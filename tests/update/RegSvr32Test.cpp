/*
 * Tests the registrar wrapper against fake registrars: shell scripts that write each argument they
 * receive to an "args" file and exit with a chosen code. The program comes from
 * SetRegistrarProgram first and from VIMO_REGSVR second; otherwise the tests expect the
 * VIMO_WINDOWS_RUNNER program to receive regsvr32.exe. The fixture clears all three so every test
 * starts without a registrar.
 */
#include "update/RegSvr32.h"

#include "tests/support/ScopedEnv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A registrar that records its arguments, one per line, and ends with the code it is given.
QString writeRegistrar(const QTemporaryDir &dir, int exitCode)
{
    // The "args" file is written beside the script, so each fake needs its own folder if their
    // records are to be told apart.
    const QString path = dir.filePath(QStringLiteral("fake-regsvr32"));
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\nexit "
                 + QByteArray::number(exitCode) + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList recordedArgs(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("args")));
    // A sentinel that cannot equal any expected argument list, so a registrar that never ran fails
    // the comparison visibly.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    // The final newline would otherwise add an empty last entry.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class RegSvr32 : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldEnv = qgetenv("VIMO_REGSVR");
        qunsetenv("VIMO_REGSVR");
        TRegSvr32::SetRegistrarProgram(QString());
        // Made without a value and dropped with the fixture; WithoutARegistrar... sets its own
        // runner on top of it.
        FNoRunner = std::make_unique<vimo::ScopedEnv>("VIMO_WINDOWS_RUNNER");
    }
    void TearDown() override
    {
        TRegSvr32::SetRegistrarProgram(QString());
        if (FOldEnv.isNull())
            qunsetenv("VIMO_REGSVR");
        else
            qputenv("VIMO_REGSVR", FOldEnv);
    }

    QTemporaryDir FTmp;
    QByteArray FOldEnv;
    std::unique_ptr<vimo::ScopedEnv> FNoRunner;
};

}  // namespace

TEST_F(RegSvr32, PassesTheLibraryAndSwitchesAndReportsTheExitCode)
{
    // Blanks in the path: the library must arrive as one argument, not be split by a shell.
    const QString dll = QStringLiteral("/opt/dux program/Vimo Com.dll");
    struct Case {
        bool unregister;
        bool silent;
        int exitCode;
        QStringList args;
    };
    // Switch order is /u before /s, and the library always comes last; exit codes pass through
    // unchanged, including nonzero ones.
    const Case cases[] = {
        {false, true, 0, {"/s", dll}},
        {false, false, 5, {dll}},
        {true, true, 3, {"/u", "/s", dll}},
        {true, false, 0, {"/u", dll}},
    };
    for (const Case &c : cases) {
        TRegSvr32::SetRegistrarProgram(writeRegistrar(FTmp, c.exitCode));
        // A sentinel, so a call that never writes exitCode cannot pass by chance.
        quint32 exitCode = 4711;
        const bool started = c.unregister ? TRegSvr32::UnRegisterDLL(dll, c.silent, exitCode)
                                          : TRegSvr32::RegisterDLL(dll, c.silent, exitCode);
        EXPECT_TRUE(started);
        EXPECT_EQ(exitCode, quint32(c.exitCode));
        EXPECT_EQ(recordedArgs(FTmp), c.args);
    }
}

TEST_F(RegSvr32, TheSettingWinsOverTheEnvironmentWhichIsUsedWithoutIt)
{
    QTemporaryDir envDir;
    qputenv("VIMO_REGSVR", writeRegistrar(envDir, 0).toUtf8());
    quint32 exitCode = 1;
    ASSERT_TRUE(TRegSvr32::RegisterDLL(QStringLiteral("a.dll"), true, exitCode));
    EXPECT_EQ(recordedArgs(envDir), (QStringList{"/s", "a.dll"}));

    // The configured program now takes precedence over the environment variable, which is still
    // set.
    TRegSvr32::SetRegistrarProgram(writeRegistrar(FTmp, 7));
    ASSERT_TRUE(TRegSvr32::RegisterDLL(QStringLiteral("b.dll"), true, exitCode));
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(recordedArgs(FTmp), (QStringList{"/s", "b.dll"}));
}

TEST_F(RegSvr32, WithoutARegistrarTheRunnerOfWindowsProgramsStartsRegsvr32)
{
    // The runner gets regsvr32.exe and then the parameters, as "wine regsvr32.exe /s a.dll".
    const vimo::ScopedEnv runner("VIMO_WINDOWS_RUNNER", writeRegistrar(FTmp, 0).toUtf8());
    quint32 exitCode = 1;
    ASSERT_TRUE(TRegSvr32::RegisterDLL(QStringLiteral("a.dll"), true, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(recordedArgs(FTmp), (QStringList{"regsvr32.exe", "/s", "a.dll"}));
}

TEST_F(RegSvr32, WithoutAWorkingRegistrarNothingIsReportedAsRegistered)
{
    const QString missing = FTmp.filePath(QStringLiteral("no-such-regsvr32"));
    const QString crashing = FTmp.filePath(QStringLiteral("crashing"));
    QFile script(crashing);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nkill -9 $$\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // An empty program, a file that does not exist, and a script that kills itself with SIGKILL:
    // each must report failure and leave exitCode at its sentinel.
    for (const QString &program : {QString(), missing, crashing}) {
        TRegSvr32::SetRegistrarProgram(program);
        quint32 exitCode = 4711;
        EXPECT_FALSE(TRegSvr32::RegisterDLL(QStringLiteral("a.dll"), true, exitCode))
            << program.toStdString();
        EXPECT_EQ(exitCode, 4711u) << "no exit code invented";
    }
}
