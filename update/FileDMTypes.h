#pragma once

// The types of the files database and the cloud update that the shell shares with the update
// subsystem. They belong beside TFileInfo in shell/FileTransferIfc.h; until they are there, the
// update units take them from here (move them over in one step and include that header).

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"
#include "shell/FileTransferIfc.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QIODevice;
class TFilesQuery;

enum class TDataFileStatus { Ok, DoesntExist, ExistsButMustBeUpdated };
enum class TLocalVersionType { NoExeFound, NoVersionInExe, VersionFound };

struct TLocalVersionResult {
    TLocalVersionType ResultType = TLocalVersionType::NoExeFound;
    QString Version;
};

struct TLocalCopyingResult {
    int Count = 0;
    QString ErrorString;
    QString TempReloadFile;

    void Zero()
    {
        Count = 0;
        ErrorString.clear();
        TempReloadFile.clear();
    }
    void RaiseErrorStringIfExists() const
    {
        if (!ErrorString.isEmpty())
            throw EVimoInfo(QStringLiteral("Information"), QStringLiteral("Alla paket kunde inte kopieras"),
                            ErrorString, QString(), true);
    }
};

using TUpdateFileEvent = std::function<void(const QString &)>;
using TDisplayProc = std::function<void(const QString &)>;

// An error of the files database: a text of its own, or the database error that caused it.
class EFileDatamoduleError : public vimo::Exception {
public:
    explicit EFileDatamoduleError(const QString &AMsg, std::exception_ptr AInner = nullptr)
        : vimo::Exception(AMsg), FInner(std::move(AInner))
    {
    }
    const std::exception_ptr &InnerException() const { return FInner; }

private:
    std::exception_ptr FInner;
};

class EDownloadFileMissing : public EVimoInfo {
public:
    using EVimoInfo::EVimoInfo;
    [[noreturn]] static void RaiseError(int AFileNr)
    {
        throw EDownloadFileMissing(QStringLiteral("Fel"), QStringLiteral("Fil saknas"),
                                   vimo::Format(QString::fromUtf8("Fil med internt nummer %d finns inte på servern."),
                                                AFileNr),
                                   QString(), false);
    }
};

class IRemoteFileInfo {
public:
    virtual ~IRemoteFileInfo() = default;
    virtual QString GetCurrentVersion(bool AReconnectFilesDB) = 0;
    virtual QString GetErrorString() = 0;
};

class ILocalFileDM : public IRemoteFileInfo {
public:
    virtual TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &ADisplayEvent,
                                                   const QString &AProgramPath,
                                                   const QString &AReportPath) = 0;
    virtual TDataFileStatus FileStatusInDb(const TFileInfo &AInfo) = 0;
    virtual TFilesQuery &GetFilesQuery() = 0;
    // A new stream owned by the caller, positioned at its end.
    virtual std::unique_ptr<QIODevice> GetFileStream(int AFileNr) = 0;
    virtual TLocalVersionResult GetLocalVersion(const QString &AProgramPath) = 0;
    virtual std::unique_ptr<QIODevice> OpenFileContent(int AFileId) = 0;
    virtual bool QueryLocateNr(int ANr) = 0;
    // The content is read from AStream's start.
    virtual void UpdateFileStorageWithFile(const TFileInfo &AInfo, TDataFileStatus AStatus,
                                           QIODevice &AStream) = 0;
};

class ICloudFileTransfer {
public:
    virtual ~ICloudFileTransfer() = default;
    virtual QString GetAddonsJsonString() = 0;
    virtual QString GetDownloadNewsInfo() = 0;
    virtual std::shared_ptr<IFileInfoList> GetFileInfoList() = 0;
    virtual bool GetForceUpdate() = 0;
    virtual QString GetUpdateInstrFileName() = 0;
    virtual void SetForceUpdate(bool AValue) = 0;
    virtual std::shared_ptr<IFileInfoList> UpdateFileStorage(const TDisplayProc &ADisplayEvent) = 0;
};
