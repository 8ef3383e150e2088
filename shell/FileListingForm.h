#pragma once

#include "shellifc/FileTransferIfc.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// "Modul-lista": the files of the new version, each ticked when it is to be downloaded. The
// ticks are written back to the list however the dialog is closed.
class TFileListingForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileListingForm(QWidget *AMaster = nullptr);

    // Shows the list of AFileList owned by (and centred on) AMaster, then writes the ticks back
    // to the items' IsSelected.
    static void Execute(QWidget *AMaster, const IFileInfoListPtr &AFileList);

    void FillList(const IFileInfoListPtr &AFileList);
    void WriteBackSelections();

    QWidget *LayoutControl = nullptr;
    QListWidget *FilesCheckListBox = nullptr;
    QLabel *InfoLabel = nullptr;
    QPushButton *CloseButton = nullptr;

private:
    void CreateDesign(QWidget *AMaster);
    int ListHeightFor(int ACount) const;

    IFileInfoListPtr FFileList;
};
