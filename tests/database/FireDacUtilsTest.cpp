/*
 * Tests the connection-definition helpers: creating a named definition, copying parameter lists,
 * clearing login details, and running work on a server's master database with OS authentication.
 * Every test uses the process-wide definition manager, so the fixture removes the two names in
 * use, "F1_DEF" and "temp", before and after each test. The master-database tests pass in a fake
 * session through a factory callback, then check what it connected with and the order of its
 * journal.
 */
#include "database/FireDacUtils.h"
#include "tests/support/FakeMsSqlSession.h"

#include <gtest/gtest.h>

namespace {

using vimo::ConnectionDefManager;
using vimo::ConnectionParams;

class FireDacUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // SetUp calls this on a manager that may hold neither name, so removing an absent name must do
    // nothing.
    static void Forget()
    {
        for (const char *name : {"F1_DEF", "temp"})
            ConnectionDefManager::instance().remove(QString::fromLatin1(name));
    }
    static ConnectionDefManager &Manager() { return ConnectionDefManager::instance(); }
};

// The first lookup creates the definition with the default MSSQL driver. A lookup in another
// letter case returns the same object and ignores its driver argument, so the Server value set in
// between survives. A new driver takes effect only after removal.
TEST_F(FireDacUtilsTest, DefinitionIsMadeOnceWithItsFirstDriver)
{
    const auto made = TFireDacUtils::GetConnectionDef(QStringLiteral("F1_DEF"));
    EXPECT_EQ(made->params().toStrings(), QStringList{QStringLiteral("DriverID=MSSQL")});
    made->setValue(QStringLiteral("Server"), QStringLiteral("S"));
    const auto again = TFireDacUtils::GetConnectionDef(QStringLiteral("f1_def"), QStringLiteral("ODBC13MSSQLDRIVER"));
    EXPECT_EQ(again, made);
    EXPECT_EQ(again->value(QStringLiteral("DriverID")), QStringLiteral("MSSQL"));
    EXPECT_EQ(again->value(QStringLiteral("Server")), QStringLiteral("S"));

    Manager().remove(QStringLiteral("F1_DEF"));
    EXPECT_EQ(TFireDacUtils::GetConnectionDef(QStringLiteral("F1_DEF"), QStringLiteral("X"))->value(QStringLiteral("DriverID")),
              QStringLiteral("X"));
}

// Every "name" key is skipped, whatever its case, and the other keys are written in upper case. A
// destination key that matches ignoring case is overwritten where it stands, and new keys go at
// the end in source order. So "database=old" becomes "DATABASE=D" and stays first.
TEST_F(FireDacUtilsTest, CopyParamValuesSkipsNameAndUpperCasesTheRest)
{
    const ConnectionParams orig = ConnectionParams::fromStrings(
        {"name=VIMOQELDBSETTINGS", "Server=S", "DriverID=ODBC13MSSQLDRIVER", "Database=D", "NaMe=x"});
    ConnectionParams dest = ConnectionParams::fromStrings({"database=old", "User_Name=u"});
    TFireDacUtils::CopyParamValues(orig, dest);
    EXPECT_EQ(dest.toStrings(), QStringList({"DATABASE=D", "User_Name=u", "SERVER=S", "DRIVERID=ODBC13MSSQLDRIVER"}));
}

// Keys keep their source spelling here. An empty value deletes the key, and only the first '='
// splits key from value, so "Password=a=b" keeps "a=b".
TEST_F(FireDacUtilsTest, EmptyValueInTheSourceRemovesTheParameter)
{
    ConnectionParams dest = ConnectionParams::fromStrings({"Server=S", "User_Name=u", "Password=p"});
    TFireDacUtils::CopyParamValuesFromStrings({"User_Name=", "Password=a=b", "Extra=1"}, dest);
    EXPECT_EQ(dest.toStrings(), QStringList({"Server=S", "Password=a=b", "Extra=1"}));
}

// An unknown name first gets a definition with the default driver. An existing one loses User_Name
// and Password, gets OSAuthent=NO and keeps keys such as Server.
TEST_F(FireDacUtilsTest, RemoveLoginOnAnUnknownNameMakesTheDefinition)
{
    TFireDacUtils::RemoveConnectionLogin(QStringLiteral("F1_DEF"));
    EXPECT_EQ(Manager().get(QStringLiteral("F1_DEF"))->params().toStrings(),
              QStringList({"DriverID=MSSQL", "OSAuthent=NO"}));

    Manager().get(QStringLiteral("F1_DEF"))->setParams(
        ConnectionParams::fromStrings({"Server=S", "OSAuthent=YES", "User_Name=u", "Password=p"}));
    TFireDacUtils::RemoveConnectionLogin(QStringLiteral("F1_DEF"));
    EXPECT_EQ(Manager().get(QStringLiteral("F1_DEF"))->params().toStrings(), QStringList({"Server=S", "OSAuthent=NO"}));
}

// The callback receives the factory's still-closed session and opens it itself. Afterwards it is
// disconnected, "temp" is gone, and the single connect used driver, OSAuthent, Server and Database
// in that order.
TEST_F(FireDacUtilsTest, MasterWorkRunsWithTheSystemLoginAndLeavesNothingBehind)
{
    auto session = std::make_shared<vimo::FakeMsSqlSession>();
    session->expect(QStringLiteral("SELECT name FROM sys.databases")).returnsRows({"name"}, {{"master"}});
    vimo::DbConnection *seen = nullptr;
    TFireDacUtils::HandleServerMasterDatabaseWithOsAuthentication(
        QStringLiteral("LABSRV"), QStringLiteral("ODBC13MSSQLDRIVER"),
        [&](vimo::DbConnection &connection) {
            seen = &connection;
            EXPECT_FALSE(connection.isConnected());
            connection.open();
            connection.execute(QStringLiteral("SELECT name FROM sys.databases"));
        },
        [&] { return session; });
    EXPECT_EQ(seen, session.get());
    EXPECT_FALSE(session->isConnected());
    EXPECT_FALSE(Manager().exists(QStringLiteral("temp")));
    ASSERT_EQ(session->connects().size(), 1);
    EXPECT_EQ(session->connects().first().toStrings(),
              QStringList({"DriverID=ODBC13MSSQLDRIVER", "OSAuthent=YES", "Server=LABSRV", "Database=master"}));
    EXPECT_EQ(session->journal(), QStringList({"CONNECT", "SELECT name FROM sys.databases", "DISCONNECT"}));
}

// An existing "temp" is reused as the base, with its keys first and the master keys appended. The
// connect error propagates, and "temp" is still removed.
TEST_F(FireDacUtilsTest, MasterWorkFailingStillCleansUpAndReusesAnEarlierTemp)
{
    Manager().add(QStringLiteral("temp"), ConnectionParams::fromStrings({"DriverID=SQLite", "User_Name=u"}));
    auto session = std::make_shared<vimo::FakeMsSqlSession>();
    session->failNextConnect(vimo::FakeMsSqlSession::serverGoneError());
    EXPECT_THROW(TFireDacUtils::HandleServerMasterDatabaseWithOsAuthentication(
                     QStringLiteral("GONE"), QString(), [](vimo::DbConnection &c) { c.open(); }, [&] { return session; }),
                 vimo::OdbcError);
    EXPECT_EQ(session->connects().first().toStrings(),
              QStringList({"DriverID=SQLite", "User_Name=u", "OSAuthent=YES", "Server=GONE", "Database=master"}));
    EXPECT_FALSE(Manager().exists(QStringLiteral("temp")));

    // When the callback opens the connection and then throws, the exception still escapes and the
    // session is closed.
    auto open = std::make_shared<vimo::FakeMsSqlSession>();
    EXPECT_THROW(TFireDacUtils::HandleServerMasterDatabaseWithOsAuthentication(
                     QStringLiteral("S"), QString(),
                     [](vimo::DbConnection &c) {
                         c.open();
                         throw vimo::Exception(QStringLiteral("callback failed"));
                     },
                     [&] { return open; }),
                 vimo::Exception);
    EXPECT_FALSE(open->isConnected());
    EXPECT_FALSE(Manager().exists(QStringLiteral("temp")));
}

}  // namespace
