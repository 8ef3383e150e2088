// Database names on their way into SQL: the creation scripts, the files-database check and the
// maker's scripts, run with names that are legal on SQL Server but awkward in SQL text. What
// reaches the server is read with a T-SQL tokenizer: each name must stand whole inside one
// quoted identifier or one national literal, also inside the SQL that a script builds on the
// server; a name that the maker's scripts could not take safely must be refused before any text
// that holds it is sent.

#include "database/DatabaseNameRule.h"
#include "platform/odbc/SqlText.h"
#include "foundation/VimoBaseExceptions.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/StubLabController.h"
#include "tests/support/TsqlServerStrings.h"
#include "tests/support/TsqlTokens.h"
#include "update/DbuHandling.h"
#include "update/MsSqlScriptRunnerDM.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <optional>

namespace {

using vimo::TsqlToken;

// Every name in these tests holds this mark; wherever it shows outside a whole quoted name or
// literal, the name has broken out of its quoting.
const QString Mark = QStringLiteral("Dux");

const QString Bracket = QStringLiteral("Dux]Test");
const QString Apostrophe = QStringLiteral("Dux O'Hara");
const QString Unicode = QStringLiteral("Dux å");
// Half of a surrogate pair: no text the driver can carry (FreeTDS ends the statement there).
const QString LoneSurrogate = QStringLiteral("Dux") + QChar(0xD800) + QStringLiteral("Syd");

// Names that the name rule takes but that change the code around them where a maker's script
// puts them bare or in a block comment (the reserved word, without the mark, is there for the
// bare place); and names that stand wherever a script puts them.
const QStringList Awkward{QStringLiteral("Dux*/ DROP DATABASE Syd /*"), QStringLiteral("Dux /*"), QStringLiteral("Dux;x"),
                          QStringLiteral("Dux O Hara"), QStringLiteral("Dux--x"), QStringLiteral("Dux[x"),
                          QStringLiteral("  Dux  "), QStringLiteral("@Dux"), QStringLiteral("Dux*"), QStringLiteral("Select")};
const QStringList Regular{QStringLiteral("Dux"), QStringLiteral("Duxå_2"), QStringLiteral("Dux#1$@")};

// Whether `sql` holds the names only as whole quoted identifiers or whole national literals
// whose value is one of `allowed`. Comments may mention a name; nothing else may.
::testing::AssertionResult holdsNamesOnlyQuoted(const QString &sql, const QSet<QString> &allowed)
{
    for (const TsqlToken &token : vimo::tsqlTokens(sql)) {
        if (token.kind == TsqlToken::Comment && token.closed)
            continue;
        if (!token.closed)
            return ::testing::AssertionFailure() << "unclosed " << token.text.toStdString() << " in:\n" << sql.toStdString();
        if (!token.value.contains(Mark))
            continue;
        const bool quotedName = token.kind == TsqlToken::BracketName || token.kind == TsqlToken::QuotedName;
        const bool literal = token.kind == TsqlToken::String;
        if (!(quotedName || literal) || !allowed.contains(token.value))
            return ::testing::AssertionFailure() << "name broken at " << token.text.toStdString() << " in:\n"
                                                 << sql.toStdString();
        if (literal && !token.national)
            return ::testing::AssertionFailure() << "literal without N: " << token.text.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The folder of a data file as a default SQL Server instance has it.
const QString DataFolder = QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL16.MSSQLSERVER\\MSSQL\\DATA\\");

// The maker's scripts stand for scripts that take names through "&1" and "&2" in brackets and
// in literals.
class MakerScripts : public IScriptHandling {
public:
    TDbuSteps GetDbuClientDatasetData() override { return {}; }
    QString GetScriptOfType(int AType) override { return script(AType); }
    QString GetScriptFileName(const QString &, int) override { return QString(); }
    QString GetUnencryptedScriptOfType(int AType) override { return script(AType); }

private:
    static QString script(int AType)
    {
        const QString second = AType == IScriptHandling::ScriptCreateUsers
                                   ? QStringLiteral("\r\nGO\r\nSELECT DB_ID(N'&2')") : QString();
        return QStringLiteral("-- skript %1\r\nUSE [&1];\r\nGO\r\nIF DB_ID(N'&1') IS NULL PRINT N'&1 saknas'%2")
            .arg(AType)
            .arg(second);
    }
};

// The upgrade engine with the real script runner over a scripted server that answers every
// statement, knowing only which database the session uses.
struct Rig {
    explicit Rig(std::shared_ptr<IScriptHandling> AScripts = std::make_shared<MakerScripts>())
        : scripts(std::move(AScripts))
    {
        session().open();
        session().allow(QStringLiteral("SELECT DB_NAME() AS CurrentDbName"))
            .does([](vimo::FakeMsSqlSession &s, const vimo::DbParams &) {
                vimo::DbResult result;
                result.resultSets.append(vimo::DbResultSet{{QStringLiteral("CurrentDbName")}, {{s.database()}}});
                return result;
            });
        session().allow(QStringLiteral("select * from dbu")).returnsRows({QStringLiteral("nr")}, {});
        // One false bit for everything else: what the files check asks for, and nothing that a
        // script reads.
        session().allowMatching(QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption))
            .returnsRows({QString()}, {{false}});
    }

    vimo::FakeMsSqlSession &session() { return dm->session(); }

    // Statements sent so far that hold the mark outside comments.
    QStringList sentWithName()
    {
        QStringList found;
        for (const QString &sql : session().statements())
            for (const TsqlToken &token : vimo::tsqlTokens(sql))
                if (token.kind != TsqlToken::Comment && token.value.contains(Mark)) {
                    found << sql;
                    break;
                }
        return found;
    }

    std::shared_ptr<vimo::FakeMsSqlExDm> dm = std::make_shared<vimo::FakeMsSqlExDm>();
    std::shared_ptr<vimo::FakeDbSettings> settings = std::make_shared<vimo::FakeDbSettings>();
    std::shared_ptr<TMsSqlScriptRunnerDM> runner = std::make_shared<TMsSqlScriptRunnerDM>(dm, QString());
    std::shared_ptr<vimo::StubLabController> labs = std::make_shared<vimo::StubLabController>();
    std::shared_ptr<IScriptHandling> scripts;
    TDbuHandler handler{dm, settings, runner, scripts, labs};
};

// Runs the operation and answers the message it was refused with; empty when it ran.
QString refusal(const std::function<void()> &AOperation)
{
    try {
        AOperation();
    } catch (const vimo::Exception &e) {
        return e.Message();
    }
    return QString();
}

class ScriptNameQuotingTest : public ::testing::Test {
protected:
    Rig rig;
    vimo::FakeMsSqlSession &session() { return rig.session(); }
};

}  // namespace

TEST_F(ScriptNameQuotingTest, CreationScriptsQuoteTheNameWhereverItGoes)
{
    const QString longest = Mark + QString(MaxFilesDatabaseNameLength - Mark.size(), QLatin1Char('x'));
    // The tool's own scripts put the name only in brackets, literals and line comments: they
    // take every name, also those that a maker's script could not take bare or in a block comment.
    for (const QString &name : QStringList{Bracket, Apostrophe, Unicode, longest} + Awkward) {
        QStringList filesBatches;
        for (const char *script : {"CREATECOMMONDB", "CREATEFILESDB"}) {
            SCOPED_TRACE(QStringLiteral("%1 with %2").arg(QLatin1String(script), name).toStdString());
            const qsizetype before = session().statements().size();
            rig.runner->ClearLoggings();
            rig.runner->ExecuteOneScript(QLatin1String(script), QStringList{name});
            EXPECT_EQ(rig.runner->GetScriptErrorString(), QString());
            const QStringList sent = session().statements().mid(before);
            EXPECT_GE(sent.size(), 7);
            for (const QString &batch : sent)
                EXPECT_TRUE(holdsNamesOnlyQuoted(batch, {name}));
            if (qstrcmp(script, "CREATEFILESDB") == 0)
                filesBatches = sent;
        }
        // The files database's file group and FILESTREAM file are added by SQL that the script
        // builds on the server: follow it to the text that sp_executesql runs.
        vimo::TsqlServerStrings server;
        const QString path = DataFolder + name + QStringLiteral("_stream");
        server.bind(QStringLiteral("@DbFileStreamPath"), path);
        for (const QString &batch : filesBatches)
            if (batch.contains(QStringLiteral("sp_executesql")))
                server.run(batch);
        EXPECT_EQ(server.failures, QStringList()) << name.toStdString();
        ASSERT_EQ(server.executed.size(), 2) << name.toStdString();
        const QSet<QString> parts{name, name + QStringLiteral("_FILEGROUP"), name + QStringLiteral("_stream"), path};
        for (const QString &dynamic : server.executed) {
            EXPECT_TRUE(holdsNamesOnlyQuoted(dynamic, parts));
            EXPECT_TRUE(dynamic.startsWith(QStringLiteral("ALTER DATABASE ") + vimo::quoteName(name))) << dynamic.toStdString();
        }
        EXPECT_TRUE(server.executed.at(0).contains(vimo::quoteName(name + QStringLiteral("_FILEGROUP"))));
        EXPECT_TRUE(server.executed.at(1).contains(vimo::quoteString(path))) << server.executed.at(1).toStdString();
    }
}

TEST_F(ScriptNameQuotingTest, FilesCheckQuotesTheNameForTheLiteralAndForTheBatchInsideIt)
{
    for (const QString &name : {Bracket, Apostrophe, Unicode}) {
        SCOPED_TRACE(name.toStdString());
        rig.settings->SetFilesDatabaseName(name);
        const qsizetype before = session().statements().size();
        rig.handler.HasFilesInFilesDb();
        const QStringList sent = session().statements().mid(before);
        ASSERT_EQ(sent.size(), 1);
        // The literal that sp_executesql runs is SQL itself: its name is quoted there again.
        QStringList inner;
        const QVector<TsqlToken> tokens = vimo::tsqlCodeTokens(sent.first());
        for (int i = 0; i + 1 < tokens.size(); ++i)
            if (tokens.at(i).value.compare(QLatin1String("sp_executesql"), Qt::CaseInsensitive) == 0)
                inner << tokens.at(i + 1).value;
        ASSERT_EQ(inner.size(), 1);
        EXPECT_TRUE(inner.first().startsWith(QStringLiteral("USE ") + vimo::quoteName(name) + QLatin1Char(';')))
            << inner.first().toStdString();
        EXPECT_TRUE(holdsNamesOnlyQuoted(inner.first(), {name}));
        EXPECT_TRUE(holdsNamesOnlyQuoted(sent.first(), {name, inner.first()}));
    }
}

TEST_F(ScriptNameQuotingTest, NameUnfitForTheMakersScriptsIsRefusedBeforeAnythingHoldingItIsSent)
{
    struct Operation {
        const char *what;
        std::function<void(Rig &, const QString &)> use;  // puts the name where the operation reads it
        std::function<void(Rig &)> run;
    };
    const Operation operations[] = {
        {"common database created", [](Rig &r, const QString &n) { r.settings->SetCommonDatabaseName(n); },
         [](Rig &r) { r.handler.RunCreateCommonDbScript(); }},
        {"files database created", [](Rig &r, const QString &n) { r.settings->SetFilesDatabaseName(n); },
         [](Rig &r) { r.handler.RunCreateFilesDbScript(); }},
        {"users of the common database", [](Rig &r, const QString &n) { r.settings->SetCommonDatabaseName(n); },
         [](Rig &r) { r.handler.ExecuteUserCheck(); }},
        {"users of the files database", [](Rig &r, const QString &n) { r.settings->SetFilesDatabaseName(n); },
         [](Rig &r) { r.handler.ExecuteUserCheck(); }},
        {"users of a lab's database", [](Rig &r, const QString &n) { r.labs->databases = {QStringLiteral("Norr"), n}; },
         [](Rig &r) { r.handler.ExecuteUserCheck(); }},
        {"base data of the labs", [](Rig &r, const QString &n) { r.labs->databases = {QStringLiteral("Norr"), n}; },
         [](Rig &r) { r.handler.CheckKliniker(r.labs->databases); }},
        {"upgrade of a lab's database", [](Rig &r, const QString &n) { r.session().setDatabase(n); },
         [](Rig &r) { r.handler.ExecuteDbu([](const QString &) {}); }},
    };
    for (const Operation &operation : operations) {
        for (const QString &name : {Bracket, Apostrophe, LoneSurrogate, Unicode}) {
            SCOPED_TRACE(QStringLiteral("%1 with %2").arg(QLatin1String(operation.what), name).toStdString());
            Rig r;
            operation.use(r, name);

            const QString message = refusal([&] { operation.run(r); });
            if (name == Unicode) {
                EXPECT_EQ(message, QString());
                EXPECT_EQ(r.runner->GetScriptErrorString(), QString());
                EXPECT_FALSE(r.sentWithName().isEmpty());
                for (const QString &sql : r.session().statements())
                    EXPECT_TRUE(holdsNamesOnlyQuoted(sql, {name, name + QStringLiteral(" saknas")}));
                continue;
            }
            EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(name))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("kan inte användas"))) << message.toStdString();
            EXPECT_TRUE(r.sentWithName().isEmpty()) << r.sentWithName().join(QStringLiteral("\n---\n")).toStdString();
        }
    }
}

namespace {

// Stands for the name where the test works out the script's own code.
const QString Stand = QStringLiteral("Platshallare");

QString scriptOf(const QStringList &ABatches)
{
    return ABatches.join(QStringLiteral("\r\nGO\r\n"));
}

// Whether the batches sent are the script's own code with the name, wherever the script puts
// "&1", standing as one name or literal of exactly its value: outside comments, each batch has
// the tokens it has with a plain word for the name.
::testing::AssertionResult isTheScriptsOwnCode(const QStringList &ASent, const QStringList &ABatches, const QString &AName)
{
    if (ASent.size() != ABatches.size())
        return ::testing::AssertionFailure() << ASent.size() << " batches sent:\n" << ASent.join(QStringLiteral("\n---\n")).toStdString();
    for (qsizetype i = 0; i < ASent.size(); ++i) {
        const QVector<TsqlToken> want = vimo::tsqlCodeTokens(QString(ABatches.at(i)).replace(QStringLiteral("&1"), Stand));
        const QVector<TsqlToken> got = vimo::tsqlCodeTokens(ASent.at(i));
        bool same = want.size() == got.size();
        for (qsizetype t = 0; same && t < want.size(); ++t)
            same = want.at(t).kind == got.at(t).kind && got.at(t).closed
                   && QString(want.at(t).value).replace(Stand, AName) == got.at(t).value;
        if (!same)
            return ::testing::AssertionFailure() << "not the script's own code:\n" << ASent.at(i).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// A name that opens or closes a comment, alone or with the comment's own "/" or "*" beside it.
bool opensOrClosesAComment(const QString &AName)
{
    const QStringView marks(u"/*");
    return AName.contains(QLatin1String("/*")) || AName.contains(QLatin1String("*/")) || marks.contains(AName.front())
           || marks.contains(AName.back());
}

// The maker's scripts by kind, as a test gives them.
class ScriptsOfKind : public IScriptHandling {
public:
    QMap<int, QString> texts;

    TDbuSteps GetDbuClientDatasetData() override { return {}; }
    QString GetScriptOfType(int AType) override { return texts.value(AType); }
    QString GetScriptFileName(const QString &, int) override { return QString(); }
    QString GetUnencryptedScriptOfType(int AType) override { return texts.value(AType); }
};

}  // namespace

// Every place a script can put "&1", with names that the name rule takes: the runner either
// refuses the name before it sends anything of the script, or sends the script's own code with
// the name as one name of exactly its value. A script that puts the name only in a line
// comment, in brackets or in literals takes every name the rule takes.
TEST_F(ScriptNameQuotingTest, TheRunnerSendsANameOnlyWhereItStandsAsOneName)
{
    const QString start = QStringLiteral("PRINT N'start'");
    const struct {
        const char *what;
        QStringList batches;  // the first one holds no name: a refusal sends nothing at all
        std::function<bool(const QString &)> takes;
    } places[] = {
        {"block comment", {start, QStringLiteral("/* Basdata för &1 */ USE [&1];")},
         [](const QString &n) { return !opensOrClosesAComment(n); }},
        {"nested block comment", {start, QStringLiteral("/* yttre /* Basdata för &1 */ */ USE [&1];")},
         [](const QString &n) { return !opensOrClosesAComment(n); }},
        {"bare", {start, QStringLiteral("USE &1;")}, [](const QString &n) { return Regular.contains(n); }},
        {"bare, part of a longer name", {start, QStringLiteral("SELECT * FROM &1_Arkiv.dbo.Labs;")},
         [](const QString &n) { return Regular.contains(n); }},
        {"bare after brackets in the same batch", {start, QStringLiteral("USE [&1];\r\nSELECT DB_ID(N'&1') FROM &1.sys.tables")},
         [](const QString &n) { return Regular.contains(n); }},
        {"line comment", {start, QStringLiteral("-- Basdata för &1 */ /*\r\nUSE [&1];")}, [](const QString &) { return true; }},
        {"brackets", {start, QStringLiteral("USE [&1];")}, [](const QString &) { return true; }},
        {"literals", {start, QStringLiteral("SELECT DB_ID(N'&1'), DB_ID('&1'), \"&1\";")}, [](const QString &) { return true; }},
    };
    for (const auto &place : places) {
        for (const QString &name : Awkward + Regular) {
            SCOPED_TRACE(QStringLiteral("%1 with \"%2\"").arg(QLatin1String(place.what), name).toStdString());
            ASSERT_EQ(DatabaseNameFault(name, MaxLabDatabaseNameLength), QString());
            Rig r;
            const QString message = refusal([&] { r.runner->ExecuteFromString(scriptOf(place.batches), {name}); });
            if (!place.takes(name)) {
                EXPECT_NE(message, QString());
                EXPECT_TRUE(r.session().statements().isEmpty()) << r.session().statements().join(QStringLiteral("\n---\n")).toStdString();
                EXPECT_TRUE(r.runner->GetSpool().isEmpty()) << r.runner->GetSpool().toStdString();
                continue;
            }
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_TRUE(r.runner->GetScriptErrorString().isEmpty()) << r.runner->GetScriptErrorString().toStdString();
            EXPECT_TRUE(isTheScriptsOwnCode(r.session().statements(), place.batches, name));
        }
    }
}

// The upgrade engine refuses such a name as the name rule does, telling the lab or the setting
// it comes from, before anything that holds it is sent; with the user check, before its first
// script runs.
TEST_F(ScriptNameQuotingTest, ANameAScriptCannotHoldIsRefusedNamingWhereItComesFrom)
{
    const QString blockComment = QStringLiteral("/* Basdata för &1 */ USE [&1];");
    const QString bare = QStringLiteral("USE &1;");
    const QString bareSecond = QStringLiteral("USE [&1];\r\nGO\r\nUSE &2;");
    const struct {
        const char *what;
        QMap<int, QString> scripts;
        std::function<void(Rig &)> use;
        std::function<void(Rig &)> run;
        QString name;
        QString where;
    } cases[] = {
        {"base data of a lab",
         {{IScriptHandling::ScriptBaseData, blockComment}},
         [](Rig &r) { r.labs->databases = {QStringLiteral("Norr"), QStringLiteral("Dux*/ DROP DATABASE Syd /*")}; },
         [](Rig &r) { r.handler.CheckKliniker(r.labs->databases); },
         QStringLiteral("Dux*/ DROP DATABASE Syd /*"), LabWhere(QStringLiteral("Dux*/ DROP DATABASE Syd /*"))},
        {"users of a lab's database",
         {{IScriptHandling::ScriptCreateUsers, QStringLiteral("USE [&1];\r\nGO\r\nUSE [&2];")},
          {IScriptHandling::ScriptAddUsersToDuxDb, bare}},
         [](Rig &r) { r.labs->databases = {QStringLiteral("Norr"), QStringLiteral("Dux;x")}; },
         [](Rig &r) { r.handler.ExecuteUserCheck(); },
         QStringLiteral("Dux;x"), LabWhere(QStringLiteral("Dux;x"))},
        {"users of the common database",
         {{IScriptHandling::ScriptCreateUsers, QStringLiteral("USE &1;\r\nGO\r\nUSE [&2];")},
          {IScriptHandling::ScriptAddUsersToDuxDb, bare}},
         [](Rig &r) { r.settings->SetCommonDatabaseName(QStringLiteral("Dux O Hara")); },
         [](Rig &r) { r.handler.ExecuteUserCheck(); },
         QStringLiteral("Dux O Hara"), DatabaseSettingWhere(QStringLiteral("CommonDatabase"))},
        {"users of the files database",
         {{IScriptHandling::ScriptCreateUsers, bareSecond}, {IScriptHandling::ScriptAddUsersToDuxDb, bare}},
         [](Rig &r) { r.settings->SetFilesDatabaseName(QStringLiteral("Dux--x")); },
         [](Rig &r) { r.handler.ExecuteUserCheck(); },
         QStringLiteral("Dux--x"), DatabaseSettingWhere(QStringLiteral("FilesDatabase"))},
        {"base data of a lab, read otherwise by the database driver",
         {{IScriptHandling::ScriptBaseData, QStringLiteral("/* Basdata /* för alla */ för &1 */ USE [&1];")}},
         [](Rig &r) { r.labs->databases = {QStringLiteral("Norr"), QStringLiteral("Dux*{}/ DROP TABLE dbo.t --")}; },
         [](Rig &r) { r.handler.CheckKliniker(r.labs->databases); },
         QStringLiteral("Dux*{}/ DROP TABLE dbo.t --"), LabWhere(QStringLiteral("Dux*{}/ DROP TABLE dbo.t --"))},
        // The driver would send the second batch as a procedure call, its literal converted
        // to the server's code page, which has no alpha: after the first batch had run.
        {"base data of a lab, in a batch the database driver rewrites",
         {{IScriptHandling::ScriptBaseData, QStringLiteral("USE [&1];\r\nGO\r\nEXEC dbo.p '&1', {d '2020-01-02'}")}},
         [](Rig &r) { r.labs->databases = {QStringLiteral("Norr"), QStringLiteral("Dux\u03B1")}; },
         [](Rig &r) { r.handler.CheckKliniker(r.labs->databases); },
         QStringLiteral("Norr"), LabWhere(QStringLiteral("Norr"))},
        {"upgrade of a lab's database",
         {{IScriptHandling::ScriptDrop, QStringLiteral("USE [&1];")}, {IScriptHandling::ScriptCreate, bare}},
         [](Rig &r) { r.session().setDatabase(QStringLiteral("Dux[x")); },
         [](Rig &r) { r.handler.ExecuteDbu([](const QString &) {}); },
         QStringLiteral("Dux[x"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto scripts = std::make_shared<ScriptsOfKind>();
        scripts->texts = c.scripts;
        Rig r(scripts);
        c.use(r);
        const QString message = refusal([&] { c.run(r); });
        const QString where = c.where.isEmpty() ? QString() : QLatin1Char(' ') + c.where;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Databasnamnet \"%1\"%2 kan inte användas: ").arg(c.name, where)))
            << message.toStdString();
        EXPECT_TRUE(r.sentWithName().isEmpty()) << r.sentWithName().join(QStringLiteral("\n---\n")).toStdString();
        // Nothing of the scripts ran, not even for the labs before the refused one.
        EXPECT_TRUE(r.runner->GetSpool().isEmpty()) << r.runner->GetSpool().toStdString();
    }
}
