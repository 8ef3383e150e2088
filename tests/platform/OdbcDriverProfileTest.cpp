/*
 * Checks OdbcDriverProfile, which turns a ConnectionParams definition into one ODBC driver's
 * connection string and settings, for SQL Server drivers, FreeTDS and SQLite3. A profile is made
 * from a driver name, or by forParams from DriverID. The SQL Server driver name comes from a
 * setter, then the VIMO_ODBC_DRIVER environment variable, then the registered drivers. Further
 * tests cover the login timeout, the statements run after connecting and the rewriting of
 * diagnostic records.
 */
#include "platform/odbc/OdbcDriverProfile.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

// A definition with a port after the server name, a password holding ; and }, and extra keywords
// in ODBCAdvanced, so every rule of the string building is reached.
ConnectionParams mainDefinition()
{
    return ConnectionParams::fromStrings(
        {QStringLiteral("DriverID=ODBC13MSSQLDRIVER"), QStringLiteral("Server=LABSRV,1433"),
         QStringLiteral("Database=DuxCommon"), QStringLiteral("OSAuthent=NO"), QStringLiteral("User_Name=admin"),
         QStringLiteral("Password=p;w}d"), QStringLiteral("Encrypt=Yes"), QStringLiteral("MARS=Yes"),
         QStringLiteral("MetaCurSchema=dbo"),
         QStringLiteral("ODBCAdvanced=MARS_Connection=Yes;TrustServerCertificate=Yes")});
}

TEST(OdbcDriverProfile, ParametersBecomeTheKeywordsOfEachDriver)
{
    // A value holding ; or } is wrapped in braces with each } doubled, following ODBC
    // connection-string syntax; MetaCurSchema is not passed to the driver.
    EXPECT_EQ(OdbcDriverProfile(QStringLiteral("ODBC Driver 18 for SQL Server")).connectionString(mainDefinition()),
              QStringLiteral("Driver=ODBC Driver 18 for SQL Server;Server=LABSRV,1433;Database=DuxCommon;UID=admin;"
                             "PWD={p;w}}d};Encrypt=Yes;MARS_Connection=Yes;TrustServerCertificate=Yes;"));
    // For FreeTDS the port is split off into Port, Encrypt=Yes becomes Encryption=require and
    // TDS_Version is added, while TrustServerCertificate from ODBCAdvanced is left out.
    EXPECT_EQ(OdbcDriverProfile(QStringLiteral("FreeTDS")).connectionString(mainDefinition()),
              QStringLiteral("Driver=FreeTDS;Server=LABSRV;Port=1433;Database=DuxCommon;UID=admin;PWD={p;w}}d};"
                             "Encryption=require;MARS_Connection=Yes;TDS_Version=7.4;"));
}

TEST(OdbcDriverProfile, OperatingSystemLoginSendsNoUserOrPassword)
{
    ConnectionParams p = mainDefinition();
    // A lower-case yes counts, and a named instance after a backslash stays as written.
    p.setValue(QStringLiteral("OSAuthent"), QStringLiteral("yes"));
    p.setValue(QStringLiteral("Server"), QStringLiteral("LABSRV\\SQLEXPRESS"));
    const QString text = OdbcDriverProfile(QStringLiteral("ODBC Driver 17 for SQL Server")).connectionString(p);
    EXPECT_TRUE(text.contains(QLatin1String("Server=LABSRV\\SQLEXPRESS;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Trusted_Connection=Yes;")));
    // User_Name and Password are left out even though the definition sets them.
    EXPECT_FALSE(text.contains(QLatin1String("UID=")));
    EXPECT_FALSE(text.contains(QLatin1String("PWD=")));
}

TEST(OdbcDriverProfile, SqliteDefinitionUsesTheSqlite3DriverOnTheDatabaseFile)
{
    const ConnectionParams p = ConnectionParams::fromStrings(
        {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=/tmp/a b.db"), QStringLiteral("User_Name=x")});
    // forParams maps DriverID=SQLite to the Sqlite kind. The path with a space goes in without
    // braces, and User_Name is dropped.
    const OdbcDriverProfile profile = OdbcDriverProfile::forParams(p);
    EXPECT_EQ(profile.kind(), OdbcDriverProfile::Kind::Sqlite);
    EXPECT_EQ(profile.connectionString(p), QStringLiteral("Driver=SQLite3;Database=/tmp/a b.db;"));
}

TEST(OdbcDriverProfile, LoginTimeoutIsNeverZero)
{
    const OdbcDriverProfile profile(QStringLiteral("FreeTDS"));
    struct Case {
        const char *value;
        int seconds;
    };
    // Empty, zero, negative and non-numeric values all fall back to 15 seconds; only a positive
    // number is used.
    for (const Case &c : {Case{"", 15}, Case{"0", 15}, Case{"-3", 15}, Case{"abc", 15}, Case{"4", 4}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(profile.loginTimeout(ConnectionParams::fromStrings({QStringLiteral("LoginTimeout=") + c.value})), c.seconds);
    }
}

TEST(OdbcDriverProfile, FreeTdsRaisesTheTextSizeAfterConnecting)
{
    // 2147483647 is the largest signed 32-bit value, the highest text size the statement can set.
    EXPECT_EQ(OdbcDriverProfile(QStringLiteral("FreeTDS")).afterConnectStatements(),
              QStringList{QStringLiteral("SET TEXTSIZE 2147483647")});
    EXPECT_TRUE(OdbcDriverProfile(QStringLiteral("ODBC Driver 18 for SQL Server")).afterConnectStatements().isEmpty());
}

TEST(OdbcDriverProfile, SqlServerDriverComesFromSetterThenEnvironmentThenRegistry)
{
    // The variable is saved and restored so the environment is left as found, except that an empty
    // value stays unset.
    const QByteArray saved = qgetenv("VIMO_ODBC_DRIVER");
    qputenv("VIMO_ODBC_DRIVER", "ODBC Driver 17 for SQL Server");
    EXPECT_EQ(OdbcDriverProfile::sqlServerDriver(), QStringLiteral("ODBC Driver 17 for SQL Server"));
    // The setter wins over the environment, which still names driver 17, so forParams gives
    // FreeTds.
    OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
    EXPECT_EQ(OdbcDriverProfile::forParams(mainDefinition()).kind(), OdbcDriverProfile::Kind::FreeTds);
    // An empty name clears the setter.
    OdbcDriverProfile::setSqlServerDriver(QString());
    qunsetenv("VIMO_ODBC_DRIVER");
    // On these machines only FreeTDS is registered among the SQL Server drivers.
    const QString automatic = OdbcDriverProfile::sqlServerDriver();
    // Any of these names passes, whichever of them is found.
    EXPECT_TRUE(automatic == QLatin1String("FreeTDS") || automatic.startsWith(QLatin1String("ODBC Driver 1")));
    if (!saved.isEmpty())
        qputenv("VIMO_ODBC_DRIVER", saved);
}

}  // namespace

// 18456 moves from 42000 to 28000 and 4060 from 08004 to 42000, while other records and their
// order stay as they are. For the SQLite3 and PostgreSQL names the records come back untouched.
TEST(OdbcDriverProfile, LoginErrorsCarryMicrosoftsSqlStateWhateverTheDriverSaid)
{
    // FreeTDS files a refused login under 42000, which the login rules read as "database not
    // accessible"; the numbers are SQL Server's, so only SQL Server drivers are corrected.
    const DbDiagRecords asFreeTdsSaysIt = {{QStringLiteral("42000"), 18456, QStringLiteral("Login failed")},
                                           {QStringLiteral("08004"), 4060, QStringLiteral("Cannot open database")},
                                           {QStringLiteral("42000"), 102, QStringLiteral("Incorrect syntax")},
                                           {QStringLiteral("08001"), 0, QStringLiteral("Unable to connect")}};
    const DbDiagRecords asSqlServerMeantIt = {{QStringLiteral("28000"), 18456, QStringLiteral("Login failed")},
                                              {QStringLiteral("42000"), 4060, QStringLiteral("Cannot open database")},
                                              {QStringLiteral("42000"), 102, QStringLiteral("Incorrect syntax")},
                                              {QStringLiteral("08001"), 0, QStringLiteral("Unable to connect")}};
    const struct {
        const char *driver;
        DbDiagRecords expected;
    } cases[] = {
        {"FreeTDS", asSqlServerMeantIt},
        {"ODBC Driver 18 for SQL Server", asSqlServerMeantIt},
        {"SQLite3", asFreeTdsSaysIt},
        {"PostgreSQL Unicode", asFreeTdsSaysIt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OdbcDriverProfile(QLatin1String(c.driver)).normalizedRecords(asFreeTdsSaysIt), c.expected)
            << c.driver;
}
