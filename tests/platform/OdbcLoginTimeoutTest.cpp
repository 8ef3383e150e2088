#include "platform/odbc/OdbcConnection.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace vimo;

namespace {

// SQL Server through FreeTDS against loopback ports that never speak TDS.
class OdbcLoginTimeoutTest : public ::testing::Test {
protected:
    void SetUp() override { OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS")); }
    void TearDown() override { OdbcDriverProfile::setSqlServerDriver(QString()); }

    void configure(OdbcConnection &c, quint16 port)
    {
        c.params() = ConnectionParams::fromStrings({
            QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=127.0.0.1,%1").arg(port),
            QStringLiteral("Database=master"), QStringLiteral("User_Name=sa"), QStringLiteral("Password=x"),
            QStringLiteral("OSAuthent=No"), QStringLiteral("Encrypt=Yes"), QStringLiteral("LoginTimeout=2"),
            QStringLiteral("ODBCAdvanced=TrustServerCertificate=Yes;MARS_Connection=Yes")});
    }
};

TEST_F(OdbcLoginTimeoutTest, ServerThatAcceptsAndNeverAnswersEndsInALoginTimeout)
{
    // The kernel completes the handshake for a listening socket even though nothing accepts:
    // the driver's connect succeeds and its login waits for an answer that never comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    OdbcConnection connection;
    configure(connection, silent.serverPort());
    try {
        connection.open();
        FAIL() << "a silent server accepted the login";
    } catch (const OdbcError &e) {
        EXPECT_FALSE(e.records().isEmpty());
        // FreeTDS: HYT00 "Timeout expired", then 08001 "Unable to connect to data source".
        EXPECT_TRUE(e.hasSqlState(QStringLiteral("HYT00"))) << e.Message().toStdString();
        EXPECT_EQ(e.kind(), DbErrorKind::ServerGone) << e.Message().toStdString();
    }
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(OdbcLoginTimeoutTest, ClosedPortIsAServerGone)
{
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that was free a moment ago and is closed now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    OdbcConnection connection;
    configure(connection, port);
    try {
        connection.open();
        FAIL() << "connected to a closed port";
    } catch (const OdbcError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ServerGone) << e.Message().toStdString();
    }
}

}  // namespace
