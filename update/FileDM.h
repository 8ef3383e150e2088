#pragma once

#include "shellifc/FileTransferIfc.h"
#include "update/BaseFileDM.h"

#include <memory>

// The files database as the rest of the system sees it: the query over table Files, the
// stored files by number, the writing of downloaded files, the local copy and the version of
// the product's main program on this computer. One instance for the run; it must be held by a
// shared_ptr (the local copy it starts holds it too).
class TFileDM : public TBaseFileDM,
                public ILocalFileDM,
                public std::enable_shared_from_this<TFileDM> {
public:
    explicit TFileDM(vimo::DbConnectionPtr AConnection = {});

    QString GetCurrentVersion(bool AReconnectFilesDB) override;
    QString GetErrorString() override;

    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &ADisplayEvent,
                                           const QString &AProgramPath,
                                           const QString &AReportPath) override;
    TDataFileStatus FileStatusInDb(const TFileInfo &AInfo) override;
    TFilesQuery &GetFilesQuery() override;
    std::unique_ptr<QIODevice> GetFileStream(int AFileNr) override;
    TLocalVersionResult GetLocalVersion(const QString &AProgramPath) override;
    std::unique_ptr<QIODevice> OpenFileContent(int AFileId) override;
    bool QueryLocateNr(int ANr) override;
    void UpdateFileStorageWithFile(const TFileInfo &AInfo, TDataFileStatus AStatus,
                                   QIODevice &AStream) override;
};
