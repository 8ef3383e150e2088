/*
 * A modal dialog for choosing a folder, with a tree that shows only directories and a line edit
 * that holds the answer. Execute builds the form over the main window. SetStart fills in the
 * caption and the field, and opens the tree at the nearest folder that exists. A press in the tree
 * copies that folder into the field. On OK, ChosenPath returns whatever the field holds, whether
 * it was typed or picked, so the tree only helps fill the field.
 */
#include "shell/DirectorySelectionForm.h"

#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/VimoWinUtils.h"
#include "foundation/Visuals.h"
#include "platform/app/ActionGuard.h"
#include "platform/core/Format.h"
#include "platform/ui/DialogPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The tree's size is fixed, so the auto-sizing in the constructor sizes the dialog around these
// numbers.
constexpr int CTreeWidth = 400;
constexpr int CTreeHeight = 300;

// The application's main window: the one top-level main window there is, if any.
QWidget *ApplicationMainWindow()
{
    // Returns the first QMainWindow in the order of topLevelWidgets. Other top-level windows, such
    // as open dialogs, are skipped.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget))
            return widget;
    return nullptr;
}

}  // namespace

TDirectorySelectionForm::TDirectorySelectionForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("DirectorySelectionForm"));
    CreateDesign();
    // This must follow CreateDesign, because LayoutControl is only created there.
    TLOUtils::SetAutoSize(this, LayoutControl, 0);
}

void TDirectorySelectionForm::CreateDesign()
{
    LayoutControl = CreateFormLayoutControl(this);
    auto *root = static_cast<QVBoxLayout *>(LayoutControl->layout());

    // Folders only: archives are files here, whatever a desktop shell might make of them.
    FFolders = new QFileSystemModel(this);
    FFolders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    // The root path makes the model load from the file system root, so FFolders->index can find
    // any folder that SetStart asks for.
    FFolders->setRootPath(QDir::rootPath());
    ShellTreeView = new QTreeView(LayoutControl);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellTreeView->setModel(FFolders);
    // Column 0 is the name; the model's other columns are hidden, so the tree shows only folder
    // names.
    for (int column = 1; column < FFolders->columnCount(); ++column)
        ShellTreeView->hideColumn(column);
    ShellTreeView->header()->hide();
    ShellTreeView->setContextMenuPolicy(Qt::NoContextMenu);
    ShellTreeView->setFixedSize(CTreeWidth, CTreeHeight);
    root->addWidget(ShellTreeView);
    // Any mouse button selects the folder under it; the press then copies it to the field.
    vimo::connectGuarded(ShellTreeView, &QTreeView::pressed, this, [this] { ShellTreeViewClick(); });

    auto *field = new QFormLayout;
    DirectoryEdit = new QLineEdit(LayoutControl);
    DirectoryEdit->setObjectName(QStringLiteral("DirectoryEdit"));
    field->addRow(QStringLiteral("Katalog"), DirectoryEdit);
    root->addLayout(field);
    auto *hint = new QLabel(QString::fromUtf8("Katalogen på raden måste inte finnas nu. Du kan ange "
                                              "en sökväg, som skapas när den behövs."),
                            LayoutControl);
    hint->setWordWrap(true);
    root->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("OK"), LayoutControl);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Avbryt"), LayoutControl);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    root->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The skin is applied last, once every child widget exists, so all of them receive it.
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(LayoutControl);
}

QString TDirectorySelectionForm::Execute(const QString &APurpose, const QString &APath)
{
    QWidget *mainWindow = ApplicationMainWindow();
    // The form lives on the stack for the modal run only. Its parent is the main window, or none
    // if no main window exists.
    TDirectorySelectionForm form(mainWindow);
    form.SetStart(APurpose, APath);
    TVimoWinUtils::CentreOnForm(&form, mainWindow);
    // Any result other than Accepted, including closing the window, gives an empty text. An
    // accepted empty field also gives an empty text.
    if (vimo::execForm(form) != QDialog::Accepted)
        return QString();
    return form.ChosenPath();
}

void TDirectorySelectionForm::SetStart(const QString &APurpose, const QString &APath)
{
    setWindowTitle(vimo::Format(QString::fromUtf8("Sökväg för %sfiler"), APurpose));
    DirectoryEdit->setText(APath);
    // A folder that does not exist yet opens the tree at the nearest one that does.
    QString existing = QDir::cleanPath(APath);
    // The path is walked up one level at a time until it exists. For example, with only /srv
    // present, "/srv/a/b" becomes "/srv/a" and then "/srv". The walk stops at the root or on an
    // empty text.
    while (!existing.isEmpty() && !QDir(existing).exists() && existing != QDir::rootPath())
        existing = QFileInfo(existing).path();
    // An empty start path leaves the tree with no current folder, and so does a walk that ends on
    // nothing that exists.
    if (APath.isEmpty() || !QDir(existing).exists())
        return;
    const QModelIndex start = FFolders->index(existing);
    ShellTreeView->setCurrentIndex(start);
    ShellTreeView->scrollTo(start);
}

QString TDirectorySelectionForm::ChosenPath() const
{
    // Returns the field exactly as it stands. The text is neither cleaned nor checked for
    // existence here.
    return DirectoryEdit->text();
}

void TDirectorySelectionForm::ShellTreeViewClick()
{
    const QModelIndex selected = ShellTreeView->currentIndex();
    if (selected.isValid())
        DirectoryEdit->setText(QDir::toNativeSeparators(FFolders->filePath(selected)));
}
