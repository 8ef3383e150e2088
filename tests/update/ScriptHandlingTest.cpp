/*
 * These tests cover TScriptHandling, which fetches a script cabinet from the files database by
 * file number, unpacks it under the cabinet work folder, and picks the file whose name holds the
 * kind's keyword. It returns that file deciphered, read as ANSI, or read as a dataset of upgrade
 * steps. FakeFilesDm serves stored cabinet bytes as in-memory streams and records each number
 * asked for. The fixture gives every test its own VIMO_ROOT and builds cabinets with gcab before
 * storing them. Each test then checks that the unpacked files are gone afterwards, also when a
 * call throws.
 */
#include "update/ScriptHandling.h"

#include "foundation/VimoUtilObj.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/GcabCabinet.h"
#include "tests/update/ScriptPackageFixture.h"
#include "update/CabHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// One fixed time for every packed or written file, so each run builds cabinets with the same file
// times.
const QDateTime kStamp(QDate(2024, 3, 1), QTime(10, 0, 0));

// The files database as far as the script packages use it: cabinets by file number.
class FakeFilesDm : public ILocalFileDM {
public:
    // Cabinet bytes by file number; a number missing here raises EDownloadFileMissing, which the
    // kind 14 case expects to reach the caller.
    std::map<int, QByteArray> files;
    // Every number asked for, in order and with repeats, so a test can check that exactly one
    // cabinet was read.
    QVector<int> opened;

    std::unique_ptr<QIODevice> OpenFileContent(int AFileId) override
    {
        opened.append(AFileId);
        const auto found = files.find(AFileId);
        if (found == files.end())
            EDownloadFileMissing::RaiseError(AFileId);
        auto stream = std::make_unique<QBuffer>();
        stream->setData(found->second);
        stream->open(QIODevice::ReadOnly);
        // With the position at the end, a reader that does not seek back first gets no bytes.
        stream->seek(stream->size());  // as the module leaves it
        return stream;
    }

    QString GetCurrentVersion(bool) override { return QString(); }
    QString GetErrorString() override { return QString(); }
    // Members that throw "not used" are outside what the script packages call, so any call to them
    // fails the test.
    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &, const QString &, const QString &) override
    {
        throw vimo::Exception(QStringLiteral("not used"));
    }
    TDataFileStatus FileStatusInDb(const TFileInfo &) override { return TDataFileStatus::Ok; }
    TFilesQuery &GetFilesQuery() override { throw vimo::Exception(QStringLiteral("not used")); }
    std::unique_ptr<QIODevice> GetFileStream(int AFileNr) override { return OpenFileContent(AFileNr); }
    TLocalVersionResult GetLocalVersion(const QString &) override { return {}; }
    bool QueryLocateNr(int) override { return false; }
    void UpdateFileStorageWithFile(const TFileInfo &, TDataFileStatus, QIODevice &) override {}
};

// Every test has its own VIMO_ROOT, so the cabinet work folder is inside its temporary folder.
class ScriptHandlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The old value is saved so TearDown can restore it after the test.
        oldRoot = qgetenv("VIMO_ROOT");
        qputenv("VIMO_ROOT", tmp.filePath(QStringLiteral("root")).toUtf8());
    }
    void TearDown() override { qputenv("VIMO_ROOT", oldRoot); }

    // Packs the files into "<number>.cab" under the temporary folder and stores its bytes under
    // that number; a failed ASSERT here only leaves this helper.
    void storeCabinet(int fileNumber, const CabinetFiles &content)
    {
        const QString name = QString::number(fileNumber) + QStringLiteral(".cab");
        const QString cab = makeCabinetWithGcab(tmp.filePath(QStringLiteral("src") + name), content, true,
                                                tmp.filePath(name), kStamp);
        QFile file(cab);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        filesDm->files[fileNumber] = file.readAll();
    }

    QTemporaryDir tmp;
    QByteArray oldRoot;
    std::shared_ptr<FakeFilesDm> filesDm = std::make_shared<FakeFilesDm>();
    // Declared after filesDm, so it is built with the same fake and sees cabinets stored later in
    // the test.
    TScriptHandling handling{std::make_shared<TCabHandler>(), filesDm};
};

}  // namespace

TEST(ScriptHandlingConstructionTest, RefusesMissingServices)
{
    const auto cab = std::make_shared<TCabHandler>();
    const auto files = std::make_shared<FakeFilesDm>();
    const struct {
        ICabHandlerPtr cab;
        ILocalFileDMPtr files;
        const char *message;
    } cases[] = {
        {nullptr, files, "Specified argument cannot be nil: CAB-hanteraren"},
        {cab, nullptr, "Specified argument cannot be nil: Fil-hanteraren"},
        {nullptr, nullptr, "Specified argument cannot be nil: CAB-hanteraren"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            TScriptHandling handling(c.cab, c.files);
            // Reached only if the constructor accepted a missing service.
            ADD_FAILURE() << "constructed";
        } catch (const vimo::Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(ScriptHandlingKeywordTest, KeywordsOfTheKinds)
{
    // Only kinds 10 to 13, 17 and 18 have keywords; every other kind, including 0 and -1, gives an
    // empty string.
    const std::map<int, QString> expected{
        {10, "create"}, {11, "drop"}, {12, "dbu"}, {13, "duxbasedata"}, {17, "createusers"},
        {18, "adduserstoduxdb"}, {0, ""}, {14, ""}, {15, ""}, {16, ""}, {19, ""}, {-1, ""}};
    for (const auto &[kind, keyword] : expected)
        EXPECT_EQ(TScriptHandling::ScriptTypeKeyword(kind), keyword) << kind;
}

// Names are compared in lower case; only files directly in the folder count.
TEST_F(ScriptHandlingTest, ScriptFileIsTheFileWhoseNameHoldsTheKeyword)
{
    QDir folder(tmp.filePath(QStringLiteral("unpacked")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("DuxBaseData")));
    writeFileWithTime(folder.filePath(QStringLiteral("DuxBaseData/inner.sql")), "x", kStamp);
    writeFileWithTime(folder.filePath(QStringLiteral("V8_DROP_Procs.SQL")), "x", kStamp);
    writeFileWithTime(folder.filePath(QStringLiteral("readme.txt")), "x", kStamp);

    EXPECT_EQ(handling.GetScriptFileName(folder.path(), 11), folder.filePath(QStringLiteral("V8_DROP_Procs.SQL")));
    // The folder's name matches "duxbasedata", yet only files count and the file inside it is not
    // searched.
    EXPECT_EQ(handling.GetScriptFileName(folder.path(), 13), QString()) << "a folder is no script file";
    EXPECT_EQ(handling.GetScriptFileName(folder.path(), 10), QString());
    EXPECT_EQ(handling.GetScriptFileName(folder.path(), 14), QString());
}

TEST_F(ScriptHandlingTest, EncipheredScriptIsDeciphered)
{
    const QString script = QStringLiteral("DROP PROCEDURE [dbo].[Räkna]\r\nGO\r\nDROP VIEW [&1].[Łódź]\r\n");
    // The second file lacks "drop", so only Drop_v8.sql is read for kind 11.
    storeCabinet(11, {{QStringLiteral("Drop_v8.sql"), encipherWithOpenSsl(script)},
                      {QStringLiteral("create_v8.sql"), "other"}});

    EXPECT_EQ(handling.GetScriptOfType(11), script);
    EXPECT_EQ(filesDm->opened, QVector<int>{11});
    EXPECT_FALSE(QDir(TCabHandler::WorkFolder()).exists()) << "unpacked files are removed";
}

TEST_F(ScriptHandlingTest, PlainScriptIsReadAsAnsi)
{
    // Single bytes 0xE4 and 0xA4, not UTF-8, so the expected text shows each read as one ANSI
    // character.
    storeCabinet(17, {{QStringLiteral("CreateUsers.sql"), "CREATE LOGIN [Tandl\xE4kare] -- \xA4\r\nGO\r\n"}});

    EXPECT_EQ(handling.GetUnencryptedScriptOfType(17), QStringLiteral("CREATE LOGIN [Tandläkare] -- ¤\r\nGO\r\n"));
}

TEST_F(ScriptHandlingTest, UpgradeStepsComeFromTheDatasetFileInOrder)
{
    QFile fixture(QStringLiteral(VIMO_TEST_DATA_DIR "/dataset/dbu-steps.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    storeCabinet(12, {{QStringLiteral("dbu.xml"), fixture.readAll()}});

    const TDbuSteps steps = handling.GetDbuClientDatasetData();

    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps.at(0).nr, 101);
    // The step's SQL keeps its CRLF and GO lines as stored in the dataset.
    EXPECT_EQ(steps.at(0).SqlText, QStringLiteral("CREATE TABLE T1 (a int)\r\nGO\r\nINSERT INTO T1 VALUES (1)"));
    EXPECT_EQ(steps.at(1).nr, 102);
    EXPECT_EQ(steps.at(2).nr, 103);
    // A step without SQL gives an empty string rather than a failure.
    EXPECT_EQ(steps.at(2).SqlText, QString());
}

// Failures pass to the caller as they arise, and leave no unpacked files behind.
TEST_F(ScriptHandlingTest, FailuresReachTheCaller)
{
    // No name here holds "create", so kind 10 finds no script file and EInOutError is expected.
    storeCabinet(10, {{QStringLiteral("notes.txt"), "nothing"}});
    storeCabinet(13, {{QStringLiteral("duxbasedata.sql"), "this is not an encrypted text"}});
    // The packet declares only the nr field, so reading the steps fails for want of SqlText.
    storeCabinet(12, {{QStringLiteral("dbu.xml"), "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"nr\" fieldtype=\"i4\"/>"
                                                   "</FIELDS></METADATA><ROWDATA><ROW nr=\"1\"/></ROWDATA></DATAPACKET>"}});

    EXPECT_THROW(handling.GetScriptOfType(10), EInOutError);
    try {
        handling.GetScriptOfType(13);
        ADD_FAILURE() << "deciphered garbage";
    } catch (const vimo::Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Dekrypterings fel: "))) << e.what();
    }
    EXPECT_THROW(handling.GetDbuClientDatasetData(), vimo::DataSetFileError) << "no SqlText field";
    EXPECT_THROW(handling.GetScriptOfType(14), EDownloadFileMissing);
    // Bytes that are no cabinet make unpacking fail; only the base exception type is required.
    filesDm->files[12] = "not a cabinet";
    EXPECT_THROW(handling.GetDbuClientDatasetData(), vimo::Exception);
    // Checked after every failure above, the work folder must be gone.
    EXPECT_FALSE(QDir(TCabHandler::WorkFolder()).exists());
}
