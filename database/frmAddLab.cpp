/*
 * Builds and runs the add-or-edit lab dialog. Execute creates a dialog, loads the controller and
 * the form data through SetFormData, shows it modally, and copies the typed name and the chosen
 * database back only when it closes with Accepted. Both actions end in done, which asks
 * FormCloseQuery: a Rejected result always closes, while Accepted runs ValidateAdd or ValidateEdit
 * against the labs the controller lists, and a failed check keeps the dialog open. actAddLabUpdate
 * runs after each name or database change and decides whether OK is enabled. SetFormData must run
 * before the dialog is shown, because the validation reads FLabController and FOpType.
 */
#include "database/frmAddLab.h"

#include "foundation/VimoDlgs.h"
#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/VimoWinUtils.h"
#include "foundation/Visuals.h"
#include "platform/ui/DialogPresenter.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The client size in pixels, applied by the constructor after CreateDesign so the layout cannot
// resize the dialog.
constexpr int CClientWidth = 394;
constexpr int CClientHeight = 115;

}  // namespace

TfrmAddLab::TfrmAddLab(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmAddLab"));
    setWindowTitle(QStringLiteral("Lägg till lab"));
    CreateDesign();
    setFixedSize(CClientWidth, CClientHeight);
}

void TfrmAddLab::CreateDesign()
{
    actAddLab = new QAction(QStringLiteral("Lägg till"), this);
    actAddLab->setObjectName(QStringLiteral("actAddLab"));
    actCancel = new QAction(QStringLiteral("Avbryt"), this);
    actCancel->setObjectName(QStringLiteral("actCancel"));
    // No execute handlers: the buttons end the dialog with their results and the close query
    // decides.
    connect(actAddLab, &QAction::triggered, this, [this] { done(QDialog::Accepted); });
    connect(actCancel, &QAction::triggered, this, [this] { done(QDialog::Rejected); });

    auto *root = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    edLabName = new QLineEdit(this);
    edLabName->setObjectName(QStringLiteral("edLabName"));
    cbDbName = new QComboBox(this);
    cbDbName->setObjectName(QStringLiteral("cbDbName"));
    cbDbName->setEditable(false);
    fields->addRow(QStringLiteral("Labnamn"), edLabName);
    fields->addRow(QStringLiteral("Databas"), cbDbName);
    root->addLayout(fields);
    root->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    AddLabButton = CreateActionButton(actAddLab, this);
    // As the default button, it is pressed when Enter is hit in the name field, which still passes
    // through done and the validation.
    AddLabButton->setDefault(true);
    CancelButton = CreateActionButton(actCancel, this);
    buttons->addWidget(AddLabButton);
    buttons->addWidget(CancelButton);
    root->addLayout(buttons);
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(this);

    // OK's enabled state is worked out again after every keystroke in the name and every change of
    // the chosen database.
    connect(edLabName, &QLineEdit::textChanged, this, [this] { actAddLabUpdate(); });
    connect(cbDbName, &QComboBox::currentIndexChanged, this, [this] { actAddLabUpdate(); });
}

bool TfrmAddLab::Execute(const ILabControllerPtr &ALabController, TFormData &AFormData)
{
    TfrmAddLab form;
    form.SetFormData(ALabController, AFormData);
    TVimoWinUtils::CentreOnForm(&form);
    // Any result other than Accepted leaves AFormData untouched and answers false.
    if (vimo::execForm(form) != QDialog::Accepted)
        return false;
    form.GetFormData(AFormData);
    return true;
}

void TfrmAddLab::SetFormData(const ILabControllerPtr &ALabController, const TFormData &AFormData)
{
    FLabController = ALabController;
    FCurrentLabName = AFormData.LabName;
    FOpType = AFormData.OpType;
    FLabNr = AFormData.LabNr;
    edLabName->setText(AFormData.LabName);
    cbDbName->clear();
    cbDbName->addItems(AFormData.AvailibleDatabases);
    // indexOf gives -1 when DbName is not among the offered databases. For a new lab, DbName ""
    // with offers {"A","B"} gives -1, so no database is selected and OK stays disabled until the
    // user picks one.
    cbDbName->setCurrentIndex(int(AFormData.AvailibleDatabases.indexOf(AFormData.DbName)));
    QPalette palette = cbDbName->palette();
    if (FOpType == TOpType::Edit) {
        setWindowTitle(QStringLiteral("Redigera lab"));
        actAddLab->setText(QStringLiteral("Ändra"));
        // A lab's database never changes: the list shows it and takes no input.
        palette.setColor(QPalette::Button, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        cbDbName->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        cbDbName->setFocusPolicy(Qt::NoFocus);
    } else {
        setWindowTitle(QStringLiteral("Lägg till lab"));
        actAddLab->setText(QStringLiteral("Lägg till"));
        palette.setColor(QPalette::Base, palette.color(QPalette::Window).lighter(110));
        cbDbName->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        cbDbName->setFocusPolicy(Qt::StrongFocus);
    }
    cbDbName->setPalette(palette);
    // The button's caption is copied from the action after the mode has set the action's text.
    AddLabButton->setText(actAddLab->text());
    // Called explicitly because the change signals fire only on a real change; loading an empty
    // name into the empty editor emits nothing.
    actAddLabUpdate();
}

void TfrmAddLab::GetFormData(TFormData &AFormData) const
{
    AFormData.LabName = edLabName->text();
    AFormData.DbName = cbDbName->currentText();
}

void TfrmAddLab::actAddLabUpdate()
{
    const bool dbSelected = cbDbName->currentIndex() >= 0;
    // An empty name is refused in both modes: the register requires one.
    bool enabled = dbSelected && !edLabName->text().isEmpty();
    if (FOpType == TOpType::Edit)
        enabled = enabled && edLabName->text() != FCurrentLabName;
    actAddLab->setEnabled(enabled);
    actCancel->setEnabled(true);
}

// Every ending goes through here, including Escape and closing the window, because QDialog's
// reject calls done with Rejected.
void TfrmAddLab::done(int AResult)
{
    if (FormCloseQuery(AResult))
        QDialog::done(AResult);
}

bool TfrmAddLab::FormCloseQuery(int AResult)
{
    // Only an accepting close is checked; cancelling never meets a validation message.
    if (AResult != QDialog::Accepted)
        return true;
    return FOpType == TOpType::Edit ? ValidateEdit() : ValidateAdd();
}

bool TfrmAddLab::ValidateAdd()
{
    // Both sides are upper-cased, so "lab1" clashes with an existing "LAB1".
    const QString name = edLabName->text().toUpper();
    const QString db = cbDbName->currentText().toUpper();
    bool labValid = true;
    bool dbValid = true;
    // Every lab is visited, with no early exit; the flags only ever go from true to false.
    FLabController->IterateLabs([&](const ILabInfoPtr &ALab) {
        if (ALab->GetLabName().toUpper() == name)
            labValid = false;
        if (ALab->GetDbName().toUpper() == db)
            dbValid = false;
    });
    // When the name and the database both clash, only the name message is shown and focus goes to
    // the name field.
    if (!labValid) {
        ShowInfoMessage(QStringLiteral("Labet som skall läggas till finns redan."));
        edLabName->setFocus();
        return false;
    }
    if (!dbValid) {
        ShowInfoMessage(QStringLiteral("Databasen är redan kopplad till ett annat lab."));
        cbDbName->setFocus();
        return false;
    }
    return true;
}

// The database is not checked, because an edit cannot change it.
bool TfrmAddLab::ValidateEdit()
{
    const QString name = edLabName->text().toUpper();
    bool labValid = true;
    FLabController->IterateLabs([&](const ILabInfoPtr &ALab) {
        // The lab being edited may keep its own name in other letter case.
        if (ALab->GetLabNr() != FLabNr && ALab->GetLabName().toUpper() == name)
            labValid = false;
    });
    if (!labValid) {
        ShowInfoMessage(QStringLiteral("Det angivna labnamnet finns redan."));
        edLabName->setFocus();
        return false;
    }
    return true;
}
