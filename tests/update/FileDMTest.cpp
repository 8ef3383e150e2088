/*
 * Checks TFileDM, the data module over the files database that is reached through the connection
 * definition named FILESDBSETTINGS, here backed by a SQLite file from FilesDbTest. It covers
 * reading the current master version and its error text, comparing stored versions, inserting and
 * updating rows with content from a stream, reading content back, and the version of a local main
 * program. Rows are seeded with addRow and checked with column, which reads a single value
 * straight from the Files table, so the module's writes are verified without going through its own
 * reads. The tests remove, add or modify the definition to make the database missing, unreachable
 * or different.
 */
#include "update/FileDM.h"

#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"
#include "tests/update/FilesDbFixture.h"
#include "update/FilesQuery.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

// Name of the connection definition that the tests remove, add or repoint in ConnectionDefManager.
const char *const kFilesDef = "FILESDBSETTINGS";

// SQLite parameters for a given file. They serve both as the module's definition and for a direct
// connection that edits a copy of the database.
vimo::ConnectionParams sqliteParams(const QString &AFile)
{
    vimo::ConnectionParams params;
    params.setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    params.setValue(QStringLiteral("Database"), AFile);
    return params;
}

class FilesModule : public FilesDbTest {
protected:
    // Target 3 and the name and description built from the number are fixed, so stored columns can
    // be compared after a write; only number, version and master flag vary.
    TFileInfo info(int ANr, const QString &AVersion, bool AMaster = false)
    {
        TFileInfo item;
        item.FileNumber = ANr;
        item.Version = AVersion;
        item.FileName = QStringLiteral("file%1.dll").arg(ANr);
        item.Description = QStringLiteral("Fil %1").arg(ANr);
        item.IsMasterVersion = AMaster;
        item.Target = 3;
        return item;
    }

    QVariant column(const char *ACol, int ANr)
    {
        // Column name and number are pasted into the SQL text, so only constant column names from
        // the tests go here.
        return scalar(QStringLiteral("SELECT %1 FROM Files WHERE FileNumber = %2").arg(QLatin1String(ACol)).arg(ANr));
    }

    std::shared_ptr<TFileDM> FDm = std::make_shared<TFileDM>();
};

}  // namespace

TEST_F(FilesModule, CurrentVersionIsEmptyWithItsReasonWhenTheDatabaseCannotBeReached)
{
    // With the definition gone, GetCurrentVersion returns an empty string instead of throwing and
    // leaves the reason in GetErrorString. A path in a missing folder cannot be opened, which
    // again gives an empty version with a non-empty error.
    vimo::ConnectionDefManager::instance().remove(QLatin1String(kFilesDef));
    EXPECT_EQ(FDm->GetCurrentVersion(false), QString());
    EXPECT_EQ(FDm->GetErrorString(), QString::fromUtf8("Parametervärden saknas"));

    vimo::ConnectionDefManager::instance().add(
        QLatin1String(kFilesDef), sqliteParams(path(QStringLiteral("no/such/folder/files.db"))));
    EXPECT_EQ(FDm->GetCurrentVersion(false), QString());
    EXPECT_FALSE(FDm->GetErrorString().isEmpty()) << "the connection error is kept for the caller";
}

TEST_F(FilesModule, CurrentVersionIsTheMasterRowsAndReconnectingReadsItAnew)
{
    // A table without a master row also gives an empty version but an empty error string, so
    // callers must read GetErrorString to tell a failure from no master.
    addRow(1, QStringLiteral("a.dll"), QStringLiteral("8.1"), 1, "a");
    EXPECT_EQ(FDm->GetCurrentVersion(false), QString()) << "no master row is no error";
    EXPECT_EQ(FDm->GetErrorString(), QString());

    // The last argument fills MasterVersion, which is the value GetCurrentVersion returns.
    addRow(2, QStringLiteral("Vimo.cab"), QStringLiteral("8.2.0.1"), 1, "m", QString(), QStringLiteral("8.2.0.1"));
    EXPECT_EQ(FDm->GetCurrentVersion(false), QStringLiteral("8.2.0.1"));

    // The definition now names another database: only a reconnect reaches it.
    const QString other = path(QStringLiteral("other.db"));
    QFile::copy(path(QStringLiteral("files.db")), other);
    {
        vimo::OdbcConnection connection;
        connection.params() = sqliteParams(other);
        connection.execute(QStringLiteral("UPDATE Files SET MasterVersion = '9.0' WHERE FileNumber = 2"));
    }
    vimo::ConnectionDefManager::instance().modify(QLatin1String(kFilesDef), sqliteParams(other));
    EXPECT_EQ(FDm->GetCurrentVersion(false), QStringLiteral("8.2.0.1"));
    EXPECT_EQ(FDm->GetCurrentVersion(true), QStringLiteral("9.0"));
}

TEST_F(FilesModule, QueryOpeningOperationsRaiseFilesDatabaseErrors)
{
    // Unlike GetCurrentVersion, these operations throw EFileDatamoduleError. A missing definition
    // gives the parameter message with no inner exception; an unreachable database keeps the
    // connection error as the inner exception.
    vimo::ConnectionDefManager::instance().remove(QLatin1String(kFilesDef));
    try {
        FDm->GetFilesQuery();
        ADD_FAILURE() << "no error without a definition";
    } catch (const EFileDatamoduleError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Parametervärden saknas"));
        EXPECT_FALSE(e.InnerException());
    }

    vimo::ConnectionDefManager::instance().add(
        QLatin1String(kFilesDef), sqliteParams(path(QStringLiteral("no/such/folder/files.db"))));
    try {
        FDm->OpenFileContent(1);
        ADD_FAILURE() << "no error for an unreachable database";
    } catch (const EFileDatamoduleError &e) {
        EXPECT_TRUE(e.InnerException()) << "the connection error is kept as the inner error";
    }
}

TEST_F(FilesModule, StatusComparesTheStoredVersionTextExactly)
{
    // Versions are compared as text: "8.1" and "8.01 " both differ from the stored "8.01" and need
    // an update, and a number with no row does not exist. GetFilesQuery is called first, so the
    // query is open before any status is looked up.
    addRow(1, QStringLiteral("a.dll"), QStringLiteral("8.01"), 1, "a");
    FDm->GetFilesQuery();
    const struct {
        int nr;
        const char *version;
        TDataFileStatus status;
    } cases[] = {
        {1, "8.01", TDataFileStatus::Ok},
        {1, "8.1", TDataFileStatus::ExistsButMustBeUpdated},
        {1, "8.01 ", TDataFileStatus::ExistsButMustBeUpdated},
        {2, "8.01", TDataFileStatus::DoesntExist},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FDm->FileStatusInDb(info(c.nr, QLatin1String(c.version))), c.status)
            << c.nr << " " << c.version;
}

TEST_F(FilesModule, StoringInsertsNewRowsAndUpdatesLocatedOnesInPlace)
{
    // An update keeps the row key Unr and overwrites version, name, target and content; an item
    // not marked master sets MasterVersion to NULL. The stream stands after "new content" when
    // passed, yet the full text is stored, so it is read from its start.
    addRow(1, QStringLiteral("old.dll"), QStringLiteral("8.0"), 1, "old", QString(), QStringLiteral("8.0"));
    const QString unr = column("Unr", 1).toString();
    FDm->GetFilesQuery();

    // The content is read from the stream's start, wherever the stream stands.
    QBuffer changed;
    changed.open(QIODevice::ReadWrite);
    changed.write("new content");
    const TFileInfo item1 = info(1, QStringLiteral("8.1"));
    ASSERT_EQ(FDm->FileStatusInDb(item1), TDataFileStatus::ExistsButMustBeUpdated);
    FDm->UpdateFileStorageWithFile(item1, TDataFileStatus::ExistsButMustBeUpdated, changed);

    EXPECT_EQ(column("Unr", 1).toString(), unr);
    EXPECT_EQ(column("FileVersion", 1).toString(), QStringLiteral("8.1"));
    EXPECT_TRUE(column("MasterVersion", 1).isNull()) << "a file that is no longer the master keeps no master version";
    EXPECT_EQ(column("FileName", 1).toString(), QStringLiteral("file1.dll"));
    EXPECT_EQ(column("Target", 1).toInt(), 3);
    EXPECT_EQ(column("Content", 1).toByteArray(), "new content");

    QBuffer added;
    added.open(QIODevice::ReadWrite);
    added.write("master");
    // A new master row stores its version as MasterVersion and gets a fresh Unr; parsing it with
    // QUuid and comparing the text without case checks that it is a braced GUID.
    // GetCurrentVersion(true) then finds this row.
    const TFileInfo item2 = info(2, QStringLiteral("8.1.0.7"), true);
    ASSERT_EQ(FDm->FileStatusInDb(item2), TDataFileStatus::DoesntExist);
    FDm->UpdateFileStorageWithFile(item2, TDataFileStatus::DoesntExist, added);

    EXPECT_EQ(column("MasterVersion", 2).toString(), QStringLiteral("8.1.0.7"));
    EXPECT_EQ(column("Content", 2).toByteArray(), "master");
    EXPECT_TRUE(QUuid::fromString(column("Unr", 2).toString()).toString().compare(column("Unr", 2).toString(),
                                                                                   Qt::CaseInsensitive) == 0)
        << "the key is a braced GUID: " << column("Unr", 2).toString().toStdString();
    EXPECT_EQ(FDm->GetCurrentVersion(true), QStringLiteral("8.1.0.7"));
}

TEST_F(FilesModule, FileStreamHoldsTheStoredBytesOrNamesTheMissingNumber)
{
    // The content has a NUL at index 3 and nine bytes in all, so it must be stored and read as
    // binary, not cut at the zero. OpenFileContent returns the device left at its end, so readers
    // must seek to 0 first.
    addRow(5, QStringLiteral("a.cab"), QStringLiteral("1"), 1, QByteArray("cab\0bytes", 9));
    const std::unique_ptr<QIODevice> stream = FDm->OpenFileContent(5);
    EXPECT_EQ(stream->pos(), 9) << "left at its end";
    stream->seek(0);
    EXPECT_EQ(stream->readAll(), QByteArray("cab\0bytes", 9));

    try {
        // A number with no row raises EDownloadFileMissing whose message names the internal
        // number.
        FDm->GetFileStream(42);
        ADD_FAILURE() << "no error for a missing file number";
    } catch (const EDownloadFileMissing &e) {
        EXPECT_EQ(e.Instr(), QStringLiteral("Fil saknas"));
        EXPECT_EQ(e.Message(), QString::fromUtf8("Fil med internt nummer 42 finns inte på servern."));
    }
}

TEST_F(FilesModule, LocalVersionOfTheMainProgram)
{
    // An empty folder gives NoExeFound and an empty version. The executable is then copied under
    // an upper-case extension, and the folder must be found with and without a trailing slash; the
    // expected version is the one the copied test executable carries.
    const QString folder = path(QStringLiteral("prog"));
    QDir().mkpath(folder);
    TLocalVersionResult result = FDm->GetLocalVersion(folder);
    EXPECT_EQ(result.ResultType, TLocalVersionType::NoExeFound);
    EXPECT_EQ(result.Version, QString());

    // The server delivers the name in its own mix of case; Windows does not mind, so neither
    // may we.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIMO_TEST_DATA_DIR "/pe/full64.exe"), folder + QStringLiteral("/VimoDUX.EXE")));
    for (const QString &given : {folder, folder + QLatin1Char('/')}) {
        result = FDm->GetLocalVersion(given);
        EXPECT_EQ(result.ResultType, TLocalVersionType::VersionFound) << given.toStdString();
        EXPECT_EQ(result.Version, QStringLiteral("8.1.2.608"));
    }
}
