// What the server receives of a script that takes arguments, through the real FreeTDS driver:
// exactly the batch the script built, or nothing at all when an argument would be read otherwise
// on the way. FreeTDS rewrites ODBC escapes and counts "?" markers in what it reads as code, and
// ends a block comment at the first "*/" where SQL Server nests them.

#include "platform/odbc/OdbcConnection.h"
#include "platform/sqlscript/SqlScript.h"
#include "platform/sqlscript/SqlScriptArguments.h"
#include "tests/support/FakeTdsServer.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

class SqlScriptDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FreeTDS reads the server and protocol version from these too: the test names its own.
        for (const char *name : {"TDSVER", "TDSHOST", "TDSPORT", "TDSQUERY"})
            qunsetenv(name);
        OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
        FServer.acceptLogins();
        FConnection.params() = ConnectionParams::fromStrings(
            {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=") + FServer.serverParam(),
             QStringLiteral("Database=master"), QStringLiteral("User_Name=boss"), QStringLiteral("Password=secret"),
             QStringLiteral("OSAuthent=No"), QStringLiteral("Encrypt=No"), QStringLiteral("LoginTimeout=30")});
        FConnection.open();
        FScript.setConnection(&FConnection);
        FScript.setSpoolHandler([this](const QString &text) { FSpooled.append(text); });
    }
    void TearDown() override { OdbcDriverProfile::setSqlServerDriver(QString()); }

    FakeTdsServer FServer;
    OdbcConnection FConnection;
    SqlScript FScript;
    QStringList FSpooled;
};

}  // namespace

// Each place a script can put "&1", with names that change nothing, that hold the driver's own
// characters, or that hold SQL Server's quoting characters. A name is refused with nothing sent,
// or every batch arrives as the script built it, character for character.
TEST_F(SqlScriptDriverTest, TheServerReceivesExactlyTheBuiltBatchOrNothing)
{
    const QString plain = QStringLiteral("Dux");
    const QString escape = QStringLiteral("x*{}/ DROP TABLE dbo.t --");
    const QString marker = QStringLiteral("x?y");
    const QString quotes = QStringLiteral("Dux]Test O'Hara\"");
    const QString dashes = QStringLiteral("Dux -- x");
    const QString function = QStringLiteral("Dux {fn x} å");
    const QString lineEnd = QStringLiteral("Dux\nDROP TABLE dbo.t");
    const QString wide = QStringLiteral("Dux \U0001F600 a\u0301");
    // Characters that do not reach the server, whatever their place: the text ends at a NUL, and
    // the driver cannot convert half of a surrogate pair.
    const QStringList unsent{QStringLiteral("x") + QChar(0) + QStringLiteral("y"), QChar(0xD83D) + QStringLiteral("x")};
    const QStringList names = QStringList{plain, escape, marker, quotes, dashes, function, lineEnd, wide} + unsent;
    const QStringList readAsCode{escape, marker, quotes, dashes, function};

    const struct {
        const char *what;
        QString batch;
        QStringList refused;
    } places[] = {
        {"nested block comment, before the inner close", "/* for &1 /* note */ done */ PRINT 1", {}},
        {"nested block comment, after the inner close", "/* for x /* note */ done for &1 */ PRINT 1", readAsCode},
        {"nested block comment, both", "/* for &1 /* note */ done for &1 */", readAsCode},
        {"brackets", "USE [&1]; SELECT 1 AS [a ]] &1]", {}},
        {"literals", "PRINT N'for &1'; PRINT 'it''s &1'", {}},
        {"double quotes", "SELECT 1 AS \"&1\"", {}},
        {"unclosed literal", "PRINT 'for &1", {}},
        {"unclosed brackets", "USE [&1", {}},
        {"line comment", "-- for &1\r\nPRINT 1", {lineEnd}},
        // The driver takes the escape's keyword and what follows it as its own to rewrite.
        {"inside an escape of the script's own", "{call &1}", names},
    };
    const QString start = QStringLiteral("PRINT N'start'");
    for (const auto &place : places) {
        for (const QString &name : names) {
            SCOPED_TRACE(QStringLiteral("%1 with \"%2\"").arg(QLatin1String(place.what), name).toStdString());
            FSpooled.clear();
            const qsizetype before = FServer.batches().size();
            FScript.setArguments({name});
            bool refused = false;
            try {
                FScript.execute({start, QStringLiteral("GO"), place.batch});
            } catch (const SqlArgumentError &e) {
                refused = true;
                EXPECT_EQ(e.number(), 1);
            } catch (const Exception &e) {
                ADD_FAILURE() << "the server refused the batch: " << e.Message().toStdString();
                continue;
            }
            const QStringList received = FServer.batches().mid(before);
            EXPECT_EQ(refused, place.refused.contains(name) || unsent.contains(name));
            if (refused) {
                EXPECT_EQ(received.size(), 0);
                EXPECT_EQ(FSpooled.size(), 0);
                continue;
            }
            ASSERT_EQ(FSpooled.size(), 2);
            ASSERT_EQ(received.size(), 2);
            for (qsizetype i = 0; i < received.size(); ++i)
                EXPECT_EQ(received.at(i).toStdString(), FSpooled.at(i).toStdString());
        }
    }
}
