/*
 * Brings the local files database in line with the server's file list. GetFileInfoList fetches a
 * fresh list and marks for download each entry the user had selected before or whose stored status
 * is not Ok. UpdateFileStorage then downloads each marked entry through a temporary file into the
 * database and deletes stored files the list no longer names. The object keeps the last list and
 * the display callback between calls. Add-ons, news and update instructions go straight to the
 * downloader.
 */
#include "update/CloudHandling.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"
#include "platform/core/PrivateTemp.h"
#include "platform/folders/Paths.h"
#include "update/FileInfoList.h"
#include "update/FilesQuery.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryFile>

namespace {

const char *const SUpdateInstr = "UppdateringDuxVer8.pdf";

[[noreturn]] void RaiseNilArgument(const char *AName)
{
    throw vimo::Exception(vimo::Format("Specified argument cannot be nil: %s", QString::fromLatin1(AName)));
}

// A list the server sent without files would make every stored file look obsolete; it is
// refused before anything is downloaded or deleted.
void CheckUsableList(const IFileInfoList &AList)
{
    AList.CheckCorrectList();
    if (AList.GetCount() == 0)
        RaiseInfoInstr(QStringLiteral("Fel i fillista"),
                       QString::fromUtf8("Fillistan från servern innehåller inga filer"));
}

}  // namespace

TCloudHandling::TCloudHandling(std::shared_ptr<ILocalFileDM> ALocalFileDM,
                               std::shared_ptr<IDownloader> ADownloader)
    : FDownloader(std::move(ADownloader)), FLocalFileDM(std::move(ALocalFileDM))
{
    // Both collaborators are checked here so the other methods use them without null checks.
    if (!FLocalFileDM)
        RaiseNilArgument("data");
    if (!FDownloader)
        RaiseNilArgument("downloader");
}

QString TCloudHandling::GetAddonsJsonString()
{
    return FDownloader->GetAddOns();
}

QString TCloudHandling::GetDownloadNewsInfo()
{
    return FDownloader->GetNews();
}

std::shared_ptr<IFileInfoList> TCloudHandling::GetFileInfoList()
{
    // Selections are kept by file number because the list object is replaced below. An entry the
    // user ticked stays ticked when the new list names the same number.
    QSet<int> selected;
    for (int i = 0; FFileInfoList && i < FFileInfoList->GetCount(); ++i)
        if (FFileInfoList->GetItemByIndex(i)->IsSelected)
            selected.insert(FFileInfoList->GetItemByIndex(i)->FileNumber);

    FLocalFileDM->GetFilesQuery();  // an unreachable files database stops us before the server
    FFileInfoList = std::make_shared<TFileInfoList>();
    FFileInfoList->Setup(FDownloader->GetInfo());
    for (int i = 0; i < FFileInfoList->GetCount(); ++i) {
        TFileInfo &item = *FFileInfoList->GetItemByIndex(i);
        // For example, a file selected before with status Ok stays selected, and a file never
        // selected becomes selected when its status is anything but Ok.
        item.IsSelected = selected.contains(item.FileNumber)
                          || FLocalFileDM->FileStatusInDb(item) != TDataFileStatus::Ok;
    }
    return FFileInfoList;
}

std::shared_ptr<IFileInfoList> TCloudHandling::UpdateFileStorage(const TDisplayProc &ADisplayEvent)
{
    // The list is always refreshed first, so earlier selections carry over and the statuses are
    // current.
    GetFileInfoList();
    CheckUsableList(*FFileInfoList);
    // Stored for UpdateOneFile, which takes no parameter for it.
    FDisplayEvent = ADisplayEvent;
    for (int i = 0; i < FFileInfoList->GetCount(); ++i) {
        TFileInfo &item = *FFileInfoList->GetItemByIndex(i);
        if (UpdateOneFile(item))
            item.IsSelected = false;
    }
    RemoveObsoleteFiles();
    return FFileInfoList;
}

// The body goes to a private temporary file and from there into the database in pieces, so
// a file of hundreds of megabytes is never held in memory whole.
bool TCloudHandling::UpdateOneFile(TFileInfo &AItem)
{
    // NotSelected stays when the file is skipped. SelectedButFailed is set before any work is
    // done, so an exception leaves that value on the item.
    AItem.DownloadResult = TDownloadResult::NotSelected;
    const TDataFileStatus status = FLocalFileDM->FileStatusInDb(AItem);
    // FForceUpdate downloads every file, whatever its status or selection.
    if (!FForceUpdate && status == TDataFileStatus::Ok && !AItem.IsSelected)
        return false;
    if (FDisplayEvent)
        FDisplayEvent(vimo::Format(QString::fromUtf8(" - hämtar %s"), AItem.Description));
    AItem.DownloadResult = TDownloadResult::SelectedButFailed;
    // QTemporaryFile replaces the X's with a unique name and removes the file when body goes out
    // of scope.
    QTemporaryFile body(vimo::privateTempFolder() + QStringLiteral("/dlXXXXXX"));
    if (!body.open())
        throw vimo::Exception(vimo::Format("Kan inte skapa en temporär fil: %s", body.errorString()));
    FDownloader->DownloadFileToStream(AItem.FileName, body);
    if (!body.flush())
        throw vimo::Exception(body.errorString());
    // The status passed on is the one read before the download; it is not read again.
    FLocalFileDM->UpdateFileStorageWithFile(AItem, status, body);
    AItem.DownloadResult = TDownloadResult::SelectedSuccess;
    return true;
}

void TCloudHandling::RemoveObsoleteFiles()
{
    TFilesQuery &query = FLocalFileDM->GetFilesQuery();
    query.First();
    // Next is called only for kept rows. The loop relies on DeleteCurrent leaving the query on a
    // row not yet checked.
    while (!query.Eof()) {
        if (FFileInfoList->LocateFileNumber(query.Current().FileNumber))
            query.Next();
        else
            query.DeleteCurrent();
    }
}

QString TCloudHandling::GetUpdateInstrFileName()
{
    // includeTrailingDelimiter makes sure the sub-folder XVerktyg is joined to the temporary
    // folder with a separator.
    const QString folder = vimo::includeTrailingDelimiter(vimo::privateTempFolder()) + QStringLiteral("XVerktyg/");
    if (!QDir().mkpath(folder))
        throw vimo::Exception(vimo::Format("Mappen %s kan inte skapas", folder));
    const QString path = folder + QLatin1String(SUpdateInstr);
    QFile file(path);
    // The file is truncated before the download, so a shorter document leaves no old bytes behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw vimo::Exception(vimo::Format("Kan inte skapa filen %s: %s", path, file.errorString()));
    // Unlike the downloader's other requests in this class, this one calls Connect first.
    FDownloader->Connect();
    FDownloader->DownloadFileToStream(QLatin1String(SUpdateInstr), file);
    return path;
}
