/*
 * Checks the value types beneath the connection. ConnectionParams is an ordered list of name=value
 * lines whose names ignore case, and ConnectionDefManager is the process-wide registry of named
 * definitions. OdbcError reads diagnostic records into a kind, a message and numbers. Tests that
 * add to the manager remove their entries again, because its instance is shared.
 */
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcError.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

TEST(OdbcConnectionParams, NamesIgnoreCaseAndKeepTheLastSpellingAndOrder)
{
    // The string with no = yields no entry, so the list starts with four lines.
    ConnectionParams p = ConnectionParams::fromStrings(
        {QStringLiteral("Server=srv"), QStringLiteral("Database=DuxCommon"), QStringLiteral("User_Name=admin"),
         QStringLiteral("ODBCAdvanced=A=1;B=2"), QStringLiteral("no equals sign")});
    EXPECT_EQ(p.value(QStringLiteral("SERVER")), QStringLiteral("srv"));
    EXPECT_EQ(p.value(QStringLiteral("odbcadvanced")), QStringLiteral("A=1;B=2"));  // split at the first "="
    // Setting an existing name replaces its value and its spelling in place; a new name is
    // appended at the end.
    p.setValue(QStringLiteral("SERVER"), QStringLiteral("other"));
    p.setValue(QStringLiteral("Password"), QStringLiteral("pw"));
    EXPECT_EQ(p.toStrings(), (QStringList{QStringLiteral("SERVER=other"), QStringLiteral("Database=DuxCommon"),
                                          QStringLiteral("User_Name=admin"), QStringLiteral("ODBCAdvanced=A=1;B=2"),
                                          QStringLiteral("Password=pw")}));
    p.setValue(QStringLiteral("user_name"), QString());  // an empty value removes the line
    EXPECT_FALSE(p.contains(QStringLiteral("User_Name")));
    // The five lines less User_Name leave 4.
    EXPECT_EQ(p.count(), 4);
}

TEST(OdbcConnectionParams, MergeLaysOverridesOverTheBase)
{
    const ConnectionParams base = ConnectionParams::fromStrings(
        {QStringLiteral("Server=a"), QStringLiteral("Database=x"), QStringLiteral("OSAuthent=YES")});
    // An override keeps the base's position but brings its own spelling and value; names the base
    // lacks are appended in override order.
    const ConnectionParams merged = base.mergedWith(
        ConnectionParams::fromStrings({QStringLiteral("database=master"), QStringLiteral("MARS=Yes")}));
    EXPECT_EQ(merged.toStrings(), (QStringList{QStringLiteral("Server=a"), QStringLiteral("database=master"),
                                               QStringLiteral("OSAuthent=YES"), QStringLiteral("MARS=Yes")}));
}

TEST(OdbcConnectionDefs, ManagerFindsDefinitionsByNameInAnyCase)
{
    ConnectionDefManager &manager = ConnectionDefManager::instance();
    // add returns the definition, and find, given the name in any case, returns the same pointer.
    const ConnectionDefPtr def = manager.add(QStringLiteral("VIMOQELDBSETTINGS"),
                                             ConnectionParams::fromStrings({QStringLiteral("DriverID=MSSQL")}));
    EXPECT_EQ(manager.find(QStringLiteral("vimoqeldbsettings")), def);
    // A change made through that pointer is seen through get, so callers share one object.
    def->setValue(QStringLiteral("Server"), QStringLiteral("srv"));
    EXPECT_EQ(manager.get(QStringLiteral("VimoQelDbSettings"))->value(QStringLiteral("SERVER")), QStringLiteral("srv"));

    // modify replaces the whole parameter list, dropping DriverID, while the name keeps the
    // spelling given to add.
    manager.modify(QStringLiteral("vimoqeldbsettings"), ConnectionParams::fromStrings({QStringLiteral("Server=new")}));
    EXPECT_EQ(def->params().toStrings(), QStringList{QStringLiteral("Server=new")});
    EXPECT_EQ(def->name(), QStringLiteral("VIMOQELDBSETTINGS"));

    const QString labDef = QStringLiteral("3_Norr_User");
    // A definition may be added with a name only.
    manager.add(labDef);
    EXPECT_TRUE(manager.names().contains(labDef));
    // remove reports whether something was removed: true the first time, false after.
    EXPECT_TRUE(manager.remove(QStringLiteral("3_NORR_USER")));
    EXPECT_FALSE(manager.remove(labDef));
    EXPECT_FALSE(manager.exists(labDef));
    // get and modify throw for a name that is not registered.
    EXPECT_THROW(manager.get(labDef), Exception);
    EXPECT_THROW(manager.modify(labDef, {}), Exception);
    manager.remove(QStringLiteral("VIMOQELDBSETTINGS"));
}

TEST(OdbcError, KindIsReadFromEveryRecord)
{
    struct Case {
        const char *what;
        DbDiagRecords records;
        DbErrorKind kind;
    };
    // The telling record is not always first, which shows every record is read: 4060 followed by
    // 18456 still gives UserPasswordInvalid. An empty record list gives Other.
    const QVector<Case> cases = {
        {"login failed", {{"28000", 18456, "Login failed"}}, DbErrorKind::UserPasswordInvalid},
        {"database refused, then login failed",
         {{"42000", 4060, "Cannot open database"}, {"28000", 18456, "Login failed"}}, DbErrorKind::UserPasswordInvalid},
        {"28000 alone", {{"28000", 0, "x"}}, DbErrorKind::UserPasswordInvalid},
        {"password expired", {{"42000", 18487, "expired"}}, DbErrorKind::UserPasswordExpired},
        {"link failure", {{"08S01", 10054, "Communication link failure"}}, DbErrorKind::ServerGone},
        {"FreeTDS unreachable", {{"08S01", 20009, "Unable to connect"}, {"08001", 0, "x"}}, DbErrorKind::ServerGone},
        {"named pipe gone", {{"HY000", 233, "No process"}}, DbErrorKind::ServerGone},
        {"query time-out", {{"HYT00", 0, "Query timeout expired"}}, DbErrorKind::CommandAborted},
        {"unknown table", {{"42S02", 208, "Invalid object name"}}, DbErrorKind::ObjectNotExists},
        {"duplicate key", {{"23000", 2627, "Violation of PRIMARY KEY"}}, DbErrorKind::UniqueKeyViolated},
        {"foreign key", {{"23000", 547, "conflicted with the FOREIGN KEY"}}, DbErrorKind::ForeignKeyViolated},
        {"plain syntax error", {{"42000", 102, "Incorrect syntax"}}, DbErrorKind::Other},
        {"no records", {}, DbErrorKind::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OdbcError(c.records).kind(), c.kind);
    }
}

TEST(OdbcError, MessageAndNumbersComeFromTheFirstRealError)
{
    // The first record is a warning of class 01, so Message, nativeError and sqlState come from
    // the second record. hasNativeError and hasSqlState search all three records, the warning
    // included.
    const OdbcError e(DbDiagRecords{{"01000", 0, "printed text"},
                                    {"42000", 5070, "Database state cannot be changed"},
                                    {"42000", 5069, "ALTER DATABASE statement failed."}});
    EXPECT_EQ(e.Message(), QStringLiteral("Database state cannot be changed"));
    EXPECT_EQ(e.nativeError(), 5070);
    EXPECT_EQ(e.sqlState(), QStringLiteral("42000"));
    EXPECT_TRUE(e.hasNativeError(5069));
    EXPECT_TRUE(e.hasSqlState(QStringLiteral("01000")));
    EXPECT_EQ(e.records().size(), 3);
    // With only a warning present there is no real error, and the warning's message is used.
    const OdbcError onlyWarning(DbDiagRecords{{"01000", 0, "only a warning"}});
    EXPECT_EQ(onlyWarning.Message(), QStringLiteral("only a warning"));
}

}  // namespace
