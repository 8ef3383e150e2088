/*
 * Checks TMsSqlDbSettingsDUX, which reads and writes the Database section of a settings file that
 * DuxSettingsFile sets up for each test. The tests cover built-in defaults for missing keys,
 * stored empty values kept as empty, parsing of OSAuthent, refusal of database names the setup
 * scripts cannot take, and writes that a second instance sees at once. Each test writes the file
 * first and then reads through the getters. The write test shows reads are not cached: a setter on
 * one instance changes what another returns straight away.
 */
#include "database/MsSqlDbSettingsDUX.h"
#include "platform/core/Exception.h"
#include "tests/support/DuxSettingsFile.h"

#include <gtest/gtest.h>

namespace {

class MsSqlDbSettingsDUXTest : public ::testing::Test {
protected:
    vimo::DuxSettingsFile FFile;
    // Constructed after FFile, which is declared first.
    TMsSqlDbSettingsDUX FSettings{QStringLiteral("Dux")};
};

TEST_F(MsSqlDbSettingsDUXTest, EmptyFileGivesTheBuiltInDefaults)
{
    FFile.write("");
    EXPECT_EQ(FSettings.GetServerName(), QString());
    EXPECT_EQ(FSettings.GetCommonDatabaseName(), QStringLiteral("VimoDUXLabs"));
    EXPECT_EQ(FSettings.GetFilesDatabaseName(), QStringLiteral("VimoDUXFiles"));
    EXPECT_EQ(FSettings.GetUserName(), QStringLiteral("VimoDuxUser"));
    EXPECT_EQ(FSettings.GetPassword(), QStringLiteral("A91C4E07-5B2D-4F68-8E13-7C0B9D2A4F51"));
    EXPECT_EQ(FSettings.GetAdminUserName(), QStringLiteral("VimoDuxAdmin"));
    EXPECT_EQ(FSettings.GetAdminPassword(), QStringLiteral("3A9C62E4-C7A1-6B19-9F2A-61D5A0C8B374"));
    EXPECT_EQ(FSettings.GetOsAuthent(), QString());
    EXPECT_EQ(FSettings.GetOsAuthentAdmin(), QString());
    EXPECT_FALSE(FSettings.IsOsAuthent());
    EXPECT_TRUE(FSettings.GetDbSettings().isEmpty());
    EXPECT_EQ(FSettings.GetDefaultLoginType(), TDefaultLoginType::Unknown);
}

TEST_F(MsSqlDbSettingsDUXTest, StoredOsAuthentIsYesInAnyCaseAndAroundBlanks)
{
    // OSAuthent counts as on only for "yes" in any case and with surrounding blanks; 1, NO, empty
    // and yess are all off.
    const struct {
        QByteArray stored;
        bool expected;
    } cases[] = {
        {"yes", true}, {"  Yes  ", true}, {"YES", true}, {"1", false}, {"NO", false}, {"", false}, {"yess", false},
    };
    for (const auto &c : cases) {
        // Rewrites the whole file for each case, so only that case's OSAuthent is present.
        FFile.write("[Database]\nOSAuthent=" + c.stored + "\n");
        EXPECT_EQ(FSettings.IsOsAuthent(), c.expected) << c.stored.constData();
    }
}

TEST_F(MsSqlDbSettingsDUXTest, EmptyStoredValueIsNotReplacedByTheDefault)
{
    FFile.write("[Database]\nUser_Name=\nPassword=\nCommonDatabase=\nAdminUser_Name=\n");
    EXPECT_EQ(FSettings.GetUserName(), QString());
    EXPECT_EQ(FSettings.GetPassword(), QString());
    EXPECT_EQ(FSettings.GetCommonDatabaseName(), QString());
    EXPECT_EQ(FSettings.GetAdminUserName(), QString());
    // AdminPassword is absent from the file, so only it keeps the built-in default, unlike the
    // four keys written empty.
    EXPECT_EQ(FSettings.GetAdminPassword(), QStringLiteral("3A9C62E4-C7A1-6B19-9F2A-61D5A0C8B374"));
}

TEST_F(MsSqlDbSettingsDUXTest, DatabaseNameTheScriptsCannotTakeIsRefusedAsRead)
{
    // Both names go as "&1" and "&2" into the maker's scripts; the files database's also into
    // "<name>_FILEGROUP", an NVARCHAR(128).
    const QString filesLongest = QStringLiteral("Dux å") + QString(113, QLatin1Char('x'));
    // "Dux å" is 5 characters, so filesLongest is 5 + 113 = 118 and commonLongest is 5 + 118 =
    // 123, exactly the two limits. One more x exceeds them and is refused.
    const QString commonLongest = QStringLiteral("Dux å") + QString(118, QLatin1Char('x'));
    const struct {
        QByteArray key;
        QString stored;
        QString fault;  // empty: taken
    } cases[] = {
        {"CommonDatabase", QStringLiteral("Dux]Test"), QStringLiteral("det innehåller tecknet ]")},
        {"CommonDatabase", QStringLiteral("Dux O'Hara"), QStringLiteral("det innehåller tecknet '")},
        {"FilesDatabase", QStringLiteral("Dux]Test"), QStringLiteral("det innehåller tecknet ]")},
        {"FilesDatabase", QStringLiteral("Dux\"Test"), QStringLiteral("det innehåller tecknet \"")},
        {"FilesDatabase", QStringLiteral("Dux\x7fTest"), QStringLiteral("det innehåller ett styrtecken")},
        {"FilesDatabase", filesLongest + QLatin1Char('x'), QStringLiteral("det är längre än 118 tecken")},
        {"CommonDatabase", commonLongest + QLatin1Char('x'), QStringLiteral("det är längre än 123 tecken")},
        {"FilesDatabase", filesLongest, QString()},
        {"CommonDatabase", commonLongest, QString()},
        {"CommonDatabase", QStringLiteral("Dux å"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Writes the value as UTF-8 so the å survives into the file.
        FFile.write("[Database]\n" + c.key + "=" + c.stored.toUtf8() + "\n");
        QString message;
        QString value;
        try {
            // Throws on a refused name; a taken one leaves message empty and must come back
            // unchanged.
            value = c.key == "CommonDatabase" ? FSettings.GetCommonDatabaseName() : FSettings.GetFilesDatabaseName();
        } catch (const vimo::Exception &e) {
            message = e.Message();
        }
        if (c.fault.isEmpty()) {
            EXPECT_EQ(message, QString());
            EXPECT_EQ(value, c.stored);
            continue;
        }
        // The refusal message names the stored value, the key and the specific fault.
        EXPECT_EQ(message, QStringLiteral("Databasnamnet \"%1\" i inställningen %2 (avsnittet Database i DuxSettings.ini) "
                                          "kan inte användas: %3.")
                               .arg(c.stored, QString::fromLatin1(c.key), c.fault));
    }
}

TEST_F(MsSqlDbSettingsDUXTest, UserAndAdminLoginsAreKeptApart)
{
    FFile.write("[Database]\nOSAuthent=NO\nUser_Name=lab\nPassword=pw1\n"
                "OSAuthentAdmin=Yes\nAdminUser_Name=boss\nAdminPassword=pw2\n");
    // User keys and admin keys are read separately. IsOsAuthent follows OSAuthent alone, so
    // OSAuthentAdmin=Yes leaves it false.
    EXPECT_EQ(FSettings.GetUserName(), QStringLiteral("lab"));
    EXPECT_EQ(FSettings.GetPassword(), QStringLiteral("pw1"));
    EXPECT_EQ(FSettings.GetOsAuthent(), QStringLiteral("NO"));
    EXPECT_EQ(FSettings.GetAdminUserName(), QStringLiteral("boss"));
    EXPECT_EQ(FSettings.GetAdminPassword(), QStringLiteral("pw2"));
    EXPECT_EQ(FSettings.GetOsAuthentAdmin(), QStringLiteral("Yes"));
    EXPECT_FALSE(FSettings.IsOsAuthent());
}

TEST_F(MsSqlDbSettingsDUXTest, WritesReachEveryReaderAndDatabaseNameIsNeverRead)
{
    FSettings.SetServerName(QStringLiteral("LABSRV\\SQLEXPRESS"));
    FSettings.SetOsAuthent(true);
    FSettings.SetDatabaseName(QStringLiteral("Lab1"));
    FSettings.SetCommonDatabaseName(QStringLiteral("Common"));
    FSettings.SetFilesDatabaseName(QStringLiteral("Files"));
    FSettings.SetDbSettingValue(QStringLiteral("AdminUser_Name"), QStringLiteral("boss"));

    TMsSqlDbSettingsDUX other(QStringLiteral("Dux"));
    EXPECT_EQ(other.GetServerName(), QStringLiteral("LABSRV\\SQLEXPRESS"));
    // SetOsAuthent(true) is stored as YES and false as NO, as GetOsAuthent returns them raw.
    EXPECT_EQ(other.GetOsAuthent(), QStringLiteral("YES"));
    EXPECT_TRUE(other.IsOsAuthent());
    EXPECT_EQ(other.GetCommonDatabaseName(), QStringLiteral("Common"));
    EXPECT_EQ(other.GetFilesDatabaseName(), QStringLiteral("Files"));
    EXPECT_EQ(other.GetAdminUserName(), QStringLiteral("boss"));
    // SetDatabaseName writes the Database key, yet GetDatabaseName still returns empty.
    EXPECT_EQ(other.GetDbSettingValue(QStringLiteral("Database")), QStringLiteral("Lab1"));
    EXPECT_EQ(other.GetDatabaseName(), QString());

    FSettings.SetOsAuthent(false);
    // other sees the change without being rebuilt.
    EXPECT_EQ(other.GetOsAuthent(), QStringLiteral("NO"));
}

TEST_F(MsSqlDbSettingsDUXTest, SectionHandsOverEveryLineUnknownKeysIncluded)
{
    FFile.write("[ProgramSettings]\nX=1\n[Database]\nServer=S1\nODBCAdvanced=MARS_Connection=Yes\nMyOwnKey=v\n");
    // Only the Database section, in file order, as whole key=value lines. A value may itself
    // contain '=', and unknown keys are kept.
    EXPECT_EQ(FSettings.GetDbSettings(),
              QStringList({QStringLiteral("Server=S1"), QStringLiteral("ODBCAdvanced=MARS_Connection=Yes"),
                           QStringLiteral("MyOwnKey=v")}));
    EXPECT_EQ(FSettings.GetDbSettingValue(QStringLiteral("Missing")), QString());
}

}  // namespace
