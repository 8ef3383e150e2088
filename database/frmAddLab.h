#pragma once

#include "database/LabControllerIfc.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

enum class TOpType { Add, Edit };

// What the add-lab dialog is opened with and what it hands back.
struct TFormData {
    QString LabName;  // in: the lab's current name (empty for a new lab); out: the name typed
    QString DbName;   // in: the lab's database (empty for a new lab); out: the database chosen
    QStringList AvailibleDatabases;  // in: the databases offered
    TOpType OpType = TOpType::Add;
    // In, for Edit: the number of the lab being edited, which the name check passes over (so a
    // lab may be renamed to its own name in other letter case).
    int LabNr = 0;
};

// "Lägg till lab" / "Redigera lab": a lab's name and database for a new lab, or a new name for
// an existing one. The OK button closes with Accepted only when the validation passes.
class TfrmAddLab : public QDialog {
public:
    explicit TfrmAddLab(QWidget *AParent = nullptr);

    // Shows the dialog; on OK writes the typed name and the chosen database into AFormData and
    // answers true.
    static bool Execute(const ILabControllerPtr &ALabController, TFormData &AFormData);

    void done(int AResult) override;

    QLineEdit *edLabName = nullptr;
    QComboBox *cbDbName = nullptr;
    QAction *actAddLab = nullptr;
    QAction *actCancel = nullptr;
    QPushButton *AddLabButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    void CreateDesign();
    void SetFormData(const ILabControllerPtr &ALabController, const TFormData &AFormData);
    void GetFormData(TFormData &AFormData) const;
    void actAddLabUpdate();
    bool FormCloseQuery(int AResult);
    bool ValidateAdd();
    bool ValidateEdit();

    ILabControllerPtr FLabController;
    TOpType FOpType = TOpType::Add;
    QString FCurrentLabName;
    int FLabNr = 0;
};
