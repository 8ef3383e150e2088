// The program's own creation and check scripts, run by the upgrade engine through the real
// script runner against the scripted SQL Server session: what reaches the server is checked for
// what SQL Server needs of it, not compared with the script's text.

#include "database/LabController.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "update/CabHandler.h"
#include "update/DbuHandling.h"
#include "update/FileDM.h"
#include "update/MsSqlScriptRunnerDM.h"
#include "update/ScriptHandling.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

vimo::DbResult oneBit(bool AValue)
{
    vimo::DbResult result;
    result.resultSets.append(vimo::DbResultSet{{QString()}, {{AValue}}});
    return result;
}

QString unquoteLiteral(const QString &AText)
{
    return QString(AText).replace(QStringLiteral("''"), QStringLiteral("'"));
}

class CreationScriptsTest : public ::testing::Test {
protected:
    vimo::FakeMsSqlSession &session() { return dm->session(); }

    int indexOf(const QString &APattern) const
    {
        const QStringList statements = dm->session().statements();
        const QRegularExpression re(APattern);
        for (int i = 0; i < statements.size(); ++i)
            if (re.match(statements.at(i)).hasMatch())
                return i;
        return -1;
    }

    std::shared_ptr<vimo::FakeMsSqlExDm> dm = std::make_shared<vimo::FakeMsSqlExDm>();
    std::shared_ptr<vimo::FakeDbSettings> settings = std::make_shared<vimo::FakeDbSettings>();
    std::shared_ptr<TMsSqlScriptRunnerDM> runner = std::make_shared<TMsSqlScriptRunnerDM>(dm, QString());
    TDbuHandler handler{dm, settings, runner,
                        std::make_shared<TScriptHandling>(std::make_shared<TCabHandler>(), std::make_shared<TFileDM>()),
                        std::make_shared<TdmLabController>(settings, dm, std::make_shared<TLabInfoFactory>(), false)};
};

}  // namespace

TEST_F(CreationScriptsTest, FilesDatabaseIsMadeAnewInBatchesSqlServerAccepts)
{
    session().open();
    settings->SetFilesDatabaseName(QStringLiteral("Filer"));
    session().allowMatching(QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption))
        .returnsRowCount(-1);

    handler.RunCreateFilesDbScript();

    EXPECT_EQ(runner->GetScriptErrorString(), QString());
    const QStringList statements = session().statements();
    for (const QString &batch : statements) {
        EXPECT_FALSE(batch.contains(QLatin1Char('&'))) << "an argument left unfilled:\n" << batch.toStdString();
        // SQL Server takes CREATE TRIGGER (or PROCEDURE, VIEW) only as the first statement of a batch.
        const qsizetype create = batch.indexOf(QRegularExpression(QStringLiteral("CREATE\\s+(TRIGGER|PROCEDURE|VIEW)")));
        if (create >= 0)
            EXPECT_EQ(batch.left(create).trimmed(), QString()) << batch.toStdString();
    }
    // An earlier files database goes first; the table is made inside the new one.
    const int drop = indexOf(QStringLiteral("DROP DATABASE \\[Filer\\]"));
    const int create = indexOf(QStringLiteral("^CREATE DATABASE \\[Filer\\]"));
    const int use = indexOf(QStringLiteral("^USE \\[Filer\\];?$"));
    const int table = indexOf(QStringLiteral("^CREATE TABLE \\[dbo\\]\\.\\[Files\\]"));
    EXPECT_GE(drop, 0);
    EXPECT_LT(drop, create);
    EXPECT_LT(create, use);
    EXPECT_LT(use, table);
    EXPECT_GE(indexOf(QStringLiteral("FILESTREAM")), 0);
    // Afterwards the main connection uses the new database, open to every user.
    EXPECT_EQ(session().database(), QStringLiteral("Filer"));
    EXPECT_FALSE(session().isSingleUser(QStringLiteral("Filer")));
}

TEST_F(CreationScriptsTest, CommonDatabaseIsMadeWithTheTableTheLabRegisterUses)
{
    session().open();
    session().allowMatching(QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption))
        .returnsRowCount(-1);

    handler.RunCreateCommonDbScript();

    EXPECT_EQ(runner->GetScriptErrorString(), QString());
    for (const QString &batch : session().statements())
        EXPECT_FALSE(batch.contains(QLatin1Char('&'))) << "an argument left unfilled:\n" << batch.toStdString();
    const int create = indexOf(QStringLiteral("^CREATE DATABASE \\[VimoDUXLabs\\]"));
    const int use = indexOf(QStringLiteral("^USE \\[VimoDUXLabs\\];?$"));
    const int table = indexOf(QStringLiteral("^CREATE TABLE \\[dbo\\]\\.\\[Labs\\]"));
    EXPECT_GE(create, 0);
    EXPECT_LT(create, use);
    EXPECT_LT(use, table);
    EXPECT_EQ(session().database(), QStringLiteral("VimoDUXLabs"));

    // The lab register reads and writes LabNr, LabName and DbName; the server numbers the labs.
    QMap<QString, QString> columns;
    static const QRegularExpression column(QStringLiteral("^\\s*\\[(\\w+)\\]\\s+(.*)$"),
                                           QRegularExpression::MultilineOption);
    for (auto it = column.globalMatch(session().statements().value(table)); it.hasNext();) {
        const auto m = it.next();
        columns[m.captured(1)] = m.captured(2);
    }
    EXPECT_EQ(columns.keys(), (QStringList{"DbName", "LabName", "LabNr"}));
    EXPECT_TRUE(columns.value(QStringLiteral("LabNr")).contains(QStringLiteral("IDENTITY")));
}

TEST_F(CreationScriptsTest, FilesDatabaseCheckAsksAboutTheNamedDatabase)
{
    // The server of this test: which databases exist and whether they hold tables. It reads the
    // name from both places of the check, the text literal and the identifier of the inner batch.
    const QMap<QString, bool> databases{{QStringLiteral("VimoDUXFiles"), true},
                                        {QStringLiteral("Tom"), false},
                                        {QStringLiteral("Fil'er"), true}};
    QStringList seen;
    session().allowMatching(QRegularExpression(QStringLiteral("DB_ID\\(")))
        .does([&](vimo::FakeMsSqlSession &s, const vimo::DbParams &) {
            const QString sql = s.received().last().sql;
            static const QRegularExpression literal(QStringLiteral("DB_ID\\(N'((?:[^']|'')*)'\\)"));
            static const QRegularExpression inner(QStringLiteral("sp_executesql N'((?:[^']|'')*)'"));
            static const QRegularExpression use(QStringLiteral("^USE \\[([^\\]]*)\\]"));
            const QString name = unquoteLiteral(literal.match(sql).captured(1));
            const QString innerName = use.match(unquoteLiteral(inner.match(sql).captured(1))).captured(1);
            seen << name;
            EXPECT_EQ(innerName, name) << sql.toStdString();
            return oneBit(databases.value(name, false));
        });

    const struct {
        const char *name;
        bool expected;
    } cases[] = {{"VimoDUXFiles", true}, {"Tom", false}, {"Saknas", false}, {"Fil'er", true}};
    for (const auto &c : cases) {
        settings->SetFilesDatabaseName(QString::fromUtf8(c.name));
        EXPECT_EQ(handler.HasFilesInFilesDb(), c.expected) << c.name;
    }
    EXPECT_EQ(seen, (QStringList{"VimoDUXFiles", "Tom", "Saknas", "Fil'er"}));
}
