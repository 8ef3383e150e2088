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
    Rig()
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
    TDbuHandler handler{dm, settings, runner, std::make_shared<MakerScripts>(), labs};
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
    for (const QString &name : {Bracket, Apostrophe, Unicode, longest}) {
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
        for (const QString &name : {Bracket, Apostrophe, Unicode}) {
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
