/*
 * Shows the files of a new version as a checkable list whose ticks are written back to each item's
 * IsSelected. Execute builds the dialog, fills it with FillList, centres it on the owner and runs
 * it modally. It then calls WriteBackSelections on both the normal and the exceptional path. Each
 * row stores its list index under CTagRole, so writing back needs no match by text, and the list's
 * height is set from the entry count.
 */
#include "shell/FileListingForm.h"

#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/VimoWinUtils.h"
#include "foundation/Visuals.h"
#include "platform/ui/DialogPresenter.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Item data role that holds each row's index into FFileList.
constexpr int CTagRole = Qt::UserRole;

}  // namespace

TFileListingForm::TFileListingForm(QWidget *AMaster) : QDialog(AMaster)
{
    setObjectName(QStringLiteral("FileListingForm"));
    setWindowTitle(QStringLiteral("Modul-lista"));
    CreateDesign(AMaster);
    // Called only after CreateDesign, because it needs LayoutControl to exist.
    TLOUtils::SetAutoSize(this, LayoutControl, 0);
}

void TFileListingForm::CreateDesign(QWidget *AMaster)
{
    LayoutControl = CreateFormLayoutControl(this);
    auto *root = static_cast<QVBoxLayout *>(LayoutControl->layout());
    root->addWidget(new QLabel(QStringLiteral("Moduler att hämta"), LayoutControl));
    FilesCheckListBox = new QListWidget(LayoutControl);
    FilesCheckListBox->setObjectName(QStringLiteral("FilesCheckListBox"));
    FilesCheckListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Zero height until FillList knows how many entries there are.
    FilesCheckListBox->setFixedHeight(0);
    root->addWidget(FilesCheckListBox);
    InfoLabel = new QLabel(QString::fromUtf8("Normalt vet programmet vilka filer som behöver "
                                             "uppdateras. Du behöver bara ändra förkryssningarna "
                                             "i speciella fall."),
                           LayoutControl);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    root->addWidget(InfoLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    CloseButton = new QPushButton(LayoutControl);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setFixedSize(150, 40);
    BindSharedCloseButton(CloseButton, AMaster);
    buttons->addWidget(CloseButton);
    root->addLayout(buttons);
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(LayoutControl);
}

void TFileListingForm::Execute(QWidget *AMaster, const IFileInfoListPtr &AFileList)
{
    // A local dialog: it is destroyed when Execute returns, after its ticks have been copied back.
    TFileListingForm form(AMaster);
    form.FillList(AFileList);
    TVimoWinUtils::CentreOnForm(&form, AMaster);
    try {
        vimo::execForm(form);
    } catch (...) {
        form.WriteBackSelections();
        throw;
    }
    form.WriteBackSelections();
}

void TFileListingForm::FillList(const IFileInfoListPtr &AFileList)
{
    FFileList = AFileList;
    FilesCheckListBox->clear();
    // A null list counts as empty: no rows, and ListHeightFor gives height 0.
    const int count = FFileList ? FFileList->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const TFileInfo *info = FFileList->GetItemByIndex(i);
        auto *entry = new QListWidgetItem(info->Description, FilesCheckListBox);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        entry->setCheckState(info->IsSelected ? Qt::Checked : Qt::Unchecked);
        // The index lets WriteBackSelections find the item from the row alone.
        entry->setData(CTagRole, i);
    }
    FilesCheckListBox->setFixedHeight(ListHeightFor(count));
}

// Tall enough for every entry without scrolling, as long as the screen has room; a list longer
// than the screen scrolls rather than pushing "Stäng" off the screen.
int TFileListingForm::ListHeightFor(int ACount) const
{
    // No rows means no entry height to measure, so the list gets no height at all.
    if (ACount == 0)
        return 0;
    const int entry = std::max(FilesCheckListBox->sizeHintForRow(0),
                               FilesCheckListBox->fontMetrics().height());
    // One extra pixel per entry plus both frame edges. With entry 20, 5 entries and frame 1 this
    // gives 21*5+2 = 107. With 40 entries it gives 842, which a 900-pixel screen caps at 600
    // below, so the list scrolls.
    const int wanted = (entry + 1) * ACount + 2 * FilesCheckListBox->frameWidth();
    const QScreen *screen = this->screen();
    // Without a screen no cap applies and the full height is used.
    const int room = screen ? screen->availableGeometry().height() * 2 / 3 : wanted;
    return std::min(wanted, room);
}

void TFileListingForm::WriteBackSelections()
{
    // Without a list, FillList made no rows, so there is nothing to write.
    if (!FFileList)
        return;
    for (int row = 0; row < FilesCheckListBox->count(); ++row) {
        const QListWidgetItem *entry = FilesCheckListBox->item(row);
        // Each row's stored index picks its item, and the item is ticked exactly when the row is
        // checked.
        FFileList->GetItemByIndex(entry->data(CTagRole).toInt())->IsSelected =
            entry->checkState() == Qt::Checked;
    }
}
