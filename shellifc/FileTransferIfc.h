#pragma once

// Header only: the vocabulary of the update road that the shell, the update subsystem and the
// download report share. They all include it; none of their libraries has to link another's
// for it. Every function here is inline.

#include "database/MsSqlErrorTypUtils.h"
#include "foundation/MsSqlErrorUtils.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoCommonStringUtils.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/messages/MessageManager.h"
#include "platform/odbc/OdbcError.h"
#include "shellifc/DuxFileIfc.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QIODevice;
class TFilesQuery;

// Outcome of the last cloud update for one listed file.
enum class TDownloadResult { NotSelected, SelectedButFailed, SelectedSuccess };
// State of a listed file in table Files: same version stored; no row; row with another version.
enum class TDataFileStatus { Ok, DoesntExist, ExistsButMustBeUpdated };
// Result of looking for the product's main program in a folder.
enum class TLocalVersionType { NoExeFound, NoVersionInExe, VersionFound };

// One file of the download server's file list. Owned by the list; its fields are read and
// written directly by the list, the cloud update and the download report.
class TFileInfo {
public:
    int FileNumber = 0;
    QString Description;
    QString FileName;
    QString Version;
    bool IsMasterVersion = false;
    bool IsAdminProgram = false;
    int Target = 0;
    bool IsSelected = false;
    TDownloadResult DownloadResult = TDownloadResult::NotSelected;

    bool SentSuccess() const { return DownloadResult == TDownloadResult::SelectedSuccess; }
    // A download was attempted, whether it succeeded or not.
    bool ShouldTryToSend() const { return DownloadResult != TDownloadResult::NotSelected; }
};

struct TLocalVersionResult {
    TLocalVersionType ResultType = TLocalVersionType::NoExeFound;
    QString Version;  // set only when the program file was found
};

// What a local copy did: files copied or unpacked, the collected error texts, and the path of
// the tool's own new executable in the temporary folder (empty when none came).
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
            RaiseInfoInstr(QString::fromUtf8("Alla paket kunde inte kopieras"), ErrorString);
    }
};

// Progress callbacks taking one text: the local copy's (the description of each file before
// it is copied) and the cloud update's.
using TUpdateFileEvent = std::function<void(const QString &AText)>;
using TDisplayProc = std::function<void(const QString &AText)>;

// A file number that the files database has no row for.
class EDownloadFileMissing : public EVimoInfo {
public:
    using EVimoInfo::EVimoInfo;

    [[noreturn]] static void RaiseError(int AFileNr)
    {
        throw EDownloadFileMissing(
            QString::fromUtf8("Fel"), QString::fromUtf8("Fil saknas"),
            vimo::Format(QString::fromUtf8("Fil med internt nummer %d finns inte på servern."), AFileNr),
            QString(), false);
    }
};

// An error of the files database: a text of its own, or the database error that caused it,
// kept as the inner error (raise it inside the catch block with std::current_exception()).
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

// The broadcast form of an EFileDatamoduleError: the texts the main window shows for it,
// built once from the error and, when there is one, its inner database error.
class TFileDatamoduleErrorMessage : public vimo::Message {
public:
    explicit TFileDatamoduleErrorMessage(const EFileDatamoduleError &AException)
        : FException(&AException), FInnerException(AException.InnerException())
    {
        FContent = AException.Message();
        if (FInnerException)
            BuildFromInner();
    }

    QString ErrorInstr() const { return QString::fromUtf8("Problem i fildatabasen"); }
    const QString &ErrorContent() const { return FContent; }
    const QString &ErrorExpl() const { return FExpl; }

    // The error it was built from: valid only while that error lives (the handler publishes
    // the message while it still holds the error).
    const EFileDatamoduleError *Exception() const { return FException; }
    const std::exception_ptr &InnerException() const { return FInnerException; }

private:
    void BuildFromInner()
    {
        try {
            std::rethrow_exception(FInnerException);
        } catch (const vimo::OdbcError &inner) {
            BuildFromSqlError(inner);
        } catch (const vimo::Exception &inner) {
            FContent = inner.Message();
        } catch (const std::exception &inner) {
            FContent = QString::fromUtf8(inner.what());
        } catch (...) {
            // Nothing readable in it: the outer message stands.
        }
    }

    void BuildFromSqlError(const vimo::OdbcError &AInner)
    {
        const QString cantLogIn = QString::fromUtf8("Kan inte logga in i databasen");
        switch (AInner.kind()) {
        case vimo::DbErrorKind::UserPasswordInvalid:
            FContent = TErrorTypUtils::MsSqlExceptionToErrorTyp(AInner) == TMsSqlErrorTyp::LoginFailed
                           ? cantLogIn
                           : QString::fromUtf8("Databasen inte tillgänglig");
            break;
        case vimo::DbErrorKind::ServerGone:
            FContent = cantLogIn;
            break;
        default:
            break;  // the outer message stands
        }
        TMsSqlErrorUtil split(AInner.Message());
        FContent = TVimoStrObj::AddToString(FContent, split.GetMessageText(), QStringLiteral("\r"));
        FExpl = AInner.Message();
    }

    const EFileDatamoduleError *FException;
    std::exception_ptr FInnerException;
    QString FContent;
    QString FExpl;
};

class IFileInfoList {
public:
    virtual ~IFileInfoList() = default;

    // Raises on the first item with a missing value.
    virtual void CheckCorrectList() const = 0;
    virtual int GetCount() const = 0;
    virtual TFileInfo *GetItemByIndex(int AIndex) const = 0;
    virtual TFileInfo *GetMasterVersionItem() const = 0;  // nullptr when none is marked
    virtual bool LocateFileNumber(int ANr) const = 0;
    // Parses the file-list text and adds its items.
    virtual void Setup(const QString &AInfoString) = 0;
    // Items whose download was attempted.
    virtual int SentCount() const = 0;
};

using IFileInfoListPtr = std::shared_ptr<IFileInfoList>;

// The cloud update of the files database.
class ICloudFileTransfer {
public:
    virtual ~ICloudFileTransfer() = default;

    virtual QString GetAddonsJsonString() = 0;
    // The news document (rich text).
    virtual QString GetDownloadNewsInfo() = 0;
    // A fresh file list with the selections marked.
    virtual std::shared_ptr<IFileInfoList> GetFileInfoList() = 0;
    virtual bool GetForceUpdate() = 0;
    // Path of the downloaded update-instruction document.
    virtual QString GetUpdateInstrFileName() = 0;
    virtual void SetForceUpdate(bool AValue) = 0;
    // Downloads what is needed into the files database; the list tells each item's outcome.
    virtual std::shared_ptr<IFileInfoList> UpdateFileStorage(const TDisplayProc &ADisplayEvent) = 0;
};

using ICloudFileTransferPtr = std::shared_ptr<ICloudFileTransfer>;

// The files-database module.
class ILocalFileDM : public IRemoteFileInfo {
public:
    // Copies the stored files to this computer.
    virtual TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &ADisplayEvent,
                                                   const QString &AProgramPath,
                                                   const QString &AReportPath) = 0;
    virtual TDataFileStatus FileStatusInDb(const TFileInfo &AInfo) = 0;
    // The open query over table Files after a fresh connection.
    virtual TFilesQuery &GetFilesQuery() = 0;
    // A new stream owned by the caller with the stored content of a file number.
    virtual std::unique_ptr<QIODevice> GetFileStream(int AFileNr) = 0;
    virtual TLocalVersionResult GetLocalVersion(const QString &AProgramPath) = 0;
    // Like GetFileStream, after a fresh connection.
    virtual std::unique_ptr<QIODevice> OpenFileContent(int AFileId) = 0;
    // Moves the query to the row of a file number.
    virtual bool QueryLocateNr(int ANr) = 0;
    // Inserts or updates the row of a downloaded file; the content is read from AStream's start.
    virtual void UpdateFileStorageWithFile(const TFileInfo &AInfo, TDataFileStatus AStatus,
                                           QIODevice &AStream) = 0;
};

using ILocalFileDMPtr = std::shared_ptr<ILocalFileDM>;
