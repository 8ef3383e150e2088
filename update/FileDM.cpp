/*
 * Serves the files database on top of TBaseFileDM. GetFilesQuery reconnects and rereads table
 * Files into the member query FilesQuery_, and every other member works on that query's current
 * row. FileStatusInDb moves the current row to a file number, and UpdateFileStorageWithFile then
 * either inserts a new row or overwrites that current row, so the status check must come just
 * before the write for the same file. GetFileStream wraps a stored file's content in an in-memory
 * device, GetLocalVersion reads the main program's version from a local folder, and
 * DownloadLocalFiles hands this module to a TLocalDownloader.
 */
#include "update/FileDM.h"

#include "foundation/VimoVerInfo.h"
#include "platform/folders/Paths.h"
#include "update/LocalDownloader.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace {

const char *const SMainProgram = "vimodux.exe";

// The program's path in AFolder. The server delivers its file names in any mix of case, which
// Windows ignores; here the exact name is tried first, then any name that differs only in case.
QString FindMainProgram(const QString &AFolder)
{
    const QString exact = AFolder + QLatin1String(SMainProgram);
    if (QFileInfo::exists(exact))
        return exact;
    // Names are sorted, so when several differ only in case the first in that order wins. AFolder
    // must already end with a delimiter, because names are appended directly.
    const QStringList names = QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names)
        if (name.compare(QLatin1String(SMainProgram), Qt::CaseInsensitive) == 0)
            return AFolder + name;
    return QString();
}

}  // namespace

TFileDM::TFileDM(vimo::DbConnectionPtr AConnection) : TBaseFileDM(std::move(AConnection)) {}

QString TFileDM::GetCurrentVersion(bool AReconnectFilesDB)
{
    return TBaseFileDM::GetCurrentVersion(AReconnectFilesDB);
}

QString TFileDM::GetErrorString()
{
    return TBaseFileDM::GetErrorString();
}

// Every call works on a fresh connection: the definition may have changed since the last one.
TFilesQuery &TFileDM::GetFilesQuery()
{
    ConnectFilesDbOrRaise();
    // Closing first makes open reconnect even when the connection was already open. An open
    // failure is rethrown as EFileDatamoduleError, carrying the original exception.
    FFileDbConnection->close();
    try {
        FFileDbConnection->open();
    } catch (const vimo::Exception &e) {
        throw EFileDatamoduleError(e.Message(), std::current_exception());
    }
    // Rereads every row and resets the current row to the first, so a position held by an earlier
    // caller is lost.
    FilesQuery_.Open();
    return FilesQuery_;
}

bool TFileDM::QueryLocateNr(int ANr)
{
    return FilesQuery_.Locate(ANr);
}

TDataFileStatus TFileDM::FileStatusInDb(const TFileInfo &AInfo)
{
    if (!QueryLocateNr(AInfo.FileNumber))
        return TDataFileStatus::DoesntExist;
    // Exact text: "8.01" and "8.1" are different versions to the download server.
    return FilesQuery_.Current().FileVersion == AInfo.Version
               ? TDataFileStatus::Ok
               : TDataFileStatus::ExistsButMustBeUpdated;
}

std::unique_ptr<QIODevice> TFileDM::GetFileStream(int AFileNr)
{
    if (!QueryLocateNr(AFileNr))
        EDownloadFileMissing::RaiseError(AFileNr);
    auto stream = std::make_unique<QBuffer>();
    stream->setData(FilesQuery_.ContentOfCurrent());
    stream->open(QIODevice::ReadWrite);
    // The stream is left at its end, so a reader must seek back first, as the copying in the local
    // download does.
    stream->seek(stream->size());
    return stream;
}

std::unique_ptr<QIODevice> TFileDM::OpenFileContent(int AFileId)
{
    GetFilesQuery();
    return GetFileStream(AFileId);
}

void TFileDM::UpdateFileStorageWithFile(const TFileInfo &AInfo, TDataFileStatus AStatus,
                                        QIODevice &AStream)
{
    TFileRow row;
    row.FileNumber = AInfo.FileNumber;
    row.FileVersion = AInfo.Version;
    // Only the master-version file stores its version in MasterVersion; every other row gets a
    // null value typed as text.
    row.MasterVersion = AInfo.IsMasterVersion ? QVariant(AInfo.Version)
                                              : QVariant(QMetaType::fromType<QString>());
    row.FileName = AInfo.FileName;
    row.Description = AInfo.Description;
    row.Target = AInfo.Target;
    // The query reads content from the device's current position, so rewinding stores the whole
    // file even when the caller left the device at its end.
    AStream.seek(0);
    if (AStatus == TDataFileStatus::DoesntExist)
        FilesQuery_.Insert(row, AStream);
    else
        FilesQuery_.UpdateCurrent(row, AStream);
}

TLocalVersionResult TFileDM::GetLocalVersion(const QString &AProgramPath)
{
    TLocalVersionResult result;
    const QString file = FindMainProgram(vimo::includeTrailingDelimiter(AProgramPath));
    if (file.isEmpty()) {
        result.ResultType = TLocalVersionType::NoExeFound;
        return result;
    }
    result.Version = TVimoVerUtils::GetVersionStrForFile(file);
    result.ResultType = result.Version.isEmpty() ? TLocalVersionType::NoVersionInExe
                                                 : TLocalVersionType::VersionFound;
    return result;
}

TLocalCopyingResult TFileDM::DownloadLocalFiles(const TUpdateFileEvent &ADisplayEvent,
                                                const QString &AProgramPath,
                                                const QString &AReportPath)
{
    // shared_from_this requires this object to be owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    TLocalDownloader downloader(shared_from_this(), AProgramPath, AReportPath);
    return downloader.FetchFromLocalServer(ADisplayEvent);
}
