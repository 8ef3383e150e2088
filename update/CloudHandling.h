#pragma once

#include "update/DownloadIfc.h"
#include "shellifc/FileTransferIfc.h"

#include <memory>

// Brings the files database up to the version the download server offers: downloads what is
// new, changed, selected or forced, then deletes the rows of files the list no longer names.
// The last list is kept, so selections made in it carry into the next update.
class TCloudHandling : public ICloudFileTransfer {
public:
    TCloudHandling(std::shared_ptr<ILocalFileDM> ALocalFileDM, std::shared_ptr<IDownloader> ADownloader);

    QString GetAddonsJsonString() override;
    QString GetDownloadNewsInfo() override;
    std::shared_ptr<IFileInfoList> GetFileInfoList() override;
    bool GetForceUpdate() override { return FForceUpdate; }
    QString GetUpdateInstrFileName() override;
    void SetForceUpdate(bool AValue) override { FForceUpdate = AValue; }
    std::shared_ptr<IFileInfoList> UpdateFileStorage(const TDisplayProc &ADisplayEvent) override;

private:
    bool UpdateOneFile(TFileInfo &AItem);
    void RemoveObsoleteFiles();

    TDisplayProc FDisplayEvent;
    std::shared_ptr<IDownloader> FDownloader;
    std::shared_ptr<IFileInfoList> FFileInfoList;
    bool FForceUpdate = false;
    std::shared_ptr<ILocalFileDM> FLocalFileDM;
};
