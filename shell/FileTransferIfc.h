#pragma once

// Header only: the vocabulary of the update road that the shell and the update subsystem share.
// Both include it; neither library has to link the other for it.

#include <QString>

// Outcome of the last cloud update for one listed file.
enum class TDownloadResult { NotSelected, SelectedButFailed, SelectedSuccess };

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

class IFileInfoList {
public:
    virtual ~IFileInfoList() = default;

    virtual void CheckCorrectList() const = 0;
    virtual int GetCount() const = 0;
    virtual TFileInfo *GetItemByIndex(int AIndex) const = 0;
    virtual TFileInfo *GetMasterVersionItem() const = 0;  // nullptr when none is marked
    virtual bool LocateFileNumber(int ANr) const = 0;
    virtual void Setup(const QString &AInfoString) = 0;
    virtual int SentCount() const = 0;
};
