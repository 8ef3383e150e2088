/*
 * Lists the controller's labs in a read-only grid and lets the user add, rename or remove them.
 * Each change goes to the controller, and FillGrid then rebuilds the whole grid from it, so the
 * grid holds no state of its own. Execute builds the dialog and calls SetData, which stores the
 * controller and the utilities and fills the grid, before running it modally. SetData must come
 * first, because every handler uses both. Add and edit open TfrmAddLab with the server's user
 * databases as the choices. A successful add sets FLabAdded, so done shows a follow-up hint once
 * before the dialog closes.
 */
#include "database/frmLabList.h"

#include "database/frmAddLab.h"
#include "foundation/CloseWhileBusy.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/VimoWinUtils.h"
#include "foundation/Visuals.h"
#include "platform/app/ActionGuard.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/DialogPresenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int CClientWidth = 583;
constexpr int CClientHeight = 353;

struct TColumn {
    const char *Caption;
    int Width;
};
// Captions and starting widths in column order. The loop in CreateDesign reads exactly three
// entries, matching the grid's three columns.
constexpr TColumn CColumns[] = {{"LabNr", 66}, {"Labnamn", 229}, {"Databas", 254}};

QTableWidgetItem *ReadOnlyItem(const QVariant &AValue)
{
    auto *item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, AValue);
    // The flags leave out ItemIsEditable, so cells can be selected but never edited. Storing the
    // value under DisplayRole keeps the lab number an int, which edit and remove read back with
    // toInt.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

TfrmLabList::TfrmLabList(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmLabList"));
    setWindowTitle(QStringLiteral("Hantera lab lista"));
    FLabAdded = false;
    CreateDesign(AParent);
    setFixedSize(CClientWidth, CClientHeight);
    // While the dialog waits for the server, its close is answered at once, as the main
    // window's is.
    vimo::BusySpan::watchCloseRequests(this, CloseButton);
}

void TfrmLabList::closeEvent(QCloseEvent *AEvent)
{
    if (!TCloseWhileBusy::Answer(*AEvent))
        QDialog::closeEvent(AEvent);
}

void TfrmLabList::CreateDesign(QWidget *AMaster)
{
    actAddLab = new QAction(QStringLiteral("Lägg till lab"), this);
    actAddLab->setObjectName(QStringLiteral("actAddLab"));
    actRemoveLab = new QAction(QStringLiteral("Ta bort lab"), this);
    actRemoveLab->setObjectName(QStringLiteral("actRemoveLab"));
    actEditLab = new QAction(QStringLiteral("Redigera lab"), this);
    actEditLab->setObjectName(QStringLiteral("actEditLab"));
    vimo::onTriggered(actAddLab, [this] { actAddLabExecute(); });
    vimo::onTriggered(actRemoveLab, [this] { actRemoveLabExecute(); });
    vimo::onTriggered(actEditLab, [this] { actEditLabExecute(); });

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    for (QAction *action : {actAddLab, actRemoveLab, actEditLab}) {
        QPushButton *button = CreateActionButton(action, this);
        button->setMinimumSize(75, 25);
        top->addWidget(button);
    }
    top->addStretch();
    root->addLayout(top);

    grdLab = new QTableWidget(0, 3, this);
    grdLab->setObjectName(QStringLiteral("grdLab"));
    for (int column = 0; column < 3; ++column) {
        grdLab->setHorizontalHeaderItem(column,
                                        new QTableWidgetItem(QString::fromUtf8(CColumns[column].Caption)));
        grdLab->setColumnWidth(column, CColumns[column].Width);
    }
    grdLab->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLab->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLab->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLab->setSortingEnabled(false);
    grdLab->horizontalHeader()->setSectionsMovable(false);
    // The columns share the grid's width: no horizontal scrolling.
    grdLab->horizontalHeader()->setSectionResizeMode(tvLab_LabName, QHeaderView::Stretch);
    grdLab->horizontalHeader()->setSectionResizeMode(tvLab_DbName, QHeaderView::Stretch);
    grdLab->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdLab->verticalHeader()->setVisible(true);  // the row indicator
    // The Remove and Edit actions follow every change of the current row, including the ones
    // FillGrid causes.
    connect(grdLab, &QTableWidget::currentCellChanged, this, [this] { actRemoveLabUpdate(); });
    root->addWidget(grdLab, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setFixedSize(150, 40);
    BindSharedCloseButton(CloseButton, AMaster);
    bottom->addWidget(CloseButton);
    root->addLayout(bottom);
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(this);
    grdLab->setFocus();
}

void TfrmLabList::Execute(QWidget *AMaster, const ILabControllerPtr &ALabController,
                          const IMsSqlUtilsDataExPtr &AMsSqlUtils)
{
    TfrmLabList form(AMaster);
    form.SetData(ALabController, AMsSqlUtils);
    TVimoWinUtils::CentreOnForm(&form, AMaster);
    vimo::execForm(form);
}

void TfrmLabList::SetData(const ILabControllerPtr &ALabController,
                          const IMsSqlUtilsDataExPtr &AMsSqlUtils)
{
    FLabController = ALabController;
    FMsSqlUtils = AMsSqlUtils;
    FillGrid();
}

void TfrmLabList::FillGrid()
{
    // Dropping to zero rows first discards every old item before the grid is sized to the
    // controller's count.
    grdLab->setRowCount(0);
    grdLab->setRowCount(FLabController->GetLabCount());
    int row = 0;
    FLabController->IterateLabs([&](const ILabInfoPtr &ALab) {
        // Grows the grid when IterateLabs yields more labs than GetLabCount reported, so setItem
        // never writes past the last row.
        if (row >= grdLab->rowCount())
            grdLab->setRowCount(row + 1);
        grdLab->setItem(row, tvLab_LabNr, ReadOnlyItem(ALab->GetLabNr()));
        grdLab->setItem(row, tvLab_LabName, ReadOnlyItem(ALab->GetLabName()));
        grdLab->setItem(row, tvLab_DbName, ReadOnlyItem(ALab->GetDbName()));
        ++row;
    });
    // Selecting the first row makes Edit and Remove usable at once; an empty list leaves no
    // current row and both disabled.
    if (grdLab->rowCount() > 0)
        grdLab->setCurrentCell(0, tvLab_LabNr);
    // Called explicitly so the actions also match a grid that ends up empty.
    actRemoveLabUpdate();
}

void TfrmLabList::actRemoveLabUpdate()
{
    const bool focused = grdLab->rowCount() > 0 && grdLab->currentRow() >= 0;
    actRemoveLab->setEnabled(focused);
    actEditLab->setEnabled(focused);
}

QStringList TfrmLabList::UserDatabases()
{
    QStringList list;
    // The list is fetched from the server each time a dialog opens, without the common and the
    // files database.
    FMsSqlUtils->FillUserDatabaseList(list);
    return list;
}

void TfrmLabList::actAddLabExecute()
{
    TFormData data;
    data.OpType = TOpType::Add;
    data.AvailibleDatabases = UserDatabases();
    if (!TfrmAddLab::Execute(FLabController, data))
        return;
    FLabController->AddLab(data.LabName, data.DbName);
    FillGrid();
    // The flag is set only after the controller has taken the new lab and the grid has been
    // refilled.
    FLabAdded = true;
}

void TfrmLabList::actEditLabExecute()
{
    const int row = grdLab->currentRow();
    if (row < 0)
        return;
    TFormData data;
    // The lab number is read back as an int from the first column; it is what the controller's
    // rename and remove calls identify a lab by.
    data.LabNr = grdLab->item(row, tvLab_LabNr)->data(Qt::DisplayRole).toInt();
    data.LabName = grdLab->item(row, tvLab_LabName)->text();
    data.DbName = grdLab->item(row, tvLab_DbName)->text();
    data.OpType = TOpType::Edit;
    data.AvailibleDatabases = UserDatabases();
    if (!TfrmAddLab::Execute(FLabController, data))
        return;
    // A lab's database is never changed here, only its name.
    FLabController->ChangeLabName(data.LabNr, data.LabName);
    FillGrid();
}

void TfrmLabList::actRemoveLabExecute()
{
    // The question is asked before the current row is read; a missing row then ends the action
    // without removing anything.
    if (!AskYesNo(QStringLiteral("Är du säker på att du vill ta bort markerat lab från listan?\r"
                                 "OBS! Själva databasen som tillhör valt lab kommer inte att tas bort.")))
        return;
    const int row = grdLab->currentRow();
    if (row < 0)
        return;
    // Only the list entry goes, as the question tells the user; the database itself stays on the
    // server.
    FLabController->RemoveLab(grdLab->item(row, tvLab_LabNr)->data(Qt::DisplayRole).toInt());
    FillGrid();
}

void TfrmLabList::done(int AResult)
{
    // The dialog may always close; after an add it first says what to verify next.
    if (FLabAdded)
        vimo::guarded([this] { ShowVerifyUsersHint(); })();
    // Clearing the flag means a later call to done shows no second hint.
    FLabAdded = false;
    QDialog::done(AResult);
}

void TfrmLabList::ShowVerifyUsersHint()
{
    const QStringList lines{
        QStringLiteral("Ett eller flera lab har lagts till."),
        QString(),
        QStringLiteral("Om detta är första gången lab läggs till"),
        QStringLiteral("Måste du nu"),
        QStringLiteral(" 1. \"Verifiera fil-databas\""),
        QStringLiteral(" 2. Gå till fliken \"Din server\" och uppdatera version."),
        QStringLiteral(" 3. Gå tillbaka till denna flik och \"Verifiera db-användare\""),
        QStringLiteral("Annars måste du nu"),
        QStringLiteral(" 1. Klicka på \"Verifiera db-användare\""),
    };
    // The lines are joined with lone carriage returns, the same separator the removal question
    // uses.
    TVimoDlgs::ConfirmDlg(QStringLiteral("Verifiera db-användare"), lines.join(QLatin1Char('\r')));
}
