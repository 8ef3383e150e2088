/*
 * Tests that the terminal-server decision comes from an integer value named Forced under a
 * registry kept inside a temporary VIMO_ROOT. They also check that the decision stays cached until
 * ReloadTerminalServerSettings, and that it chooses which hive GetHKLocalMachineID returns. The
 * fixture points VIMO_ROOT at a fresh temporary directory before each test and reloads the
 * settings afterwards. Separate tests cover the .NET folder lookup from registry keys and the
 * mapping of raw platform numbers to enumerations.
 */
#include "foundation/VimoOsInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using vimo::Registry;
using vimo::RegistryHive;

namespace {

class TerminalServerTest : public ::testing::Test {
protected:
    // FRoot is constructed before SetUp runs, so its path already exists, and every registry and
    // file access in the test lands inside it.
    void SetUp() override { qputenv("VIMO_ROOT", FRoot.path().toUtf8()); }
    void TearDown() override
    {
        qunsetenv("VIMO_ROOT");
        // Reloading after the variable is unset stops a decision cached from this test's registry
        // from carrying into the next test, since the decision only changes on reload.
        TTSUtils::ReloadTerminalServerSettings();
    }
    Registry OpenKey()
    {
        Registry reg(RegistryHive::LocalMachine);
        // The registry under a fresh VIMO_ROOT starts empty, as the "no key" check shows; passing
        // true lets openKey create the key so values can be written.
        EXPECT_TRUE(reg.openKey("\\SOFTWARE\\Kestrova\\TerminalServer", true));
        return reg;
    }
    QTemporaryDir FRoot;
};

TEST_F(TerminalServerTest, OverrideFromTheRegistry)
{
    EXPECT_EQ(TTSUtils::RegistryPreventTS(), TRegistryReadUse::ProgramDecides);  // no key
    Registry reg = OpenKey();
    EXPECT_EQ(TTSUtils::RegistryPreventTS(), TRegistryReadUse::ProgramDecides);  // no value

    // Only 1 and 2 force a mode; 0 and the out-of-range values 3 and -1 all fall back to
    // ProgramDecides.
    struct Case { int forced; TRegistryReadUse expected; };
    const Case cases[] = {
        {0, TRegistryReadUse::ProgramDecides}, {1, TRegistryReadUse::AlltidTS},
        {2, TRegistryReadUse::AldrigTS},       {3, TRegistryReadUse::ProgramDecides},
        {-1, TRegistryReadUse::ProgramDecides},
    };
    for (const Case &c : cases) {
        reg.writeInteger("Forced", c.forced);
        EXPECT_EQ(TTSUtils::RegistryPreventTS(), c.expected) << c.forced;
    }
    // A string "1" is ignored because only an integer value is accepted.
    reg.writeString("Forced", "1");  // not an integer value
    EXPECT_EQ(TTSUtils::RegistryPreventTS(), TRegistryReadUse::ProgramDecides);
}

TEST_F(TerminalServerTest, ForcedModeDecidesTheHive)
{
    // Writing Forced alone changes nothing already decided; the reload re-reads it.
    TTSUtils::WriteRegistryPreventsTS(TRegistryReadUse::AlltidTS);
    TTSUtils::ReloadTerminalServerSettings();
    EXPECT_TRUE(TTSUtils::IsTerminalServer());
    // With terminal-server mode forced on, the machine hive is replaced by the current-user hive.
    EXPECT_EQ(TTSUtils::GetHKLocalMachineID(), RegistryHive::CurrentUser);

    TTSUtils::WriteRegistryPreventsTS(TRegistryReadUse::AldrigTS);
    EXPECT_TRUE(TTSUtils::IsTerminalServer());  // decided until reloaded
    TTSUtils::ReloadTerminalServerSettings();
    EXPECT_FALSE(TTSUtils::IsTerminalServer());
    EXPECT_EQ(TTSUtils::GetHKLocalMachineID(), RegistryHive::LocalMachine);
}

TEST_F(TerminalServerTest, DecisionTable)
{
    // Under ProgramDecides the result follows the suite bits: 0x0010 alone gives true, 0x0110
    // gives false and 0x0000 gives false. The forced modes override the bits either way.
    struct Case { TRegistryReadUse use; quint16 suite; bool expected; };
    const Case cases[] = {
        {TRegistryReadUse::ProgramDecides, 0x0010, true},
        {TRegistryReadUse::ProgramDecides, 0x0110, false},  // single-user remote desktop
        {TRegistryReadUse::ProgramDecides, 0x0000, false},
        {TRegistryReadUse::AlltidTS, 0x0000, true},
        {TRegistryReadUse::AldrigTS, 0x0010, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TTSUtils::DecideTerminalServer(c.use, c.suite), c.expected) << c.suite;
}

TEST_F(TerminalServerTest, DamagedRegistryMeansProgramDecides)
{
    OpenKey();
    // Overwrites the hive file directly so that reading must cope with content that does not
    // parse.
    QFile file(Registry::hiveFileName(RegistryHive::LocalMachine));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    EXPECT_EQ(TTSUtils::RegistryPreventTS(), TRegistryReadUse::ProgramDecides);

    // Well-formed, but the value's data is no number: the start-up must still go on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each key object holds a name, its values and its subkeys. Forced claims REG_DWORD, but its
    // data is the string "1", so reading falls back to ProgramDecides.
    file.write(R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[],"keys":[)"
               R"({"name":"Kestrova","values":[],"keys":[{"name":"TerminalServer","keys":[],)"
               R"("values":[{"name":"Forced","type":"REG_DWORD","data":"1"}]}]}]}]})");
    file.close();
    EXPECT_EQ(TTSUtils::RegistryPreventTS(), TRegistryReadUse::ProgramDecides);
    EXPECT_NO_THROW(TTSUtils::ReloadTerminalServerSettings());
}

TEST_F(TerminalServerTest, DotNetFolderFromTheRegistry)
{
    // Before any .NETFramework key exists, the lookup throws EWinDotNetVersionNotFound.
    EXPECT_THROW(TVimoWinInfo::GetWindowsDotNetSystemDirectory(4), EWinDotNetVersionNotFound);
    Registry reg(RegistryHive::LocalMachine);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Microsoft\\.NETFramework", true));
    reg.writeString("InstallRoot", "/opt/dotnet");
    // With v2 and v4 subkeys, asking for 4 joins v4.0.30319 to InstallRoot with a trailing slash,
    // while asking for 3 finds no matching key and throws.
    reg.createKey("v2.0.50727");
    reg.createKey("v4.0.30319");
    EXPECT_EQ(TVimoWinInfo::GetWindowsDotNetSystemDirectory(4), "/opt/dotnet/v4.0.30319/");
    try {
        TVimoWinInfo::GetWindowsDotNetSystemDirectory(3);
        ADD_FAILURE();
    } catch (const EWinDotNetVersionNotFound &e) {
        EXPECT_EQ(e.Message(), ".NET 3 is not installed on this machine");
    }
    // Called without a version, the lookup throws something caught as vimo::Exception.
    EXPECT_THROW(TVimoWinInfo::GetWindowsDotNetSystemDirectory(), vimo::Exception);
}

TEST(VimoWinInfoTest, RawNumbersMapToTheEnumerations)
{
    // Numbers with no mapping give the unknown member: 4 for the platform, 0 for the product and 5
    // for the processor.
    EXPECT_EQ(TVimoWinInfo::PlatformTypeOf(2), TVimoWinInfoPlatformType::wiplWinNT);
    EXPECT_EQ(TVimoWinInfo::PlatformTypeOf(4), TVimoWinInfoPlatformType::wiplUnknown);
    EXPECT_EQ(TVimoWinInfo::ProductTypeOf(1), TVimoWinInfoProductType::wiprWorkstation);
    EXPECT_EQ(TVimoWinInfo::ProductTypeOf(3), TVimoWinInfoProductType::wiprServer);
    EXPECT_EQ(TVimoWinInfo::ProductTypeOf(0), TVimoWinInfoProductType::wiprUnkown);
    EXPECT_EQ(TVimoWinInfo::ProcArchTypeOf(9), TVimoWinInfoProcArchType::wipaAmd64);
    EXPECT_EQ(TVimoWinInfo::ProcArchTypeOf(6), TVimoWinInfoProcArchType::wipaItanium64);
    EXPECT_EQ(TVimoWinInfo::ProcArchTypeOf(5), TVimoWinInfoProcArchType::wipaUnknown);
    // Exactly one of the two bitness checks holds on the machine running the test.
    EXPECT_NE(TVimoWinInfo::IsWin32Bit(), TVimoWinInfo::IsWin64Bit());
}

}  // namespace
