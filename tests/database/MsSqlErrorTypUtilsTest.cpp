/*
 * Checks how TErrorTypUtils sorts errors into TMsSqlErrorTyp, and the texts carried by the two
 * login exceptions. For ODBC errors both sort functions must give the same type.
 * ExceptionToMsSqlErrorTyp gives NoMsSql for any other exception, whatever its message says.
 * TConnectionInfo::Init is checked for what it resets in the one-line form and what it keeps.
 */
#include "database/MsSqlDmIfc.h"
#include "database/MsSqlErrorTypUtils.h"
#include "tests/support/FakeMsSqlSession.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using vimo::DbDiagRecords;
using vimo::FakeMsSqlSession;
using vimo::OdbcError;

TEST(MsSqlErrorTypUtilsTest, SortsDatabaseErrors)
{
    // A 42000 record means database not accessible only alongside a login failure: the third case
    // finds it after a 28000 and an unrelated record. A lone 42000 syntax error is OtherError.
    const struct {
        const char *name;
        OdbcError error;
        TMsSqlErrorTyp expected;
    } cases[] = {
        {"wrong password", FakeMsSqlSession::loginFailed(QStringLiteral("sa")), TMsSqlErrorTyp::LoginFailed},
        {"database refused to the login", FakeMsSqlSession::databaseInaccessible("Lab1", "sa"),
         TMsSqlErrorTyp::DatabaseNotAccessible},
        {"42000 in a later record",
         OdbcError(DbDiagRecords{{"28000", 18456, "Login failed"}, {"01000", 0, "note"}, {"42000", 4060, "Cannot open"}}),
         TMsSqlErrorTyp::DatabaseNotAccessible},
        {"42000 without a login failure", FakeMsSqlSession::sqlError(102, "Incorrect syntax near 'x'."),
         TMsSqlErrorTyp::OtherError},
        {"server gone", FakeMsSqlSession::serverGoneError(), TMsSqlErrorTyp::OtherError},
        {"other error", FakeMsSqlSession::sqlError(208, "Invalid object name 'Labs'.", "42S02"),
         TMsSqlErrorTyp::OtherError},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TErrorTypUtils::MsSqlExceptionToErrorTyp(c.error), c.expected) << c.name;
        EXPECT_EQ(TErrorTypUtils::ExceptionToMsSqlErrorTyp(c.error), c.expected) << c.name;
    }
}

TEST(MsSqlErrorTypUtilsTest, AnythingButADatabaseErrorIsNoMsSql)
{
    // Even a message that reads like a login failure, and a Vimo login exception, give NoMsSql,
    // since neither is an OdbcError.
    EXPECT_EQ(TErrorTypUtils::ExceptionToMsSqlErrorTyp(vimo::Exception(QStringLiteral("Login failed for user 'sa'. 18456"))),
              TMsSqlErrorTyp::NoMsSql);
    EXPECT_EQ(TErrorTypUtils::ExceptionToMsSqlErrorTyp(EVimoSqlUserPasswordInvalid(QStringLiteral("x"))),
              TMsSqlErrorTyp::NoMsSql);
    EXPECT_EQ(TErrorTypUtils::ExceptionToMsSqlErrorTyp(std::runtime_error("28000")), TMsSqlErrorTyp::NoMsSql);
}

TEST(MsSqlErrorTypUtilsTest, LoginErrorsSpeakSwedishAndKeepTheDriverText)
{
    const QString orig = QStringLiteral("[Microsoft][SQL Server]Login failed for user 'sa'.");
    const EVimoSqlDatabaseInaccessible inaccessible(orig);
    const EVimoSqlUserPasswordInvalid invalid(orig);
    const struct {
        const EVimoSqlException &error;
        QString message;
    } cases[] = {
        {inaccessible, QStringLiteral("Databasen är inte tillgänglig.")},
        {invalid, QStringLiteral("Angivet lösenord eller användarnamn felaktigt.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.Title(), QStringLiteral("Fel"));
        EXPECT_EQ(c.error.Instr(), QStringLiteral("Inloggning i databasen misslyckad!"));
        EXPECT_EQ(c.error.Message(), c.message);
        // Expl keeps the driver's own text unchanged next to the fixed message.
        EXPECT_EQ(c.error.Expl(), orig);
        EXPECT_TRUE(c.error.IsErr());
    }
}

TEST(ConnectionInfoTest, InitMarksEverythingButThePassword)
{
    TConnectionInfo info{QStringLiteral("S"), QStringLiteral("D"), QStringLiteral("sa"), QStringLiteral("pw")};
    EXPECT_EQ(info.FormatOneLine(), QStringLiteral("S - D - Inloggad: sa"));
    // Init shows server, database and user as "-" in the one-line form, but keeps Pwd as it was.
    info.Init();
    EXPECT_EQ(info.FormatOneLine(), QStringLiteral("- - - - Inloggad: -"));
    EXPECT_EQ(info.Pwd, QStringLiteral("pw"));
}

}  // namespace
