/*
 * Checks TMsSqlUtilsEx against a fake data module whose main session, plus one separate fake
 * session handed out for every temporary connection, answer scripted statements. Each test scripts
 * the SQL a method should send, with its bound parameters and result rows, then calls the method
 * and compares the returned text, list or recorded connection parameters. The fixture registers
 * the VIMOQELDBSETTINGS connection definition before each test, removes it afterwards and then
 * verifies both fake sessions. The connected-computers query is also split into tokens so its
 * table-variable columns can be checked by name and type against what the server supplies.
 */
#include "database/MsSqlUtils.h"

#include "platform/odbc/ConnectionDefs.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/FakeMsSqlSession.h"
#include "tests/support/TsqlTokens.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vimo;

namespace {

// Expected connected-computers query: sp_who2's rows are copied into a table variable, then
// distinct host and login are selected for the program name bound as :programname.
const QString SWhoSql = QStringLiteral(
    "DECLARE @Table TABLE(   SPID INT,   Status VARCHAR(MAX),   LOGIN VARCHAR(MAX),   HostName VARCHAR(MAX),   "
    "BlkBy VARCHAR(MAX),   DBName VARCHAR(MAX),   Command VARCHAR(MAX),   CPUTime INT,   DiskIO BIGINT,   "
    "LastBatch VARCHAR(MAX),   ProgramName VARCHAR(MAX),   SPID_1 INT,   REQUESTID INT) INSERT INTO @Table "
    "EXEC sp_who2 SELECT DISTINCT HostName, LOGIN FROM    @Table WHERE UPPER(ProgramName) = UPPER(:programname)");
// Rows without a network address are filtered on the server, so an empty result means no TCP
// endpoint.
const QString STcpSql = QStringLiteral(
    "SELECT DISTINCT local_net_address, local_tcp_port, net_transport FROM sys.dm_exec_connections WHERE "
    "local_net_address IS NOT NULL");
// database_id > 4 leaves out the four system databases, which hold ids 1 to 4.
const QString SUserDbSql = QStringLiteral("SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]");
// Answers 1 or 0 in a single row; the database name is bound as :name, never pasted into the text.
const QString SExistsSql =
    QStringLiteral("select iif(exists(select name from sys.sysdatabases where name = :name), 1, 0)");
const QString SCountSql = QStringLiteral("SELECT COUNT(*) FROM sys.tables WHERE type = 'U'");
const QString SCatalogSql = QStringLiteral("SELECT name AS CATALOG_NAME FROM sys.databases ORDER BY name");

// Settings whose section and database name a test chooses.
class ScriptedSettings : public FakeDbSettings {
public:
    // Returned as the section's lines by GetDbSettings.
    QStringList lines;
    // Returned by GetDatabaseName; the database-check tests expect it as the bound :name value.
    QString databaseName;
    QStringList GetDbSettings() override { return lines; }
    QString GetDatabaseName() override { return databaseName; }
};

class MsSqlUtilsTest : public ::testing::Test {
protected:
    // The definition's Server SRV1 is what the temporary connection in DatabaseHasTables is
    // expected to reach, and its OSAuthent=NO is what that connection is expected to override.
    void SetUp() override
    {
        ConnectionDefManager::instance().add(
            QStringLiteral("VIMOQELDBSETTINGS"),
            ConnectionParams::fromStrings({QStringLiteral("DriverID=ODBC13MSSQLDRIVER"), QStringLiteral("Server=SRV1"),
                                           QStringLiteral("Database=VimoDUXLabs"), QStringLiteral("OSAuthent=NO"),
                                           QStringLiteral("User_Name=VimoQelAdmin"), QStringLiteral("Password=pwd")}));
    }
    void TearDown() override
    {
        // Removed before verifying, so a failing verify still leaves no definition behind for the
        // next test.
        ConnectionDefManager::instance().remove(QStringLiteral("VIMOQELDBSETTINGS"));
        dm->session().verify();
        temp->verify();
    }

    FakeMsSqlSession &session() { return dm->session(); }

    // Its session() is the main connection; expectations scripted on it are separate from those on
    // temp.
    std::shared_ptr<FakeMsSqlExDm> dm = std::make_shared<FakeMsSqlExDm>();
    std::shared_ptr<ScriptedSettings> settings = std::make_shared<ScriptedSettings>();
    // Every short-lived connection the utilities make is this one session.
    std::shared_ptr<FakeMsSqlSession> temp = std::make_shared<FakeMsSqlSession>();
    // The third argument is the factory for temporary connections; the constructor test shows it
    // can be left out.
    TMsSqlUtilsEx utils{dm, settings, [this] { return DbConnectionPtr(temp); }};
};

// With both arguments nil, ADataIfc is reported, so the data interface is checked before the
// settings.
TEST_F(MsSqlUtilsTest, ConstructorNamesTheMissingArgument)
{
    struct Case {
        IMsSqlExDmInterfacePtr dataIfc;
        IMsSqlDbSettingsExPtr reg;
        const char *expected;
    };
    const Case cases[] = {
        {nullptr, settings, "Specified argument cannot be nil: ADataIfc"},
        {dm, nullptr, "Specified argument cannot be nil: AReg"},
        {nullptr, nullptr, "Specified argument cannot be nil: ADataIfc"},
    };
    for (const Case &c : cases) {
        try {
            TMsSqlUtilsEx made(c.dataIfc, c.reg);
            // Reached only when construction did not throw.
            ADD_FAILURE() << "made without " << c.expected;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.expected));
        }
    }
}

// Each row becomes "Dator: host, Användare: login"; rows are joined by a carriage return with none
// after the last, and no rows give an empty string.
TEST_F(MsSqlUtilsTest, ConnectedComputersOneLinePerRowJoinedByCarriageReturn)
{
    struct Case {
        QVector<QVariantList> rows;
        QString expected;
    };
    const Case cases[] = {
        {{}, QString()},
        {{{QStringLiteral("PC1"), QStringLiteral("anna")}}, QStringLiteral("Dator: PC1, Användare: anna")},
        {{{QStringLiteral("PC1"), QStringLiteral("anna")}, {QStringLiteral("PC2"), QStringLiteral("VimoQelUser")}},
         QStringLiteral("Dator: PC1, Användare: anna\rDator: PC2, Användare: VimoQelUser")},
    };
    for (const Case &c : cases) {
        // Scripted again for every case because every case makes its own call.
        session().expect(SWhoSql)
            .withParams({{QStringLiteral("programname"), QStringLiteral("VIMO Dentorvik")}})
            .returnsRows({QStringLiteral("hostname"), QStringLiteral("login")}, c.rows);
        EXPECT_EQ(utils.GetConnectedComputersInfoForProgram(QStringLiteral("VIMO Dentorvik")), c.expected);
    }
}

// The connected-computers query as the utilities send it, and the columns (name, type) of the
// table variable it declares for sp_who2's rows.
class ConnectedComputersQuery {
public:
    // Walks the tokens once: up to the TABLE keyword, through the declared columns, up to sp_who2,
    // then collects the rest.
    explicit ConnectedComputersQuery(const QString &ASql) : FTokens(tsqlCodeTokens(ASql))
    {
        int i = 0;
        while (i < FTokens.size() && FTokens.at(i).value.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) != 0)
            ++i;
        // Starting two tokens on skips TABLE and the opening parenthesis; i + 1 < size keeps the
        // type token in range.
        for (i += 2; i + 1 < FTokens.size() && FTokens.at(i).value != QLatin1String(")"); ++i) {
            // The type is upper-cased so width checks ignore how it was written.
            columns << qMakePair(FTokens.at(i).value, FTokens.at(i + 1).value.toUpper());
            // Moves to the comma or closing parenthesis ending this column; for "Status VARCHAR (
            // MAX ) ," it steps Status, VARCHAR, then jumps from "(" over MAX and ")" straight to
            // the comma.
            while (i < FTokens.size() && FTokens.at(i).value != QLatin1String(",") && FTokens.at(i).value != QLatin1String(")")) {
                if (FTokens.at(i).value == QLatin1String("("))
                    i += 3;  // VARCHAR(MAX)
                else
                    ++i;
            }
            // Stops at the closing parenthesis of the declaration so the loop's ++i cannot run
            // past it.
            if (i >= FTokens.size() || FTokens.at(i).value == QLatin1String(")"))
                break;
        }
        // If sp_who2 is absent, i ends at the end and queried stays empty.
        for (; i < FTokens.size(); ++i)
            if (FTokens.at(i).value.compare(QLatin1String("sp_who2"), Qt::CaseInsensitive) == 0)
                break;
        for (++i; i < FTokens.size(); ++i) {
            // A word right after ":" is a parameter name such as programname and is not a column
            // reference.
            const bool parameter = FTokens.at(i - 1).value == QLatin1String(":");
            if (!parameter && (FTokens.at(i).kind == TsqlToken::Word || FTokens.at(i).kind == TsqlToken::BracketName))
                queried << FTokens.at(i).value;
        }
    }

    QVector<QPair<QString, QString>> columns;
    QStringList queried;  // words and names after "EXEC sp_who2", parameters left out

private:
    QVector<TsqlToken> FTokens;
};

// Any statement mentioning sp_who2 returns no rows; the query as sent is the last statement the
// main session received.
QString connectedComputersSql(TMsSqlUtilsEx &AUtils, FakeMsSqlSession &ASession)
{
    ASession.allowMatching(QRegularExpression(QStringLiteral("sp_who2")))
        .returnsRows({QStringLiteral("HostName"), QStringLiteral("LOGIN")}, {});
    AUtils.GetConnectedComputersInfoForProgram(QStringLiteral("VIMO Dentorvik"));
    return ASession.statements().last();
}

TEST_F(MsSqlUtilsTest, ConnectedComputersQueryNamesItsColumnsAsDeclared)
{
    // A table variable's columns compare in the collation of the database it lives in: on a
    // case-sensitive server "hostname" is not the declared "HostName".
    const ConnectedComputersQuery query(connectedComputersSql(utils, session()));
    // The declaration lists 13 columns; a different count means the parser or the declaration
    // changed.
    ASSERT_EQ(query.columns.size(), 13);
    QStringList used;
    for (const QString &word : query.queried)
        for (const auto &column : query.columns)
            if (word.compare(column.first, Qt::CaseInsensitive) == 0) {
                used << column.first;
                EXPECT_EQ(word.toStdString(), column.first.toStdString());
            }
    // Order follows the statement: HostName and LOGIN in the select list, ProgramName in the WHERE
    // clause.
    EXPECT_EQ(used.join(QLatin1Char(' ')).toStdString(), "HostName LOGIN ProgramName");
}

TEST_F(MsSqlUtilsTest, ConnectedComputersTableTakesTheServersCountersWhole)
{
    // sp_who2 gives its numbers as text, converted back on insert: a column narrower than the
    // server's own counter fails the whole query (Msg 248) once a session's counter outgrows
    // it. The types are those of sys.sysprocesses, where sp_who2 reads them.
    const QMap<QString, QString> serverTypes{{"SPID", "SMALLINT"},   {"CPUTime", "INT"},   {"DiskIO", "BIGINT"},
                                             {"SPID_1", "SMALLINT"}, {"REQUESTID", "INT"}};
    // Ordered narrowest to widest so list position compares widths: SPID declared INT (2) passes
    // against SMALLINT (1); a type missing from the list gives -1 and fails.
    const QStringList widths{"TINYINT", "SMALLINT", "INT", "BIGINT"};
    const ConnectedComputersQuery query(connectedComputersSql(utils, session()));
    QStringList seen;
    for (const auto &column : query.columns) {
        if (!serverTypes.contains(column.first))
            continue;
        seen << column.first;
        EXPECT_GE(widths.indexOf(column.second), widths.indexOf(serverTypes.value(column.first)))
            << column.first.toStdString() << " " << column.second.toStdString();
    }
    // Makes sure every one of the five counters is declared, since missing ones would just be
    // skipped above.
    EXPECT_EQ(seen.size(), serverTypes.size());
}

TEST_F(MsSqlUtilsTest, TcpInformationIsAddressAndPortOrADash)
{
    session().expect(STcpSql).returnsRows(
        {QStringLiteral("local_net_address"), QStringLiteral("local_tcp_port"), QStringLiteral("net_transport")},
        {{QStringLiteral("10.0.0.5"), qlonglong(1433), QStringLiteral("TCP")},
         {QStringLiteral("192.168.1.2"), qlonglong(1433), QStringLiteral("TCP")}});
    // Only the first row is used, as address and integer port joined by a colon; the transport
    // column is not part of the answer.
    EXPECT_EQ(utils.GetServerTCPConnectionInformation(), QStringLiteral("10.0.0.5:1433"));

    // Reached through shared memory only: no row carries a network address.
    session().expect(STcpSql).returnsRows(
        {QStringLiteral("local_net_address"), QStringLiteral("local_tcp_port"), QStringLiteral("net_transport")}, {});
    EXPECT_EQ(utils.GetServerTCPConnectionInformation(), QStringLiteral("-"));
}

TEST_F(MsSqlUtilsTest, UserDatabasesLeaveOutCommonAndFilesDatabaseInAnyCaseAndAppend)
{
    session().expect(SUserDbSql).returnsRows(
        {QStringLiteral("name")}, {{QStringLiteral("Lab1")}, {QStringLiteral("vimoduxlabs")},
                                   {QStringLiteral("VIMODUXFILES")}, {QStringLiteral("Lab2")}});
    QStringList list{QStringLiteral("Befintlig")};
    utils.FillUserDatabaseList(list);
    // Names are dropped ignoring case; the list's existing entry stays first and the query's order
    // is kept.
    EXPECT_EQ(list, (QStringList{QStringLiteral("Befintlig"), QStringLiteral("Lab1"), QStringLiteral("Lab2")}));
}

TEST_F(MsSqlUtilsTest, CanOpenDatabaseTriesTheGivenServerAndLeavesTheConnectionClosed)
{
    // An empty database name gives false without any connect.
    EXPECT_FALSE(utils.CanOpenDatabase(QStringLiteral("SRV2"), QString()));
    EXPECT_FALSE(session().isConnected());
    EXPECT_TRUE(session().connects().isEmpty());

    // One connect, to the given server and database, and closed again before returning.
    EXPECT_TRUE(utils.CanOpenDatabase(QStringLiteral("SRV2"), QStringLiteral("VimoDUXLabs")));
    EXPECT_FALSE(session().isConnected());
    ASSERT_EQ(session().connects().size(), 1);
    EXPECT_EQ(session().connects().first().value(QStringLiteral("Server")), QStringLiteral("SRV2"));
    EXPECT_EQ(session().connects().first().value(QStringLiteral("Database")), QStringLiteral("VimoDUXLabs"));

    session().failNextConnect(FakeMsSqlSession::databaseInaccessible(QStringLiteral("Saknas"), QStringLiteral("sa")));
    // A failed connect surfaces as OdbcError rather than false, and the session is still left
    // closed.
    EXPECT_THROW(utils.CanOpenDatabase(QStringLiteral("SRV2"), QStringLiteral("Saknas")), OdbcError);
    EXPECT_FALSE(session().isConnected());
}

TEST_F(MsSqlUtilsTest, TriedServerDoesNotOutlastTheConnectionTest)
{
    // The main connection follows its definition, as the database module binds it.
    session().setConnectionDefName(QStringLiteral("VIMOQELDBSETTINGS"));
    EXPECT_TRUE(utils.CanOpenDatabase(QStringLiteral("SRV2"), QStringLiteral("VimoDUXLabs")));
    session().failNextConnect(FakeMsSqlSession::databaseInaccessible(QStringLiteral("Saknas"), QStringLiteral("sa")));
    EXPECT_THROW(utils.CanOpenDatabase(QStringLiteral("SRV2"), QStringLiteral("Saknas")), OdbcError);

    // The user then picks another server: the next connect goes where the definition says.
    ConnectionDefManager::instance().get(QStringLiteral("VIMOQELDBSETTINGS"))->setValue(QStringLiteral("Server"),
                                                                                        QStringLiteral("SRV3"));
    // Opening after the trial connects to SRV3, so the trial's SRV2 was not left on the session.
    session().open();
    EXPECT_EQ(session().connects().last().value(QStringLiteral("Server")), QStringLiteral("SRV3"));
    EXPECT_EQ(session().connects().last().value(QStringLiteral("Database")), QStringLiteral("VimoDUXLabs"));
    session().close();
}

TEST_F(MsSqlUtilsTest, DatabaseCheckRunsOnMasterWithTheWindowsLoginAndANameAsValue)
{
    // A name that would end the text literal and the statement if it were pasted in.
    settings->databaseName = QStringLiteral("Lab']; DROP DATABASE x; --");
    // The whole name, quote and semicolons included, must arrive as the :name value.
    temp->expect(SExistsSql)
        .withParams({{QStringLiteral("name"), settings->databaseName}})
        .returnsRows({QString()}, {{qlonglong(1)}});
    // A count of 3 on the main connection, above zero, makes DatabaseHasTables answer true.
    session().expect(SCountSql).returnsRows({QString()}, {{qlonglong(3)}});
    EXPECT_TRUE(utils.DatabaseHasTables());

    ASSERT_EQ(temp->connects().size(), 1);
    const ConnectionParams used = temp->connects().first();
    EXPECT_EQ(used.value(QStringLiteral("Server")), QStringLiteral("SRV1"));
    // The temporary connection uses master on the definition's server, with OS authentication
    // although the definition says OSAuthent=NO.
    EXPECT_EQ(used.value(QStringLiteral("Database")), QStringLiteral("master"));
    EXPECT_EQ(used.value(QStringLiteral("OSAuthent")), QStringLiteral("YES"));
    EXPECT_FALSE(temp->isConnected());
    // The temporary definition is removed once the check ends.
    EXPECT_FALSE(ConnectionDefManager::instance().exists(QStringLiteral("tempconn")));
}

TEST_F(MsSqlUtilsTest, DatabaseCheckCleansUpAndAnswersFalseWhenMissingOrFailing)
{
    temp->expect(SExistsSql).returnsRows({QString()}, {{qlonglong(0)}});
    // An existence answer of 0 stops before the table count, so the main session sees no
    // statement.
    EXPECT_FALSE(utils.DatabaseHasTables());  // no count query on the main connection
    EXPECT_TRUE(session().statements().isEmpty());

    temp->expect(SExistsSql).fails(FakeMsSqlSession::sqlError(229, QStringLiteral("permission denied")));
    // A failing check raises OdbcError; the temporary connection is still closed and its
    // definition removed.
    EXPECT_THROW(utils.DatabaseHasTables(), OdbcError);
    EXPECT_FALSE(temp->isConnected());
    EXPECT_FALSE(ConnectionDefManager::instance().exists(QStringLiteral("tempconn")));
}

TEST_F(MsSqlUtilsTest, DatabaseListComesFromMasterOfTheGivenServer)
{
    temp->expect(SCatalogSql).returnsRows({QStringLiteral("CATALOG_NAME")},
                                          {{QStringLiteral("master")}, {QStringLiteral("VimoDUXLabs")}});
    QStringList list{QStringLiteral("gammal")};
    utils.FillDatabaseList(QStringLiteral("SRV3\\DUX"), list);
    // The list is replaced, not appended to: the old entry is gone, unlike FillUserDatabaseList.
    EXPECT_EQ(list, (QStringList{QStringLiteral("master"), QStringLiteral("VimoDUXLabs")}));
    ASSERT_EQ(temp->connects().size(), 1);
    // A server name with an instance part is passed through unchanged.
    EXPECT_EQ(temp->connects().first().value(QStringLiteral("Server")), QStringLiteral("SRV3\\DUX"));
    EXPECT_EQ(temp->connects().first().value(QStringLiteral("OSAuthent")), QStringLiteral("YES"));
    EXPECT_FALSE(ConnectionDefManager::instance().exists(QStringLiteral("temp")));
}

TEST_F(MsSqlUtilsTest, InfoStringsMaskOnlyANonEmptyPassword)
{
    struct Case {
        QStringList lines;
        QStringList expected;
    };
    // Only a key named Password, in any case, is masked; everything after the first "=" becomes
    // five x's whatever its length, so "password=x=y" gives "password=xxxxx", while an empty value
    // and AdminPassword stay as they are.
    const Case cases[] = {
        {{QStringLiteral("Server=SRV1"), QStringLiteral("Password=hemligt"), QStringLiteral("AdminPassword=admin")},
         {QStringLiteral("Server=SRV1"), QStringLiteral("Password=xxxxx"), QStringLiteral("AdminPassword=admin")}},
        {{QStringLiteral("password=x=y")}, {QStringLiteral("password=xxxxx")}},
        {{QStringLiteral("Password="), QStringLiteral("User_Name=anna")},
         {QStringLiteral("Password="), QStringLiteral("User_Name=anna")}},
    };
    for (const Case &c : cases) {
        settings->lines = c.lines;
        EXPECT_EQ(utils.GetInfoStringsFromSettings(), c.expected);
    }
}

TEST_F(MsSqlUtilsTest, StoringTheCommonSettingsWritesOnlyTheServer)
{
    utils.StoreCommonSettings(QStringLiteral("SRV9"));
    EXPECT_EQ(settings->values.value(QStringLiteral("Server")), QStringLiteral("SRV9"));
    // StoreCommonSettings leaves Database unwritten; StoreSettings writes both.
    EXPECT_FALSE(settings->values.contains(QStringLiteral("Database")));
    utils.StoreSettings(QStringLiteral("SRV8"), QStringLiteral("Db8"));
    EXPECT_EQ(settings->values.value(QStringLiteral("Server")), QStringLiteral("SRV8"));
    EXPECT_EQ(settings->values.value(QStringLiteral("Database")), QStringLiteral("Db8"));
}

}  // namespace
