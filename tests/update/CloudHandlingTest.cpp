/*
 * Tests TCloudHandling, which brings the Files table of the files database in line with a file
 * list served by a local download server. `fileList` and `item` write that list as CRLF-separated
 * sections. The fixture points the downloader it shares with FCloud at the server, and FShow
 * gathers the progress lines. The tests read rows back through `column` and `content` and count
 * the server's requests by method.
 */
#include "update/CloudHandling.h"

#include "platform/odbc/ConnectionDefs.h"
#include "tests/support/DownloadServerFixture.h"
#include "tests/update/FilesDbFixture.h"
#include "update/Downloader.h"
#include "update/FileDM.h"

namespace {

QByteArray fileList(const QList<QByteArray> &AItems)
{
    // For two items this gives `[files]`, `count=2`, then `[file1]` and `[file2]`, each followed
    // by its item's lines; sections are numbered from 1.
    QByteArray text = "[files]\r\ncount=" + QByteArray::number(AItems.size()) + "\r\n";
    for (int i = 0; i < AItems.size(); ++i)
        text += "[file" + QByteArray::number(i + 1) + "]\r\n" + AItems.at(i);
    return text;
}

QByteArray item(int nr, const char *name, const char *version, bool master = false)
{
    // The description is `Fil <nr>`, which is what the progress lines show; `target` is always 1.
    return "nr=" + QByteArray::number(nr) + "\r\ndescription=Fil " + QByteArray::number(nr)
           + "\r\nfilename=" + name + "\r\nversion=" + version + "\r\nismaster=" + (master ? "1" : "0")
           + "\r\ntarget=1\r\n";
}

class CloudUpdate : public FilesDbTest {
protected:
    void SetUp() override
    {
        FilesDbTest::SetUp();
        // FCloud holds this same downloader, so the URL and password set here reach its downloads.
        FDownloader->SetURL(FServer.baseUrl());
        FDownloader->SetPassword(DownloadServerFixture::defaultPassword());
    }

    QString column(const char *col, int nr)
    {
        // The column name goes into the SQL text as it stands; only the fixed names of these tests
        // are passed.
        return scalar(QStringLiteral("SELECT %1 FROM Files WHERE FileNumber = %2").arg(QLatin1String(col)).arg(nr))
            .toString();
    }
    QByteArray content(int nr)
    {
        return scalar(QStringLiteral("SELECT Content FROM Files WHERE FileNumber = %1").arg(nr)).toByteArray();
    }

    DownloadServerFixture FServer;
    std::shared_ptr<TDownloader> FDownloader = std::make_shared<TDownloader>();
    std::shared_ptr<TFileDM> FDm = std::make_shared<TFileDM>();
    // Declared after FDm and FDownloader, so both exist when it is built from them.
    TCloudHandling FCloud{FDm, FDownloader};
    QStringList FShown;
    TDisplayProc FShow = [this](const QString &text) { FShown << text; };
};

}  // namespace

TEST_F(CloudUpdate, DownloadsNewAndChangedFilesAndDeletesTheUnlisted)
{
    addRow(1, QStringLiteral("same.dll"), QStringLiteral("8.1"), 1, "same old");
    addRow(2, QStringLiteral("changed.dll"), QStringLiteral("8.01"), 1, "old", QString(), QStringLiteral("8.01"));
    addRow(9, QStringLiteral("gone.dll"), QStringLiteral("1"), 1, "gone");
    // The key is read before the update so the test can check that updating row 2 keeps it.
    const QString unr2 = column("Unr", 2);
    FServer.setFileList(fileList({item(1, "same.dll", "8.1"), item(2, "changed.dll", "8.1"),
                                  item(3, "ny fil.dll", "8.1", true)}));
    FServer.setFile(QStringLiteral("changed.dll"), "new 2");
    FServer.setFile(QStringLiteral("ny fil.dll"), "new 3");

    const std::shared_ptr<IFileInfoList> list = FCloud.UpdateFileStorage(FShow);

    // Only files 2 and 3 are fetched: file 1 is listed with the version the table already has.
    EXPECT_EQ(FShown, (QStringList{QString::fromUtf8(" - hämtar Fil 2"), QString::fromUtf8(" - hämtar Fil 3")}));
    EXPECT_EQ(list->SentCount(), 2);
    // Index 0, unchanged, is never selected; index 1 is selected, downloaded and then has its
    // selection cleared.
    EXPECT_EQ(list->GetItemByIndex(0)->DownloadResult, TDownloadResult::NotSelected);
    EXPECT_EQ(list->GetItemByIndex(1)->DownloadResult, TDownloadResult::SelectedSuccess);
    EXPECT_FALSE(list->GetItemByIndex(1)->IsSelected);
    // Rows 1, 2 and 3 remain; row 9, which the list does not name, is deleted.
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(content(1), "same old");
    EXPECT_EQ(content(2), "new 2");
    EXPECT_EQ(column("Unr", 2), unr2) << "an update keeps the row's key";
    EXPECT_TRUE(scalar(QStringLiteral("SELECT MasterVersion FROM Files WHERE FileNumber = 2")).isNull());
    EXPECT_EQ(content(3), "new 3");
    EXPECT_EQ(column("MasterVersion", 3), QStringLiteral("8.1"));
    // The current version comes from item 3, the one marked as master.
    EXPECT_EQ(FDm->GetCurrentVersion(true), QStringLiteral("8.1"));
    EXPECT_EQ(FServer.count(QStringLiteral("GET")), 2);

    // The log is cleared so the counts below cover the forced run only.
    FServer.clearLog();
    FServer.setFile(QStringLiteral("same.dll"), "same new");
    FCloud.SetForceUpdate(true);
    FCloud.UpdateFileStorage(FShow);
    EXPECT_EQ(FServer.count(QStringLiteral("GET")), 3) << "force fetches every listed file";
    EXPECT_EQ(FServer.count(QStringLiteral("INF")), 0) << "the list of the run is reused";
    EXPECT_EQ(content(1), "same new");
}

TEST_F(CloudUpdate, AListThatCannotBeTrustedDeletesAndDownloadsNothing)
{
    const QList<QByteArray> lists = {
        QByteArray(),                                                 // empty answer
        "<html>Service unavailable</html>",                           // not a file list
        fileList({}),                                                 // no files
        fileList({item(1, "a.dll", "1", true), "description=x\r\n"}),  // an item without number
    };
    // Each bad list starts from the same two rows and must throw EVimoInfo, leave both rows as
    // they were and fetch no file.
    for (const QByteArray &text : lists) {
        SCOPED_TRACE(text.toStdString());
        scalar(QStringLiteral("DELETE FROM Files"));
        addRow(1, QStringLiteral("a.dll"), QStringLiteral("0"), 1, "kept");
        addRow(7, QStringLiteral("b.dll"), QStringLiteral("0"), 1, "kept");
        FServer.setFileList(text);
        FServer.setFile(QStringLiteral("a.dll"), "new");
        TDownloader downloader;  // a fresh run: the list is fetched anew
        downloader.SetURL(FServer.baseUrl());
        downloader.SetPassword(DownloadServerFixture::defaultPassword());
        // The downloader lives on the stack, so the shared_ptr is given a deleter that does
        // nothing.
        TCloudHandling cloud(FDm, std::shared_ptr<IDownloader>(&downloader, [](IDownloader *) {}));
        FServer.clearLog();
        EXPECT_THROW(cloud.UpdateFileStorage(FShow), EVimoInfo);
        EXPECT_EQ(rowCount(), 2);
        EXPECT_EQ(content(1), "kept");
        EXPECT_EQ(FServer.count(QStringLiteral("GET")), 0);
    }
}

TEST_F(CloudUpdate, AListWithoutMasterVersionIsUsedLikeAnyOther)
{
    addRow(9, QStringLiteral("gone.dll"), QStringLiteral("1"), 1, "gone");
    // No item is marked master, yet the file is fetched and row 9 is still deleted.
    FServer.setFileList(fileList({item(1, "a.dll", "2")}));
    FServer.setFile(QStringLiteral("a.dll"), "new");
    FCloud.UpdateFileStorage(FShow);
    EXPECT_EQ(content(1), "new");
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(CloudUpdate, AFailedDownloadStopsTheUpdateAndStaysSelectedForTheNextOne)
{
    addRow(9, QStringLiteral("old.dll"), QStringLiteral("1"), 1, "kept until a full update");
    // The files are fetched in list order, so a.dll arrives before b.dll fails; row 9 survives
    // because no deletion happens after a failure.
    FServer.setFileList(fileList({item(1, "a.dll", "2", true), item(2, "b.dll", "2"), item(3, "c.dll", "2")}));
    FServer.setFile(QStringLiteral("a.dll"), "A");
    FServer.setFile(QStringLiteral("c.dll"), "C");  // b.dll is missing on the server

    EXPECT_ANY_THROW(FCloud.UpdateFileStorage(FShow));
    // The list of the failed run keeps its selection: item 0 is done, and item 1 stays selected
    // for the next run.
    const std::shared_ptr<IFileInfoList> list = FCloud.GetFileInfoList();
    EXPECT_EQ(content(1), "A");
    EXPECT_EQ(rowCount(), 2) << "nothing is deleted after a failure";
    EXPECT_FALSE(list->GetItemByIndex(0)->IsSelected);
    EXPECT_TRUE(list->GetItemByIndex(1)->IsSelected);

    FServer.setFile(QStringLiteral("b.dll"), "B");
    // The next run fetches b and c, then deletes row 9, leaving rows 1, 2 and 3.
    FCloud.UpdateFileStorage(FShow);
    EXPECT_EQ(content(2), "B");
    EXPECT_EQ(content(3), "C");
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(CloudUpdate, AnUnreachableFilesDatabaseStopsBeforeTheServerIsAsked)
{
    // Without the connection definition the update fails with EFileDatamoduleError before any
    // request reaches the server.
    vimo::ConnectionDefManager::instance().remove(QStringLiteral("FILESDBSETTINGS"));
    EXPECT_THROW(FCloud.UpdateFileStorage(FShow), EFileDatamoduleError);
    EXPECT_TRUE(FServer.requestTargets().isEmpty());
}

TEST_F(CloudUpdate, MissingServicesAreRefusedByName)
{
    try {
        // A null data module is refused with a message that names `data`; a null downloader alone
        // is refused too.
        TCloudHandling cloud(nullptr, nullptr);
        FAIL();
    } catch (const vimo::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Specified argument cannot be nil: data"));
    }
    EXPECT_THROW(TCloudHandling(FDm, nullptr), vimo::Exception);
}

TEST_F(CloudUpdate, TheUpdateInstructionsLandInThePrivateTemporaryFolder)
{
    // The server holds the file, and the test expects the saved copy in an XVerktyg folder under
    // the fixture's temporary folder, with the same bytes.
    FServer.setFile(QStringLiteral("UppdateringDuxVer8.pdf"), "%PDF");
    const QString path = FCloud.GetUpdateInstrFileName();
    EXPECT_TRUE(path.startsWith(FTmp.path())) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/XVerktyg/UppdateringDuxVer8.pdf")));
    EXPECT_EQ(readFile(path), "%PDF");
}
