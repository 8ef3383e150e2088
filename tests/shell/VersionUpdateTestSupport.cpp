/*
 * Builds the version-update test rig. SetUpRig returns early with a skip when the shared ActiveMQ
 * broker cannot take a report client. Otherwise it writes the settings file, makes the SQLite
 * files database, serves a four-file version as a file list plus cabinets, scripts the fake SQL
 * Server session and wires real services into a shown TMainForm. Tests then add labs and failure
 * hooks, call RunCommand, and read back the log, dbu rows, statements per database, the files
 * database and the broker queue. The scripted statements consult maps that the hook methods fill,
 * and TearDownRig waits for any background run before releasing the window and then the services.
 */
#include "tests/shell/VersionUpdateTestSupport.h"

#include "database/AdmMsSqlDM.h"
#include "database/LabController.h"
#include "database/MsSqlDbSettingsDUX.h"
#include "database/MsSqlUtils.h"
#include "foundation/VimoCommonEncryptDecrypt.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/SqlText.h"
#include "shell/VerktygData.h"
#include "tests/support/ActiveMqBroker.h"
#include "tests/support/GcabCabinet.h"
#include "tests/support/SqliteFilesDb.h"
#include "tests/support/TestPictures.h"
#include "update/CabHandler.h"
#include "update/CloudHandling.h"
#include "update/DbuHandling.h"
#include "update/Downloader.h"
#include "update/FileDM.h"
#include "update/MsSqlScriptRunnerDM.h"
#include "update/ScriptHandling.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <algorithm>

#include <gtest/gtest.h>

using vimo::DbParams;
using vimo::DbResult;
using vimo::FakeMsSqlSession;

namespace {

const QString SCommonDb = QStringLiteral("VimoDUXLabs");
// The drop and create scripts are packed, encrypted, into drop.cab and create.cab; ScriptSession
// answers exactly these two texts.
const QString SDropScript = QStringLiteral("DROP VIEW vTand");
const QString SCreateScript = QStringLiteral("CREATE VIEW vTand AS SELECT Nr, Pris FROM Tand");
// Upgrade steps by number: they become the rows of the dataset in dbu.cab, and ScriptSession lets
// each text run and records its number in the lab's dbu table.
const QMap<int, QString> SSteps{{101, QStringLiteral("UPDATE Tand SET Pris = Pris * 2")},
                                 {102, QStringLiteral("ALTER TABLE Tand ADD Färg nvarchar(20)")}};
// One fixed time stamp is passed to the cabinet builder for every cabinet, so the built cabinets
// do not depend on the clock.
const QDateTime SStamp(QDate(2026, 11, 30), QTime(12, 0, 0));

// One file of the served version.
struct TServedFile {
    int Nr;
    QString Description;
    QString FileName;
    bool Master;
};

// Entry 1 is the master program, which ExpectReport expects as the only reported part; entries 10
// to 12 name the cabinets that ServeVersion builds.
const QList<TServedFile> SServed{{1, QStringLiteral("VimoDUX program"), QStringLiteral("VimoDUX.exe"), true},
                                 {10, QStringLiteral("Skapa procedurer"), QStringLiteral("create.cab"), false},
                                 {11, QStringLiteral("Ta bort procedurer"), QStringLiteral("drop.cab"), false},
                                 {12, QStringLiteral("Uppdateringssteg"), QStringLiteral("dbu.cab"), false}};

QByteArray FileListText()
{
    QByteArray text = "[files]\r\ncount=" + QByteArray::number(SServed.size()) + "\r\n";
    for (int i = 0; i < SServed.size(); ++i) {
        const TServedFile &file = SServed.at(i);
        text += "[file" + QByteArray::number(i + 1) + "]\r\nnr=" + QByteArray::number(file.Nr) +
                "\r\ndescription=" + file.Description.toUtf8() + "\r\nfilename=" + file.FileName.toUtf8() +
                "\r\nversion=8.2.0.1\r\nismaster=" + (file.Master ? "1" : "0") + "\r\ntarget=1\r\n";
    }
    return text;
}

// An attribute value of the dataset file, every character outside ASCII as a reference.
QString XmlAttribute(const QString &AText)
{
    QString out;
    // toHtmlEscaped first turns &, <, > and quotes into entities, then each UTF-16 unit at or
    // above 128 becomes a decimal reference, so the ä of step 102 becomes &#228;.
    for (const QChar c : AText.toHtmlEscaped())
        out += c.unicode() < 128 ? QString(c) : QStringLiteral("&#%1;").arg(c.unicode());
    return out;
}

// Builds a datapacket dataset with an i4 column nr and a wide-text column SqlText, one ROW per
// step in QMap order, so the rows come out as 101 and then 102.
QByteArray StepsDataset()
{
    QString rows;
    for (auto step = SSteps.cbegin(); step != SSteps.cend(); ++step)
        rows += QStringLiteral("<ROW nr=\"%1\" SqlText=\"%2\"/>").arg(step.key()).arg(XmlAttribute(step.value()));
    return (QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"SqlText\" fieldtype=\"bin.hex\" "
                           "SUBTYPE=\"WideText\" WIDTH=\"1\"/></FIELDS><PARAMS/></METADATA><ROWDATA>") +
            rows + QStringLiteral("</ROWDATA></DATAPACKET>"))
        .toUtf8();
}

// The server's list of client connections, filtered by program name, as the server utilities
// ask for it.
const QString SConnectedSql = QStringLiteral(
    "DECLARE @Table TABLE(   SPID INT,   Status VARCHAR(MAX),   LOGIN VARCHAR(MAX),   HostName VARCHAR(MAX),   "
    "BlkBy VARCHAR(MAX),   DBName VARCHAR(MAX),   Command VARCHAR(MAX),   CPUTime INT,   DiskIO BIGINT,   "
    "LastBatch VARCHAR(MAX),   ProgramName VARCHAR(MAX),   SPID_1 INT,   REQUESTID INT) INSERT INTO @Table "
    "EXEC sp_who2 SELECT DISTINCT HostName, LOGIN FROM    @Table WHERE UPPER(ProgramName) = UPPER(:programname)");

// The shared broker of this test program; nothing listens on the unreachable address.
TWebDownloadKomSettings MessageServerSettings(bool AReachable, const QString &AQueueTemplate = QStringLiteral("VimoKom.Probe.%s"))
{
    // Port 1 on loopback stands for the unreachable case.
    const QString address = AReachable ? ActiveMqBroker::shared().stompUrl() : QStringLiteral("stomp://127.0.0.1:1");
    TWebDownloadKomSettings settings;
    // The server string is the literal prefix OKRYPTERAT followed by four semicolon-separated
    // fields: broker address, queue template, user and password.
    settings.ProductionServerStr = QStringLiteral("OKRYPTERAT") + address + QLatin1Char(';') + AQueueTemplate +
                                   QLatin1Char(';') + ActiveMqBroker::user() + QLatin1Char(';') +
                                   ActiveMqBroker::password();
    return settings;
}

// Why the download report client cannot reach the broker, once per test program; empty when it can.
QString MessageServerUnavailable()
{
    // The lambda runs only on the first call, and later calls return the cached text. A missing
    // installation is reported without starting anything. Otherwise, constructing a
    // TWebDownloadKom against the reachable settings is the probe, and any std::exception becomes
    // the reason. Because MessageServerSettings calls ActiveMqBroker::shared, a broker that fails
    // to start is caught here too.
    static const QString reason = [] {
        const QString missing = ActiveMqBroker::missingReason();
        if (!missing.isEmpty())
            return missing;
        try {
            TWebDownloadKom probe(0, MessageServerSettings(true));
        } catch (const std::exception &AError) {
            return QString::fromUtf8(AError.what());
        }
        return QString();
    }();
    return reason;
}

QString DbuTable(const QString &ADbName)
{
    // The fake dbu table is named per database, for example Lab1 gives Lab1.dbu; the scripted
    // statements choose it by the session's current database.
    return ADbName + QStringLiteral(".dbu");
}

// The register's own lab objects, except for the labs listed, which cannot be read.
class TBreakableLabInfoFactory : public ILabInfoFactory {
public:
    // The list is shared with the rig through the pointer, so BreakLabInfo affects the next Create
    // without the controller being rebuilt.
    explicit TBreakableLabInfoFactory(std::shared_ptr<QStringList> ABroken) : FBroken(std::move(ABroken)) {}
    ILabInfoPtr Create(int ALabNr, const QString &ALabName, const QString &ADbName) override
    {
        // Matches the database name exactly as listed; any other lab is delegated to a real
        // TLabInfoFactory.
        if (FBroken->contains(ADbName))
            throw vimo::Exception(QStringLiteral("Labbet %1 kan inte läsas").arg(ALabName));
        return FFactory.Create(ALabNr, ALabName, ADbName);
    }

private:
    std::shared_ptr<QStringList> FBroken;
    TLabInfoFactory FFactory;
};

}  // namespace

void VersionUpdateRig::SetUpRig()
{
    ASSERT_TRUE(FTmp.isValid());
    // Without a message server the command ends before anything else happens.
    if (!MessageServerUnavailable().isEmpty())
        GTEST_SKIP() << "the download report client cannot reach the test message server ("
                     << MessageServerUnavailable().toStdString() << "); the version update is not run";
    // TearDownRig treats a set FFile as the sign that setup got past the skip; a skipped rig
    // leaves it empty, so teardown does nothing.
    FFile = std::make_unique<vimo::DuxSettingsFile>();
    FFile->write("[Database]\nServer=LABSRV\nAdminUser_Name=boss\nAdminPassword=pw\n"
                 "CommonDatabase=VimoDUXLabs\nFilesDatabase=VimoDUXFiles\n");
    FFilesDb = FTmp.filePath(QStringLiteral("files.db"));
    vimo::createSqliteFilesDb(FFilesDb);
    // The module points the files database's definition at the SQL Server after every connect;
    // here that database lives in SQLite.
    FFilesDefSubscription = vimo::MessageManager::defaultManager().subscribe<vimo::IntegerMessage>(
        [this](QObject *, const vimo::IntegerMessage &AMessage) {
            if (AMessage.Value() == TAdminMsSqlDM::SConnectedMessage)
                vimo::defineSqliteFilesDb(FFilesDb);
        });
    Dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    FDialogScope = std::make_unique<vimo::ScopedDialogPresenter>(Dialogs);
    Errors = std::make_unique<CapturedErrors>();
    FLabs = std::make_unique<vimo::FakeLabsTable>(*FSession);
    // The served files and scripted statements must exist before CreateServices shows the window
    // and calls UpdateActions.
    ServeVersion();
    ScriptSession();
    CreateServices();
}

void VersionUpdateRig::TearDownRig()
{
    // Nothing was created when SetUpRig skipped, so there is nothing to release.
    if (!FFile)
        return;
    // A background run still going must end before the form is reset, and SetUpdating(false) is
    // called before the reset.
    if (Form) {
        WaitForRun();
        Form->SetUpdating(false);
        Form.reset();
    }
    // The services are dropped only after the form has gone.
    FCloud.reset();
    FServices.clear();
    vimo::MessageManager::defaultManager().unsubscribe(FFilesDefSubscription);
    Errors.reset();
    FDialogScope.reset();
    // Removes both named connection definitions from the process-wide manager, so the next rig
    // starts without them.
    for (const QString &name : {QStringLiteral("VIMOQELDBSETTINGS"), QStringLiteral("FILESDBSETTINGS")})
        vimo::ConnectionDefManager::instance().remove(name);
    FFile.reset();
}

void VersionUpdateRig::ServeVersion()
{
    Server.setFileList(FileListText());
    Server.setFile(QStringLiteral("VimoDUX.exe"), QByteArray("MZ program 8.2.0.1"));
    // Each cabinet is built with gcab from a source folder src-<name> into the temporary folder,
    // and its bytes are then served under the same name.
    const auto cabinet = [this](const QString &AName, const CabinetFiles &AFiles) {
        const QString path = makeCabinetWithGcab(FTmp.filePath(QStringLiteral("src-") + AName), AFiles, true,
                                                 FTmp.filePath(AName), SStamp);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        Server.setFile(AName, file.readAll());
    };
    // The SQL scripts are stored encrypted with CryptAStr as Latin-1 bytes, while the dbu cabinet
    // holds the plain XML dataset.
    cabinet(QStringLiteral("create.cab"),
            {{QStringLiteral("V8_Create_Procs.sql"), TVimoCommonEncryptDecrypt::CryptAStr(SCreateScript).toLatin1()}});
    cabinet(QStringLiteral("drop.cab"),
            {{QStringLiteral("V8_Drop_Procs.sql"), TVimoCommonEncryptDecrypt::CryptAStr(SDropScript).toLatin1()}});
    cabinet(QStringLiteral("dbu.cab"), {{QStringLiteral("dbu.xml"), StepsDataset()}});
}

// The statements of the run, answered from each lab database's own tables.
void VersionUpdateRig::ScriptSession()
{
    FakeMsSqlSession &s = *FSession;
    // Every run reads the dbu table of whichever database the session is using, so each lab sees
    // only its own applied steps.
    s.allow(QStringLiteral("select * from dbu")).does([](FakeMsSqlSession &AS, const DbParams &) {
        return AS.selectAll(DbuTable(AS.database()));
    });
    // Each step gets two allowed statements: recording it, which is an insert with today's date
    // stored with only nr filled, and running its text.
    for (auto step = SSteps.cbegin(); step != SSteps.cend(); ++step) {
        const int nr = step.key();
        s.allow(QStringLiteral("insert into dbu(nr, datum) values(%1, CONVERT(DATE, SYSDATETIME()))").arg(nr))
            .does([nr](FakeMsSqlSession &AS, const DbParams &) {
                AS.insertRow(DbuTable(AS.database()), {{QStringLiteral("nr"), nr}});
                return DbResult();
            });
        // Running a step first blocks on a held pair keyed db/step, for example Lab1/101. It then
        // throws the message configured for that database and step; a missing or empty entry
        // succeeds.
        s.allow(step.value()).does([this, nr](FakeMsSqlSession &AS, const DbParams &) {
            const QString key = AS.database() + QLatin1Char('/') + QString::number(nr);
            if (FHeld.contains(key))
                FakeMsSqlSession::holdStatement(*FHeld.value(key).first, *FHeld.value(key).second);
            const QString failure = FFailingSteps.value(AS.database()).value(nr);
            if (!failure.isEmpty())
                throw FakeMsSqlSession::sqlError(207, failure);
            return DbResult();
        });
    }
    s.allow(SDropScript).does([](FakeMsSqlSession &, const DbParams &) { return DbResult(); });
    // The failing next connect is armed before the create error is checked, so a database listed
    // by FailReconnectAfter loses its reconnect even when the create itself fails.
    s.allow(SCreateScript).does([this](FakeMsSqlSession &AS, const DbParams &) {
        if (FFailReconnectAfter.contains(AS.database()))
            AS.failNextConnect(FakeMsSqlSession::serverGoneError());
        const QString failure = FCreateErrors.value(AS.database());
        if (!failure.isEmpty())
            throw FakeMsSqlSession::sqlError(208, failure);
        return DbResult();
    });
    s.allow(SConnectedSql).does([this](FakeMsSqlSession &, const DbParams &AParams) {
        // The other users are connected under the Dux programs' name; the server compares it
        // in upper case.
        const auto program = std::find_if(AParams.cbegin(), AParams.cend(), [](const vimo::DbParam &AParam) {
            // The parameter name is compared without its colon and regardless of case, so
            // :programname and ProgramName both match.
            return QString(AParam.name).remove(QLatin1Char(':')).compare(QStringLiteral("programname"),
                                                                         Qt::CaseInsensitive) == 0;
        });
        const bool duxName = program != AParams.cend() &&
                             program->value.toString().compare(QStringLiteral("VIMO Dentorvik"), Qt::CaseInsensitive) == 0;
        QVector<QVariantList> rows;
        // Only the first FConnectedTimes queries under the matching program name return the rows.
        // Later queries, or ones under other names, get an empty set with the same two columns.
        // With ATimes 1, the second query finds nobody connected.
        if (duxName && FConnectedTimes > 0) {
            --FConnectedTimes;
            for (const auto &row : FConnected)
                rows.append({row.first, row.second});
        }
        DbResult result;
        result.resultSets.append({{QStringLiteral("hostname"), QStringLiteral("login")}, rows});
        return result;
    });
}

void VersionUpdateRig::CreateServices()
{
    const auto settings = std::make_shared<TMsSqlDbSettingsDUX>(QStringLiteral("Dux"));
    // The admin data module gets FSession through a factory lambda that always returns the same
    // pointer, so every connect works on the one scripted session and its tables.
    const auto dm = std::make_shared<TAdminMsSqlDM>(settings, TDefaultLoginType::Admin, [this] { return FSession; });
    // The lab controller reads labs through the breakable factory, which shares FBrokenLabs with
    // BreakLabInfo.
    const auto labs = std::make_shared<TdmLabController>(settings, dm, std::make_shared<TBreakableLabInfoFactory>(FBrokenLabs), true);
    const auto downloader = std::make_shared<TDownloader>();
    downloader->SetURL(Server.baseUrl());
    downloader->SetPassword(DownloadServerFixture::defaultPassword());
    const auto filesDm = std::make_shared<TFileDM>();
    FCloud = std::make_shared<TCloudHandling>(filesDm, downloader);
    const auto runner = std::make_shared<TMsSqlScriptRunnerDM>(dm, QString());
    const auto scripts = std::make_shared<TScriptHandling>(std::make_shared<TCabHandler>(), filesDm);

    FServices = {settings, dm, labs, downloader, filesDm, runner, scripts};
    Form = std::make_unique<TMainForm>();
    Form->SetMsSqlDM(dm);
    Form->SetMsSqlUtils(std::make_shared<TMsSqlUtilsEx>(dm, settings));
    Form->SetFileDownload(filesDm);
    Form->SetDbuHandler(std::make_shared<TDbuHandler>(dm, settings, runner, scripts, labs));
    Form->SetCloudHandling(FCloud);
    Form->SetVerktygData(std::make_shared<TVerktygData>(dm, settings, labs));
    Form->SetLabController(labs);
    // Reports go to this rig's own queue template.
    Form->SetWebDownloadKomSettings(MessageServerSettings(true, FQueueTemplate));
    Form->show();
    // Events are processed once after show, before UpdateActions works out which commands are
    // enabled.
    QCoreApplication::processEvents();
    Form->UpdateActions();
}

void VersionUpdateRig::AddLab(const QString &AName, const QString &ADbName, int ACustomerNr,
                              const QList<int> &AApplied, const QMap<int, QString> &AFailingSteps,
                              const QString &ACreateError)
{
    FLabs->addLab(AName, ADbName);
    // Gives the lab's dbu table its nr and datum columns before the applied steps are inserted
    // with only nr filled.
    FSession->table(DbuTable(ADbName)).columns = QStringList{QStringLiteral("nr"), QStringLiteral("datum")};
    for (int nr : AApplied)
        FSession->insertRow(DbuTable(ADbName), {{QStringLiteral("nr"), nr}});
    // Hooks for the same database name are overwritten, and an empty create error means
    // re-creating the views succeeds.
    FFailingSteps[ADbName] = AFailingSteps;
    FCreateErrors[ADbName] = ACreateError;
    // The customer number answers the CompanyNr query on the quoted database name with a single
    // row.
    FSession->allow(vimo::Format(QStringLiteral("SELECT CompanyNr FROM %s.dbo.LabGeneral WHERE CompanyNr IS NOT NULL"),
                                 vimo::quoteName(ADbName)))
        .returnsRows({QStringLiteral("CompanyNr")}, {{ACustomerNr}});
    // The register is read when the main connection connects.
    Form->ConnectToDatabase(true);
}

void VersionUpdateRig::RemoveLabs()
{
    // Emptying the fake Labs table and reconnecting makes the register be read again with no labs.
    FSession->table(QStringLiteral("Labs")).rows.clear();
    Form->ConnectToDatabase(true);
}

void VersionUpdateRig::HoldStep(const QString &ADbName, int AStep, QSemaphore &AStarted, QSemaphore &AMayEnd)
{
    // Only pointers are kept, so both semaphores must outlive the run that reaches the step. The
    // key uses the format that ScriptSession builds, for example Lab1/102.
    FHeld.insert(ADbName + QLatin1Char('/') + QString::number(AStep), {&AStarted, &AMayEnd});
}

void VersionUpdateRig::FailReconnectAfter(const QString &ADbName)
{
    FFailReconnectAfter << ADbName;
}

void VersionUpdateRig::ConnectedComputers(const QList<QPair<QString, QString>> &ARows, int ATimes)
{
    // The scripted answer counts FConnectedTimes down; the INT_MAX default keeps answering for any
    // realistic run.
    FConnected = ARows;
    FConnectedTimes = ATimes;
}

void VersionUpdateRig::UseUnreachableMessageServer()
{
    // Only the form's report settings change; the rig's queue template stays.
    Form->SetWebDownloadKomSettings(MessageServerSettings(false, FQueueTemplate));
}

void VersionUpdateRig::BreakLabInfo(const QString &ADbName)
{
    FBrokenLabs->append(ADbName);
}

void VersionUpdateRig::DownloadBeforehand()
{
    // Fills the file storage through the cloud handling, with a progress callback that ignores its
    // text.
    FCloud->UpdateFileStorage([](const QString &) {});
}

void VersionUpdateRig::RunCommand()
{
    // Refreshes the action states first, so the check sees the current connection and labs.
    Form->UpdateActions();
    EXPECT_TRUE(Form->UpdateVersionAction->isEnabled());
    Form->UpdateVersionAction->trigger();
    WaitForRun();
}

void VersionUpdateRig::WaitForRun()
{
    // Polls in 10 ms event slices while the form reports a background run; the final processEvents
    // delivers what was queued when the run ended.
    while (Form->IsDbuRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void VersionUpdateRig::ClickResultPicture()
{
    QLabel *picture = Form->DbuResultImage;
    // The press and release at the label's centre are sent straight to the label with sendEvent,
    // bypassing the window system's queue.
    const QPointF centre(picture->width() / 2.0, picture->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, picture->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, picture->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &press);
    QCoreApplication::sendEvent(picture, &release);
}

void VersionUpdateRig::SavePicture(const QString &AName)
{
    // Switches to the version tab and refreshes the actions before the picture is taken.
    Form->SetupTabs->setCurrentIndex(TMainForm::flikVersion);
    Form->UpdateActions();
    EXPECT_FALSE(vimo::saveTestPicture(*Form, AName).isEmpty()) << AName.toStdString();
}

QStringList VersionUpdateRig::Log() const
{
    const QString text = Form->DbuDisplayMemo->toPlainText();
    // An empty memo gives an empty list rather than a list with one empty line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QList<int> VersionUpdateRig::Applied(const QString &ADbName)
{
    QList<int> steps;
    // A database that was never added has no dbu table and gives an empty list; otherwise the list
    // holds the first column of each row in row order.
    if (!FSession->hasTable(DbuTable(ADbName)))
        return steps;
    for (const QVariantList &row : FSession->table(DbuTable(ADbName)).rows)
        steps << row.value(0).toInt();
    return steps;
}

int VersionUpdateRig::StatementsIn(const QString &ADbName)
{
    int count = 0;
    // Counts every received statement whose database matches the name regardless of case.
    for (const vimo::FakeStatement &statement : FSession->received())
        count += statement.database.compare(ADbName, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

QList<int> VersionUpdateRig::FilesInDb()
{
    // A separate ODBC connection to the SQLite file reads the stored file numbers in ascending
    // order.
    vimo::OdbcConnection connection;
    connection.params() = vimo::sqliteFilesDbParams(FFilesDb);
    QList<int> numbers;
    for (const QVariantList &row :
         connection.execute(QStringLiteral("SELECT FileNumber FROM Files ORDER BY FileNumber")).first().rows)
        numbers << row.value(0).toInt();
    return numbers;
}

void VersionUpdateRig::ExpectReport(int ACustomerNr, bool ASuccess)
{
    // Read back by the broker's own JMS client, from the queue of customer id 0.
    const QList<BrokerMessage> held =
        ActiveMqBroker::shared().takeMessages(QString(FQueueTemplate).replace(QStringLiteral("%s"), QStringLiteral("0")));
    ASSERT_EQ(held.size(), 1) << "one report reaches the message server";
    EXPECT_TRUE(held.first().isText());
    const QByteArray body = held.first().body;
    const QJsonObject report = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(report.value(QStringLiteral("PkgName")).toString(), QStringLiteral("KWD103"));
    EXPECT_EQ(report.value(QStringLiteral("AddrFrom")).toString(), QStringLiteral("0"));
    EXPECT_EQ(report.value(QStringLiteral("AddrTo")).toString(), QString::number(ACustomerNr));
    EXPECT_EQ(report.value(QStringLiteral("SystemFrom")).toInt(), 9);
    const QJsonArray parts =
        report.value(QStringLiteral("PkgData")).toObject().value(QStringLiteral("WebDlKomp")).toArray();
    // Only one part is expected, the master file with number 1; the body is printed when the count
    // differs.
    ASSERT_EQ(parts.size(), 1) << body.toStdString();
    const QJsonObject master = parts.at(0).toObject();
    EXPECT_EQ(master.value(QStringLiteral("Beskrivning")).toString(), QStringLiteral("VimoDUX program"));
    EXPECT_EQ(master.value(QStringLiteral("Version")).toString(), QStringLiteral("8.2.0.1"));
    EXPECT_EQ(master.value(QStringLiteral("FileNumber")).toInt(), 1);
    EXPECT_EQ(master.value(QStringLiteral("Lyckades")).toBool(), ASuccess);
}
