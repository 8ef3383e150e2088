#pragma once

#include "database/LabControllerIfc.h"
#include "database/MsSqlUtilsIfc.h"

#include <QDialog>

class QAction;
class QPushButton;
class QTableWidget;

// "Hantera lab lista": every registered lab, with add, edit and remove. The grid is a snapshot
// of the register, refilled after each change made here.
class TfrmLabList : public QDialog {
public:
    explicit TfrmLabList(QWidget *AParent = nullptr);

    // Shows the dialog owned by AMaster; the register's errors reach the caller only when the
    // list cannot be filled at all (the dialog is then not shown).
    static void Execute(QWidget *AMaster, const ILabControllerPtr &ALabController,
                        const IMsSqlUtilsDataExPtr &AMsSqlUtils);

    void done(int AResult) override;

    QAction *actAddLab = nullptr;
    QAction *actRemoveLab = nullptr;
    QAction *actEditLab = nullptr;
    QTableWidget *grdLab = nullptr;
    QPushButton *CloseButton = nullptr;

    // Grid columns.
    enum { tvLab_LabNr = 0, tvLab_LabName, tvLab_DbName };

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    void CreateDesign(QWidget *AMaster);
    void SetData(const ILabControllerPtr &ALabController, const IMsSqlUtilsDataExPtr &AMsSqlUtils);
    void FillGrid();
    void actAddLabExecute();
    void actEditLabExecute();
    void actRemoveLabExecute();
    void actRemoveLabUpdate();
    QStringList UserDatabases();
    void ShowVerifyUsersHint();

    ILabControllerPtr FLabController;
    IMsSqlUtilsDataExPtr FMsSqlUtils;
    bool FLabAdded = false;
};
