#pragma once

#include "shellifc/FileTransferIfc.h"

// A file list of the tests' own: a master-version item with the given outcome, and one other
// file that was downloaded.
class TTestFileList : public IFileInfoList {
public:
    explicit TTestFileList(TDownloadResult AMasterResult)
    {
        FMaster.FileNumber = 17;
        FMaster.Description = QString::fromUtf8("Dux huvudprogram åäö");
        FMaster.Version = QStringLiteral("8.2.0.1");
        FMaster.IsMasterVersion = true;
        FMaster.DownloadResult = AMasterResult;
        FOther.FileNumber = 3;
        FOther.DownloadResult = TDownloadResult::SelectedSuccess;
    }
    void CheckCorrectList() const override {}
    int GetCount() const override { return 2; }
    TFileInfo *GetItemByIndex(int AIndex) const override { return AIndex == 0 ? &FOther : &FMaster; }
    TFileInfo *GetMasterVersionItem() const override { return &FMaster; }
    bool LocateFileNumber(int ANr) const override { return ANr == 3 || ANr == 17; }
    void Setup(const QString &) override {}
    int SentCount() const override { return 2; }

private:
    mutable TFileInfo FMaster;
    mutable TFileInfo FOther;
};
