/*
 * Gathers the SQL texts sent by the upgrade engine, lab register, server utilities, database
 * module, files database and the FreeTDS driver profile. It drives the real components over
 * scripted fake sessions that answer any statement. Each record function makes its component's
 * calls, then take copies the session's recorded statements with an origin label and drops the
 * placeholder package script. Connection definitions added to the global ConnectionDefManager are
 * removed or cleared again inside the same function. recordSqlTexts runs the functions in a fixed
 * order and returns one combined list.
 */
#include "tests/shell/RecordedSqlTexts.h"

#include "database/LabController.h"
#include "database/MsSqlIfcdExDM.h"
#include "database/MsSqlUtils.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcDriverProfile.h"
#include "shell/VerktygData.h"
#include "tests/support/FakeLabsTable.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/StubLabController.h"
#include "tests/support/TsqlServerStrings.h"
#include "update/BaseFileDM.h"
#include "update/DbuHandling.h"
#include "update/MsSqlScriptRunnerDM.h"

#include <QBuffer>
#include <QRegularExpression>

namespace {

using vimo::FakeMsSqlSession;

// What a maker's script package holds in these recordings; filtered out afterwards.
const QString MakerScript = QStringLiteral("PRINT N'skript från paket'");

// The dataset step and every script lookup give back MakerScript, so package scripts add only that
// one text. take then filters it out.
class MakerScripts : public IScriptHandling {
public:
    TDbuSteps GetDbuClientDatasetData() override { return {{1, MakerScript}}; }
    QString GetScriptOfType(int) override { return MakerScript; }
    QString GetScriptFileName(const QString &, int) override { return QString(); }
    QString GetUnencryptedScriptOfType(int) override { return MakerScript; }
};

// The pattern matches any statement, multiline ones included, because of
// DotMatchesEverythingOption. Every such statement gets the given columns and rows.
void answerEverything(FakeMsSqlSession &ASession, const QStringList &AColumns, const QVector<QVariantList> &ARows)
{
    ASession.allowMatching(QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption))
        .returnsRows(AColumns, ARows);
}

// Keeps the session's statements in order, each with its origin. Only statements equal to
// MakerScript are skipped; a statement that merely contains it stays.
void take(QVector<RecordedSqlText> &AInto, const QString &AOrigin, const FakeMsSqlSession &ASession)
{
    for (const QString &sql : ASession.statements())
        if (sql != MakerScript)
            AInto.append({AOrigin, sql});
}

// The session reports DuxNorr as the current database and an empty dbu table. Every other
// statement answers DbExists false, so each existence check the engine asks gets "no".
void recordUpgradeEngine(QVector<RecordedSqlText> &AInto)
{
    auto dm = std::make_shared<vimo::FakeMsSqlExDm>();
    auto labs = std::make_shared<vimo::StubLabController>();
    labs->databases = {QStringLiteral("DuxNorr")};
    auto runner = std::make_shared<TMsSqlScriptRunnerDM>(dm, QString());
    TDbuHandler handler(dm, std::make_shared<vimo::FakeDbSettings>(), runner, std::make_shared<MakerScripts>(), labs);
    FakeMsSqlSession &session = dm->session();
    session.open();
    session.setDatabase(QStringLiteral("DuxNorr"));
    session.allow(QStringLiteral("SELECT DB_NAME() AS CurrentDbName"))
        .returnsRows({QStringLiteral("CurrentDbName")}, {{QStringLiteral("DuxNorr")}});
    session.allow(QStringLiteral("select * from dbu")).returnsRows({QStringLiteral("nr")}, {});
    answerEverything(session, {QStringLiteral("DbExists")}, {{false}});

    handler.CommonDbExists();
    handler.RunCreateCommonDbScript();
    handler.HasFilesInFilesDb();
    handler.RunCreateFilesDbScript();
    handler.ExecuteDbu([](const QString &) {});
    handler.CheckKliniker({QStringLiteral("DuxNorr")});
    handler.ExecuteUserCheck();
    take(AInto, QStringLiteral("upgrade engine"), session);

    // The files-database script adds its file group and FILESTREAM file by SQL that it builds
    // on the server; these are the texts that sp_executesql runs there.
    vimo::TsqlServerStrings server;
    // The path is bound so that TsqlServerStrings can run the batches that build SQL for
    // sp_executesql. Only statements containing "sp_executesql @" are replayed, and the built
    // texts are then added under their own origin.
    server.bind(QStringLiteral("@DbFileStreamPath"),
                QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL16.MSSQLSERVER\\MSSQL\\DATA\\VimoDUXFiles_stream"));
    for (const QString &sql : session.statements())
        if (sql.contains(QStringLiteral("sp_executesql @")))
            server.run(sql);
    for (const QString &sql : server.executed)
        AInto.append({QStringLiteral("files database script, built on the server"), sql});
}

// The labs table starts with Norr/DuxNorr. The controller adds Väst, renames it to Öst and removes
// it by the number AddLab returned. TVerktygData then reads the lab numbers, with the company
// number query for DuxNorr answered as 1042.
void recordLabRegister(QVector<RecordedSqlText> &AInto)
{
    auto settings = std::make_shared<vimo::FakeDbSettings>();
    auto dm = std::make_shared<vimo::FakeMsSqlExDm>();
    vimo::FakeLabsTable table(dm->session());
    table.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
    TdmLabController controller(settings, dm, std::make_shared<TLabInfoFactory>(), true);
    controller.InitLabController();
    const int nr = controller.AddLab(QStringLiteral("Väst"), QStringLiteral("DuxVäst"));
    controller.ChangeLabName(nr, QStringLiteral("Öst"));
    controller.RemoveLab(nr);
    // TVerktygData gets its own controller over the same module and settings, so its statements go
    // into the same session.
    TVerktygData data(dm, settings, std::make_shared<TdmLabController>(settings, dm, std::make_shared<TLabInfoFactory>(), true));
    dm->session().allow(TVerktygData::CompanyNrSql(QStringLiteral("DuxNorr")))
        .returnsRows({QStringLiteral("CompanyNr")}, {{1042}});
    data.GetLabNrs();
    take(AInto, QStringLiteral("lab register"), dm->session());
}

// A connection definition named VIMOQELDBSETTINGS, pointing at SRV1 and VimoDUXLabs, exists only
// while the utilities run. It is removed before the statements are collected.
void recordServerUtilities(QVector<RecordedSqlText> &AInto)
{
    const QString mainDef = QStringLiteral("VIMOQELDBSETTINGS");
    vimo::ConnectionDefManager::instance().add(
        mainDef, vimo::ConnectionParams::fromStrings({QStringLiteral("Server=SRV1"), QStringLiteral("Database=VimoDUXLabs")}));
    auto dm = std::make_shared<vimo::FakeMsSqlExDm>();
    auto temp = std::make_shared<FakeMsSqlSession>();
    // The factory returns the same temp session on every call, so all short-lived connections are
    // recorded together and taken apart from the main session.
    TMsSqlUtilsEx utils(dm, std::make_shared<vimo::FakeDbSettings>(), [temp] { return vimo::DbConnectionPtr(temp); });
    // One row that has every column the utilities read, by place or by name.
    answerEverything(dm->session(),
                     {QStringLiteral("name"), QStringLiteral("local_net_address"), QStringLiteral("local_tcp_port")},
                     {{QStringLiteral("DuxNorr"), QStringLiteral("10.0.0.5"), 1433}});
    answerEverything(*temp, {QStringLiteral("n"), QStringLiteral("CATALOG_NAME")}, {{1, QStringLiteral("DuxNorr")}});

    utils.GetConnectedComputersInfoForProgram(QStringLiteral("VIMO Dentorvik"));
    utils.GetServerTCPConnectionInformation();
    QStringList list;
    utils.FillUserDatabaseList(list);
    utils.DatabaseHasTables();
    utils.FillDatabaseList(QStringLiteral("SRV1"), list);
    vimo::ConnectionDefManager::instance().remove(mainDef);
    take(AInto, QStringLiteral("server utilities"), dm->session());
    take(AInto, QStringLiteral("server utilities, short-lived connection"), *temp);
}

// The database name contains a closing bracket, so the recorded text shows how the module writes
// such a name. Clearing afterwards removes every connection definition, not only ones added here.
void recordDatabaseModule(QVector<RecordedSqlText> &AInto)
{
    auto session = std::make_shared<FakeMsSqlSession>();
    auto module = std::make_shared<TMsSqlDatabaseExDM>(std::make_shared<vimo::FakeDbSettings>(), TDefaultLoginType::User,
                                                       [session] { return vimo::DbConnectionPtr(session); });
    module->UseDatabase(QStringLiteral("Dux]Norr"));
    take(AInto, QStringLiteral("database module"), *session);
    vimo::ConnectionDefManager::instance().clear();
}

// The files definition is registered with empty parameters. The file query returns one row for
// Dux.exe, and every other statement answers masterversion 8.1. The version read, open, content
// read, update, insert and delete are then recorded in that order.
void recordFilesDatabase(QVector<RecordedSqlText> &AInto)
{
    auto session = std::make_shared<FakeMsSqlSession>();
    vimo::ConnectionDefManager::instance().add(QLatin1String(TBaseFileDM::SFilesDbDefName), vimo::ConnectionParams());
    session->allow(TFilesQuery::SelectSql())
        .returnsRows({QStringLiteral("Unr"), QStringLiteral("FileNumber"), QStringLiteral("FileName"),
                      QStringLiteral("MasterVersion"), QStringLiteral("FileVersion"), QStringLiteral("Updated"),
                      QStringLiteral("Description"), QStringLiteral("Target")},
                     {{QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), 7, QStringLiteral("Dux.exe"),
                       QStringLiteral("8.1"), QStringLiteral("8.1.0.3"), QDateTime(), QStringLiteral("Dux"), 1}});
    answerEverything(*session, {QStringLiteral("masterversion")}, {{QStringLiteral("8.1")}});
    TBaseFileDM files(session);
    files.GetCurrentVersion(false);
    TFilesQuery query(files.FileDbConnection());
    query.Open();
    query.ContentOfCurrent();
    QBuffer content;
    content.setData("MZ");
    content.open(QIODevice::ReadOnly);
    query.UpdateCurrent(query.Current(), content);
    // Rewinds the buffer so Insert reads "MZ" from its first byte after UpdateCurrent has used it.
    content.seek(0);
    query.Insert(query.Current(), content);
    query.DeleteCurrent();
    vimo::ConnectionDefManager::instance().remove(QLatin1String(TBaseFileDM::SFilesDbDefName));
    take(AInto, QStringLiteral("files database"), *session);
}

// FreeTDS's connections are told to keep long texts whole right after they connect.
void recordDriverSetUp(QVector<RecordedSqlText> &AInto)
{
    // These statements come from the FreeTDS profile itself, with no session, and are added as
    // they are.
    for (const QString &sql : vimo::OdbcDriverProfile(QStringLiteral("FreeTDS")).afterConnectStatements())
        AInto.append({QStringLiteral("FreeTDS connection"), sql});
}

}  // namespace

// The texts come out grouped by origin, in the order of these calls.
QVector<RecordedSqlText> recordSqlTexts()
{
    QVector<RecordedSqlText> texts;
    recordUpgradeEngine(texts);
    recordLabRegister(texts);
    recordServerUtilities(texts);
    recordDatabaseModule(texts);
    recordFilesDatabase(texts);
    recordDriverSetUp(texts);
    return texts;
}
