/*
 * Checks that a login the server refuses comes back as an OdbcError whose kind, SQL states and
 * native error numbers match what the server sent. The fixture makes FreeTDS the SQL Server driver
 * for each test and holds a FakeTdsServer. Each case tells the server how to refuse logins.
 * refusedOpen then opens a fresh connection with fixed parameters and returns the error it threw.
 * The test reads the error's diagnostic records.
 */
#include "platform/odbc/OdbcConnection.h"
#include "tests/support/FakeTdsServer.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

// A login that SQL Server refuses, through the real FreeTDS driver against a fake server that
// speaks TDS on loopback.
class OdbcLoginRefusalTest : public ::testing::Test {
protected:
    // The driver is set through a static call, so TearDown sets it back to an empty name after
    // every test.
    void SetUp() override { OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS")); }
    void TearDown() override { OdbcDriverProfile::setSqlServerDriver(QString()); }

    OdbcError refusedOpen()
    {
        OdbcConnection connection;
        connection.params() = ConnectionParams::fromStrings(
            {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=") + FServer.serverParam(),
             QStringLiteral("Database=DuxCommon"), QStringLiteral("User_Name=boss"),
             QStringLiteral("Password=wrong"), QStringLiteral("OSAuthent=No"), QStringLiteral("Encrypt=No"),
             QStringLiteral("LoginTimeout=5")});
        // When open throws, the connection must also report itself as not connected. When open
        // returns, the test fails and a blank error with no records is returned, so the caller's
        // checks fail as well.
        try {
            connection.open();
        } catch (const OdbcError &e) {
            EXPECT_FALSE(connection.isConnected());
            return e;
        }
        ADD_FAILURE() << "the fake server let the login in";
        return OdbcError(QString(), 0, QString());
    }

    FakeTdsServer FServer;
};

TEST_F(OdbcLoginRefusalTest, RefusedLoginAndRefusedDatabaseReadAsSqlServerMeantThem)
{
    const struct {
        QVector<FakeTdsServer::ServerError> answer;
        int native;
        bool refusedDatabase;
    } cases[] = {
        {FakeTdsServer::loginFailed(QStringLiteral("boss")), 18456, false},
        {FakeTdsServer::databaseInaccessible(QStringLiteral("DuxCommon"), QStringLiteral("boss")), 4060, true},
    };
    for (const auto &c : cases) {
        FServer.refuseLogins(c.answer);
        const OdbcError e = refusedOpen();
        // Each record becomes "[state native message] ". This one string is the trace for failures
        // and is also searched for each message the server sent.
        const QString records = [&] {
            QString text;
            for (const DbDiagRecord &r : e.records())
                text += QStringLiteral("[%1 %2 %3] ").arg(r.sqlState).arg(r.nativeError).arg(r.message);
            return text;
        }();
        SCOPED_TRACE(records.toStdString());
        EXPECT_TRUE(e.hasNativeError(c.native));
        EXPECT_EQ(e.kind(), DbErrorKind::UserPasswordInvalid);
        EXPECT_TRUE(e.hasSqlState(QStringLiteral("28000")));
        // State 42000 is expected only for the refused database (4060), never for a plain failed
        // login (18456).
        EXPECT_EQ(e.hasSqlState(QStringLiteral("42000")), c.refusedDatabase);
        for (const FakeTdsServer::ServerError &sent : c.answer)
            EXPECT_TRUE(records.contains(sent.message)) << sent.number;
    }
    // Each of the two cases logs in once as boss, so the server records exactly two user names.
    EXPECT_EQ(FServer.loginUserNames(), QStringList({QStringLiteral("boss"), QStringLiteral("boss")}));
}

}  // namespace
