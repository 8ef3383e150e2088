#pragma once

#include "shellifc/FileTransferIfc.h"

#include <memory>
#include <vector>

// The download server's file list: an ini text with a "files" section giving the count and one
// section "file<n>" per file. Parsing never fails (missing values take defaults); CheckCorrectList
// is where a list is judged before anything is downloaded or deleted by it.
class TFileInfoList : public IFileInfoList {
public:
    void CheckCorrectList() const override;
    int GetCount() const override;
    TFileInfo *GetItemByIndex(int AIndex) const override;
    TFileInfo *GetMasterVersionItem() const override;
    bool LocateFileNumber(int ANr) const override;
    void Setup(const QString &AInfoString) override;
    int SentCount() const override;

private:
    void CheckItem(const TFileInfo &AItem, int APosition) const;

    std::vector<std::unique_ptr<TFileInfo>> storage;
};
