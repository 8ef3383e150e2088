/*
 * Tests the module list, folder choice and viewer dialogs, mostly through the scripted dialog
 * presenter. A test queues an answer function, and the static Execute then shows the form. The
 * answer gets the form, checks its widgets, drives it with simulated clicks and keys, and returns
 * the dialog result; the test then checks what Execute returned or wrote back. Other tests build a
 * form directly and call FillList, SetStart or SaveActionExecute themselves. The fixture points
 * VIMO_ROOT at a temporary folder and gathers errors from the application exception handler into
 * Errors, undoing both in TearDown.
 */
#include "shell/DirectorySelectionForm.h"
#include "shell/FileListingForm.h"
#include "shell/ViewerForm.h"

#include "platform/app/ActionGuard.h"
#include "platform/ui/DialogPresenter.h"
#include "tests/support/TestPictures.h"
#include "update/FileInfoList.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Dialogs answered by scripts, errors of handlers collected, and a private VIMO_ROOT.
class SmallDialogs : public ::testing::Test {
protected:
    // The "root" folder under FDir is not made here; tests that need parts of it, such as
    // root/User/Desktop, make them with MakeFolder.
    void SetUp() override
    {
        // Kept so that TearDown can put the earlier value back; when this is null, TearDown unsets
        // the variable instead.
        FOldRoot = qgetenv("VIMO_ROOT");
        qputenv("VIMO_ROOT", FDir.filePath(QStringLiteral("root")).toUtf8());
        // Every error a handler reports lands in Errors, so a test that expects success checks
        // Errors is empty, and one that expects a failure counts its entries.
        vimo::setApplicationExceptionHandler([this](const std::exception &AError) {
            Errors << QString::fromUtf8(AError.what());
        });
    }
    void TearDown() override
    {
        // Cleared first: the handler captures this, and it must not be called after the fixture is
        // gone.
        vimo::setApplicationExceptionHandler(nullptr);
        if (FOldRoot.isNull())
            qunsetenv("VIMO_ROOT");
        else
            qputenv("VIMO_ROOT", FOldRoot);
    }

    // Makes the folder and any missing parents under FDir and returns its absolute path, for use
    // as a start path or an expected value.
    QString MakeFolder(const QString &ARelative)
    {
        const QString path = FDir.filePath(ARelative);
        QDir().mkpath(path);
        return path;
    }

    // Scope takes Dialogs, so Dialogs must be declared before it: members are initialised in
    // declaration order.
    std::shared_ptr<vimo::ScriptedDialogPresenter> Dialogs =
        std::make_shared<vimo::ScriptedDialogPresenter>();
    vimo::ScopedDialogPresenter Scope{Dialogs};
    // Holds the private root, the folders tests make and the files they save; it is removed with
    // the fixture.
    QTemporaryDir FDir;
    QStringList Errors;
    QByteArray FOldRoot;
};

// A main window with the shared close action that the dialogs' "Stäng" follows.
struct Master {
    QMainWindow Window;
    // Owned by Window through its QObject parent; the close-button test shows the form's Stäng
    // button enabled exactly as this action is.
    QAction *CloseAction;
    Master() : CloseAction(new QAction(QStringLiteral("Stäng"), &Window))
    {
        CloseAction->setObjectName(QStringLiteral("CloseAction"));
    }
};

// Builds the list from INI-like text. Item i becomes section file(i+1), so two items give count=2,
// then [file1] with filename=f1.cab and [file2] with filename=f2.cab, each with version 8.4.
IFileInfoListPtr FileList(const QList<std::pair<QString, bool>> &AItems)
{
    QString text = QStringLiteral("[files]\ncount=%1\n").arg(AItems.size());
    for (int i = 0; i < AItems.size(); ++i)
        text += QStringLiteral("[file%1]\nnr=%1\ndescription=%2\nfilename=f%1.cab\nversion=8.4\n")
                    .arg(i + 1)
                    .arg(AItems[i].first);
    auto list = std::make_shared<TFileInfoList>();
    list->Setup(text);
    // Ticks are set after Setup, so they override whatever Setup chose; index i is the item from
    // AItems[i].
    for (int i = 0; i < AItems.size(); ++i)
        list->GetItemByIndex(i)->IsSelected = AItems[i].second;
    return list;
}

// Reads the ticks back in index order, ready to compare with a QList<bool> literal.
QList<bool> Selections(const IFileInfoListPtr &AList)
{
    QList<bool> selected;
    for (int i = 0; i < AList->GetCount(); ++i)
        selected << AList->GetItemByIndex(i)->IsSelected;
    return selected;
}

// The click lands 10 pixels right of the entry's left edge, at its vertical centre, so it toggles
// the tick instead of only selecting the entry.
void ClickEntry(QListWidget &AList, int ARow)
{
    const QRect rect = AList.visualItemRect(AList.item(ARow));
    // The tick box sits at the entry's left end.
    QTest::mouseClick(AList.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
}

}  // namespace

// ---- module list ---------------------------------------------------------------------------

TEST_F(SmallDialogs, ModuleListShowsEveryFileAndWritesTicksBackWhenClosedByTheTitleBar)
{
    Master master;
    const auto list = FileList({{QStringLiteral("Dux huvudprogram"), true},
                                {QString::fromUtf8("Rapporter för lab"), false},
                                {QStringLiteral("Databasskript"), true},
                                {QStringLiteral("Hjälpfiler"), false}});
    // Runs while Execute shows the form; whatever it returns becomes the dialog's result.
    Dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TFileListingForm &>(AForm);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Modul-lista"));
        QListWidget &entries = *form.FilesCheckListBox;
        EXPECT_EQ(entries.count(), 4);
        EXPECT_EQ(entries.item(1)->text(), QString::fromUtf8("Rapporter för lab"));
        EXPECT_EQ(entries.item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(entries.item(1)->checkState(), Qt::Unchecked);
        // Every entry shows without scrolling.
        EXPECT_FALSE(entries.verticalScrollBar()->isVisible());
        // The last of the four rows ends inside the viewport, so the list is sized to hold all of
        // them.
        EXPECT_LE(entries.visualItemRect(entries.item(3)).bottom(), entries.viewport()->height());
        EXPECT_FALSE(vimo::saveTestPicture(form, QStringLiteral("FileListingForm")).isEmpty());
        EXPECT_TRUE(vimo::showsTexts(form, {QString::fromUtf8("Moduler att hämta"),
                                            QStringLiteral("Dux huvudprogram"),
                                            QString::fromUtf8("Rapporter för lab"),
                                            QStringLiteral("Databasskript"),
                                            QString::fromUtf8("Hjälpfiler"),
                                            QString::fromUtf8("Normalt vet programmet vilka filer som behöver "
                                                              "uppdateras. Du behöver bara ändra förkryssningarna "
                                                              "i speciella fall."),
                                            QString::fromUtf8("Stäng")}));
        ClickEntry(entries, 0);
        ClickEntry(entries, 1);
        EXPECT_EQ(entries.item(0)->checkState(), Qt::Unchecked);
        // Closing through the title bar rejects the dialog, yet the ticks are still written back.
        form.close();  // the title bar's close box
        return int(QDialog::Rejected);
    });
    TFileListingForm::Execute(&master.Window, list);
    // Entries 0 and 1 were flipped by the clicks, from true and false to false and true; entries 2
    // and 3 keep their built ticks.
    EXPECT_EQ(Selections(list), (QList<bool>{false, true, true, false}));
}

TEST_F(SmallDialogs, AnEmptyModuleListHasNoHeightAndChangesNothing)
{
    Master master;
    const auto list = FileList({});
    Dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TFileListingForm &>(AForm);
        EXPECT_EQ(form.FilesCheckListBox->count(), 0);
        // With no entries the list takes no height at all.
        EXPECT_EQ(form.FilesCheckListBox->height(), 0);
        return int(QDialog::Rejected);
    });
    EXPECT_NO_THROW(TFileListingForm::Execute(&master.Window, list));
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(SmallDialogs, ModuleListCloseButtonFollowsTheMainWindowsCloseAction)
{
    Master master;
    const auto list = FileList({{QStringLiteral("A"), false}});
    // Built without Execute, so the test fills the list and later writes the ticks back itself.
    TFileListingForm form(&master.Window);
    form.FillList(list);
    form.show();
    EXPECT_EQ(form.CloseButton->text(), QString::fromUtf8("Stäng"));
    master.CloseAction->setEnabled(false);  // the main window is busy
    EXPECT_FALSE(form.CloseButton->isEnabled());
    master.CloseAction->setEnabled(true);
    form.FilesCheckListBox->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(form.CloseButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(master.Window.isHidden());  // only the dialog closed
    // Ticks reach the list only through this call; the tick set on entry 0 turns false into true.
    form.WriteBackSelections();
    EXPECT_EQ(Selections(list), QList<bool>{true});
}

TEST_F(SmallDialogs, AVeryLongModuleListScrollsInsteadOfLeavingTheScreen)
{
    QList<std::pair<QString, bool>> items;
    // 500 rows would be far taller than any screen, so the form must size itself below the
    // available height and scroll.
    for (int i = 0; i < 500; ++i)
        items.append({QStringLiteral("Fil %1").arg(i), false});
    TFileListingForm form;
    form.FillList(FileList(items));
    ASSERT_NE(form.screen(), nullptr);
    EXPECT_LT(form.sizeHint().height(), form.screen()->availableGeometry().height());
}

// ---- folder choice -------------------------------------------------------------------------

TEST_F(SmallDialogs, FolderChoiceStartsAtThePathAndAnswersTheTypedFolderOnOk)
{
    QMainWindow mainWindow;
    const QString start = MakeFolder(QStringLiteral("Program files/Kestrova/DUX"));
    // This folder does not exist; the form still answers it as typed.
    const QString typed = FDir.filePath(QStringLiteral("Ny katalog/finns inte"));
    Dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TDirectorySelectionForm &>(AForm);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Sökväg för Programfiler"));
        EXPECT_EQ(form.parentWidget(), &mainWindow);
        EXPECT_EQ(form.DirectoryEdit->text(), start);
        const auto *model = static_cast<const QFileSystemModel *>(form.ShellTreeView->model());
        EXPECT_EQ(model->filePath(form.ShellTreeView->currentIndex()), start);
        EXPECT_FALSE(vimo::saveTestPicture(form, QStringLiteral("DirectorySelectionForm")).isEmpty());
        EXPECT_TRUE(form.ShellTreeView->isVisible());  // the folder tree above the field
        EXPECT_TRUE(vimo::showsTexts(form, {QStringLiteral("Katalog"), start,
                                            QString::fromUtf8("Katalogen på raden måste inte finnas nu. Du kan "
                                                              "ange en sökväg, som skapas när den behövs."),
                                            QStringLiteral("OK"), QStringLiteral("Avbryt")}));
        form.DirectoryEdit->setFocus();
        // Select all first so that the typed keys replace the start path instead of adding to it.
        form.DirectoryEdit->selectAll();
        QTest::keyClicks(form.DirectoryEdit, typed);
        QTest::mouseClick(form.OKButton, Qt::LeftButton);
        // The OK click has set the form's result, which is handed back as the dialog's answer.
        return form.result();
    });
    // With "Program" as the first argument, the title checked above reads "Sökväg för
    // Programfiler".
    EXPECT_EQ(TDirectorySelectionForm::Execute(QStringLiteral("Program"), start), typed);
}

TEST_F(SmallDialogs, CancellingTheFolderChoiceAnswersEmptyEvenAfterTyping)
{
    Dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TDirectorySelectionForm &>(AForm);
        form.DirectoryEdit->setText(QStringLiteral("/opt/annan"));
        // Cancel wins over the text in the field: Execute answers an empty string.
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
        return form.result();
    });
    EXPECT_EQ(TDirectorySelectionForm::Execute(QStringLiteral("Rapport"), MakeFolder(QStringLiteral("r"))),
              QString());
}

TEST_F(SmallDialogs, AClickInTheTreeCopiesItsFolderIntoTheField)
{
    const QString parent = MakeFolder(QStringLiteral("val"));
    const QString child = MakeFolder(QStringLiteral("val/med blanksteg"));
    TDirectorySelectionForm form;
    form.SetStart(QStringLiteral("Rapport"), parent);
    form.show();
    auto *model = static_cast<QFileSystemModel *>(form.ShellTreeView->model());
    const QModelIndex parentIndex = model->index(parent);
    form.ShellTreeView->expand(parentIndex);
    // The folder model reads folders in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(parentIndex) == 1; }, 5000));
    const QModelIndex childIndex = model->index(child);
    QTreeView &tree = *form.ShellTreeView;
    // Both buttons must copy the folder; the right click must not open a menu, as the last check
    // confirms.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        // Emptied before each click, so the check sees only what this click copied.
        form.DirectoryEdit->clear();
        // Other folders keep arriving and move the rows: aim once the folder is where it shows.
        QPoint at;
        // Scrolls, then re-reads the row's rectangle until the point really hits the child's row,
        // retrying for up to 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tree.scrollTo(childIndex);
            at = tree.visualRect(childIndex).center();
            return tree.indexAt(at) == childIndex;
        }, 5000));
        QTest::mouseClick(tree.viewport(), button, {}, at);
        EXPECT_EQ(form.DirectoryEdit->text(), child) << int(button);
    }
    EXPECT_EQ(form.ShellTreeView->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(SmallDialogs, AFolderThatDoesNotExistYetOpensTheTreeAtItsNearestParent)
{
    const QString parent = MakeFolder(QStringLiteral("finns"));
    TDirectorySelectionForm form;
    // Two levels below an existing folder; neither of those levels exists.
    form.SetStart(QStringLiteral("Program"), parent + QStringLiteral("/inte/heller"));
    EXPECT_EQ(form.DirectoryEdit->text(), parent + QStringLiteral("/inte/heller"));
    const auto *model = static_cast<const QFileSystemModel *>(form.ShellTreeView->model());
    // The field keeps the full path, while the tree's current folder is the nearest parent that
    // exists, here "finns".
    EXPECT_EQ(model->filePath(form.ShellTreeView->currentIndex()), parent);
}

// ---- viewer --------------------------------------------------------------------------------

TEST_F(SmallDialogs, ViewerShowsTheTextUnderItsCaptionAndSavesItsLines)
{
    // The save dialog must open on this Desktop under the private VIMO_ROOT.
    const QString desktop = MakeFolder(QStringLiteral("root/User/Desktop"));
    const QString target = FDir.filePath(QStringLiteral("sparad logg.txt"));
    // Lines ending in \r, \r\n and \n, plus a trailing \r, make five blocks in the memo: four
    // lines and an empty last one.
    const QString spool = QString::fromUtf8("Uppgradering av lab 1\rSteg 12 klar\r\nFel: ö€\nSlut\r");
    Dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TViewerForm &>(AForm);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Resultat av versions-hämtning"));
        EXPECT_EQ(form.LogMemo->document()->blockCount(), 5);
        EXPECT_EQ(form.SaveButton->text(), QStringLiteral("&Spara"));
        EXPECT_EQ(form.CloseButton->text(), QString::fromUtf8("Stän&g"));
        EXPECT_FALSE(vimo::saveTestPicture(form, QStringLiteral("ViewerForm")).isEmpty());
        EXPECT_TRUE(vimo::showsTexts(form, {QString::fromUtf8("Resultat av körning"),
                                            QString::fromUtf8("Uppgradering av lab 1\nSteg 12 klar\nFel: ö€\nSlut\n"),
                                            QStringLiteral("Spara"), QString::fromUtf8("Stäng")}));
        // Queued from inside the first answer, so it answers the file dialog that the Save action
        // opens.
        Dialogs->answerForm([&](QDialog &ASave) {
            auto &dialog = static_cast<QFileDialog &>(ASave);
            EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(desktop).canonicalPath());
            EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("logfil.txt"));
            dialog.selectFile(target);
            return int(QDialog::Accepted);
        });
        form.SaveAction->trigger();
        // The viewer stays open after saving; only the Close action hides it.
        EXPECT_TRUE(form.isVisible());  // saving leaves the viewer open
        form.CloseAction->trigger();
        EXPECT_FALSE(form.isVisible());
        return form.result();
    });
    TViewerForm::Execute(QString::fromUtf8("Resultat av versions-hämtning"), spool);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Every line ends in \n, and ö and € take one byte each in the Windows code page, as the
    // FileBytes cases also show.
    EXPECT_EQ(saved.readAll(), QByteArray("Uppgradering av lab 1\nSteg 12 klar\nFel: \xf6\x80\nSlut\n"));
}

TEST_F(SmallDialogs, ASecondSaveProposesTheFirstFileAndACancelWritesNothing)
{
    const QString first = FDir.filePath(QStringLiteral("forsta.txt"));
    TViewerForm form;
    form.LogMemo->setPlainText(QStringLiteral("rad"));
    Dialogs->answerForm([&](QDialog &ASave) {
        static_cast<QFileDialog &>(ASave).selectFile(first);
        return int(QDialog::Accepted);
    });
    form.SaveActionExecute();
    ASSERT_TRUE(QFile::exists(first));
    // Removed, so the final check can tell whether the second, rejected save wrote anything.
    QFile::remove(first);
    Dialogs->answerForm([&](QDialog &ASave) {
        // The second save proposes the file the first one chose.
        EXPECT_EQ(static_cast<QFileDialog &>(ASave).selectedFiles().value(0), first);
        return int(QDialog::Rejected);
    });
    form.SaveActionExecute();
    EXPECT_FALSE(QFile::exists(first));
}

TEST_F(SmallDialogs, AFileThatCannotBeWrittenIsReported)
{
    TViewerForm form;
    form.LogMemo->setPlainText(QStringLiteral("rad"));
    Dialogs->answerForm([&](QDialog &ASave) {
        // The folder "saknas" does not exist, so writing fails and the handler receives exactly
        // one error naming the file.
        static_cast<QFileDialog &>(ASave).selectFile(FDir.filePath(QStringLiteral("saknas/logg.txt")));
        return int(QDialog::Accepted);
    });
    form.SaveAction->trigger();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("logg.txt")));
}

TEST(ViewerFileBytes, LinesInTheWindowsCodePageOrUtf8WhenItCannotHoldThem)
{
    const struct {
        const char *text;
        QByteArray bytes;
    } cases[] = {
        {"", ""},
        {"a", "a\n"},
        {"a\rb\r\nc\nd", "a\nb\nc\nd\n"},
        {"a\n\nb\n", "a\n\nb\n"},
        {"åäö €", "\xe5\xe4\xf6 \x80\n"},
        {"ok ✓", "\xef\xbb\xbfok \xe2\x9c\x93\n"},
    };
    // Empty text gives no bytes at all, while every other text ends in exactly one \n. Each of \r,
    // \r\n and \n becomes \n, and a final \n is not doubled. Text the code page cannot hold, such
    // as ✓, is written as UTF-8 with a byte order mark.
    for (const auto &c : cases)
        EXPECT_EQ(TViewerForm::FileBytes(QString::fromUtf8(c.text)), c.bytes) << c.text;
}
