/*
 * Drives the lab list and the add/edit lab dialogs through a scripted dialog presenter. Each test
 * queues form scripts before calling Execute, one per dialog in the order the dialogs open: the
 * list first, then any add-lab dialog it opens. Each script plays the user's part and returns the
 * dialog result. The fixture builds the settings, the labs table, the SQL utilities and the
 * controller on one fake server session, so a row the dialog writes shows up both in the grid and
 * in the table's rows(). Tests then check the grid, the messages shown, and errors caught by the
 * application exception handler. A parameterised suite feeds validation cases to
 * TfrmAddLab::Execute directly.
 */
#include "database/frmAddLab.h"
#include "database/frmLabList.h"

#include "database/LabController.h"
#include "database/MsSqlUtils.h"
#include "foundation/VimoDlgs.h"
#include "platform/app/ActionGuard.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "tests/support/FakeLabsTable.h"
#include "tests/support/FakeMsSqlExDm.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace vimo;

namespace {

// The user-database query the add-lab path is expected to send. SetUp scripts its answer, and the
// closing test holds it so the list is left waiting.
const QString SUserDbSql =
    QStringLiteral("SELECT [name] FROM sys.databases WHERE database_id > 4 ORDER BY [name]");
// The hint expected once at close after any lab was added. It is compared verbatim, including its
// \r breaks, so a change to the dialog's wording must be mirrored here.
const QString SHint = QStringLiteral(
    "Ett eller flera lab har lagts till.\r\rOm detta är första gången lab läggs till\rMåste du nu\r"
    " 1. \"Verifiera fil-databas\"\r 2. Gå till fliken \"Din server\" och uppdatera version.\r"
    " 3. Gå tillbaka till denna flik och \"Verifiera db-användare\"\rAnnars måste du nu\r"
    " 1. Klicka på \"Verifiera db-användare\"");

// The lab register over a scripted server with the labs Norr (DuxNorr) and Syd (DuxSyd), and
// the user databases DuxNorr, DuxSyd, DuxVast and DuxOst on it.
class LabDialogsTest : public ::testing::Test {
protected:
    // Clears the shared connection definitions so no test sees another's. It also scripts five
    // database names, VimoDUXFiles among them, so the add test can check that the files database
    // is left out of the offered list.
    void SetUp() override
    {
        ConnectionDefManager::instance().clear();
        dm->session().allow(SUserDbSql).returnsRows(
            {QStringLiteral("name")},
            {{QStringLiteral("DuxNorr")}, {QStringLiteral("DuxOst")}, {QStringLiteral("DuxSyd")},
             {QStringLiteral("DuxVast")}, {QStringLiteral("VimoDUXFiles")}});
        // Message boxes with no queued answer fall back to mrOk.
        dialogs->setFallback(mrOk);
        // Errors reaching the application handler are collected instead of shown: a vimo Exception
        // by Message(), anything else by what(). This lets tests compare the exact text.
        setApplicationExceptionHandler([this](const std::exception &AError) {
            const auto *own = dynamic_cast<const Exception *>(&AError);
            errors << (own ? own->Message() : QString::fromUtf8(AError.what()));
        });
    }
    void TearDown() override
    {
        // Removes the handler before the fixture and its errors list are destroyed, since the
        // lambda captures this.
        setApplicationExceptionHandler(nullptr);
        ConnectionDefManager::instance().clear();
    }

    // Optionally seeds Norr as lab 1 and Syd as lab 2, then builds and initialises the controller.
    // The closed-register test shows the list refuses a controller that skipped InitLabController.
    std::shared_ptr<TdmLabController> openController(bool AWithLabs = true)
    {
        if (AWithLabs) {
            labs.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
            labs.addLab(QStringLiteral("Syd"), QStringLiteral("DuxSyd"));
        }
        auto controller = std::make_shared<TdmLabController>(
            settings, dm, std::make_shared<TLabInfoFactory>(), true);
        controller->InitLabController();
        return controller;
    }

    // Renders each grid row as "nr|name|database", the same form as the fake table's rows(). It
    // reads three items per row and assumes all are filled.
    static QStringList gridRows(QDialog &AForm)
    {
        auto *grid = AForm.findChild<QTableWidget *>(QStringLiteral("grdLab"));
        QStringList rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows << QStringLiteral("%1|%2|%3").arg(grid->item(row, 0)->text(),
                                                   grid->item(row, 1)->text(),
                                                   grid->item(row, 2)->text());
        return rows;
    }
    // ASSERT_NE returns from this helper only, so after a missing button the calling test goes on
    // and fails on its later checks.
    static void click(QDialog &AForm, const char *AButton)
    {
        auto *button = AForm.findChild<QPushButton *>(QLatin1String(AButton));
        ASSERT_NE(button, nullptr) << AButton;
        button->click();
    }
    // A form script for the add-lab dialog: type, choose, press OK until it closes or the
    // validation has refused it once.
    static ScriptedDialogPresenter::FormScript addLabAnswer(const QString &AName, const QString &ADb)
    {
        // Captures name and database by value because the script runs later, when the add-lab
        // dialog opens.
        return [AName, ADb](QDialog &AForm) {
            auto &form = static_cast<TfrmAddLab &>(AForm);
            form.edLabName->setText(AName);
            if (!ADb.isEmpty())
                form.cbDbName->setCurrentText(ADb);
            form.AddLabButton->click();
            // A dialog still visible after OK was refused by validation, so the script reports
            // Rejected as its result.
            return form.isVisible() ? int(QDialog::Rejected) : form.result();
        };
    }

    std::shared_ptr<FakeDbSettings> settings = std::make_shared<FakeDbSettings>();
    std::shared_ptr<FakeMsSqlExDm> dm = std::make_shared<FakeMsSqlExDm>();
    // Shares dm's session, so rows added here are what the controller reads and what the dialog
    // writes into.
    FakeLabsTable labs{dm->session()};
    std::shared_ptr<TMsSqlUtilsEx> utils = std::make_shared<TMsSqlUtilsEx>(dm, settings);
    std::shared_ptr<ScriptedDialogPresenter> dialogs = std::make_shared<ScriptedDialogPresenter>();
    // Declared after dialogs, so this scope is built after the presenter it installs and destroyed
    // before it.
    ScopedDialogPresenter scope{dialogs};
    QStringList errors;
};

// ---- the lab list ------------------------------------------------------------------------------

TEST_F(LabDialogsTest, ListShowsEveryLabWithItsColumnsAndPicture)
{
    auto controller = openController();
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmLabList &>(AForm);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Hantera lab lista"));
        EXPECT_EQ(form.size(), QSize(583, 353));
        // The numbers follow the order openController added the labs: Norr 1, Syd 2.
        EXPECT_EQ(gridRows(form), QStringList({"1|Norr|DuxNorr", "2|Syd|DuxSyd"}));
        QStringList captions;
        for (int column = 0; column < 3; ++column)
            captions << form.grdLab->horizontalHeaderItem(column)->text();
        EXPECT_EQ(captions, QStringList({"LabNr", "Labnamn", "Databas"}));
        // The first row starts focused, which is why edit and remove start enabled.
        EXPECT_EQ(form.grdLab->currentRow(), 0);
        EXPECT_EQ(form.grdLab->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_TRUE(form.actEditLab->isEnabled());
        EXPECT_TRUE(form.actRemoveLab->isEnabled());
        EXPECT_EQ(form.CloseButton->text(), QStringLiteral("Stäng"));
        EXPECT_FALSE(saveTestPicture(form, QStringLiteral("LabList")).isEmpty());
        form.CloseButton->click();
        return form.result();
    });
    TfrmLabList::Execute(nullptr, controller, utils);
    // Every queued script was used, so the list was the only form opened.
    EXPECT_EQ(dialogs->pendingFormScripts(), 0);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << "closing without an add shows no hint";
}

TEST_F(LabDialogsTest, WithoutLabsEditAndRemoveAreDisabled)
{
    auto controller = openController(false);
    // The main window's shared close action, disabled while the window is busy.
    QWidget master;
    // The list's Stäng button follows this action on the parent: disabled while it is, enabled as
    // soon as it is.
    auto *closeAction = new QAction(QStringLiteral("Stäng"), &master);
    closeAction->setObjectName(QStringLiteral("CloseAction"));
    closeAction->setEnabled(false);
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmLabList &>(AForm);
        EXPECT_FALSE(form.CloseButton->isEnabled());
        closeAction->setEnabled(true);
        EXPECT_TRUE(form.CloseButton->isEnabled());
        EXPECT_EQ(form.grdLab->rowCount(), 0);
        EXPECT_FALSE(form.actEditLab->isEnabled());
        EXPECT_FALSE(form.actRemoveLab->isEnabled());
        EXPECT_TRUE(form.actAddLab->isEnabled());
        return int(QDialog::Rejected);
    });
    TfrmLabList::Execute(&master, controller, utils);
}

TEST_F(LabDialogsTest, AClosedRegisterFailsBeforeTheListIsShown)
{
    // The controller is built but never initialised, so Execute must throw before any form is
    // shown.
    auto controller = std::make_shared<TdmLabController>(settings, dm, std::make_shared<TLabInfoFactory>(), true);
    try {
        TfrmLabList::Execute(nullptr, controller, utils);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("LabControllern inte Initierad")));
    }
    EXPECT_TRUE(dialogs->formsShown().isEmpty());
}

TEST_F(LabDialogsTest, AddingALabStoresItRefillsTheGridAndHintsOnceAtClose)
{
    auto controller = openController();
    dialogs->answerForm([&](QDialog &AForm) {
        // The first click opens the add-lab dialog with the next queued script, which adds Väst.
        // The second click gets the script after that, which cancels.
        click(AForm, "actAddLabButton");
        EXPECT_EQ(gridRows(AForm), QStringList({"1|Norr|DuxNorr", "2|Syd|DuxSyd", "3|Väst|DuxVast"}));
        click(AForm, "actAddLabButton");  // cancelled: nothing changes
        EXPECT_EQ(gridRows(AForm).size(), 3);
        AForm.close();
        return AForm.result();
    });
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmAddLab &>(AForm);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Lägg till lab"));
        EXPECT_EQ(form.AddLabButton->text(), QStringLiteral("Lägg till"));
        // The server's user databases, without the files database.
        QStringList offered;
        for (int i = 0; i < form.cbDbName->count(); ++i)
            offered << form.cbDbName->itemText(i);
        // VimoDUXFiles from SetUp's answer is filtered out, leaving only the four lab databases.
        EXPECT_EQ(offered, QStringList({"DuxNorr", "DuxOst", "DuxSyd", "DuxVast"}));
        // Nothing is preselected, so OK stays off until both a name and a database are set.
        EXPECT_EQ(form.cbDbName->currentIndex(), -1);
        EXPECT_FALSE(form.actAddLab->isEnabled());
        form.edLabName->setText(QStringLiteral("Väst"));
        EXPECT_FALSE(form.actAddLab->isEnabled()) << "a database must be chosen too";
        form.cbDbName->setCurrentText(QStringLiteral("DuxVast"));
        EXPECT_TRUE(form.actAddLab->isEnabled());
        EXPECT_FALSE(saveTestPicture(form, QStringLiteral("AddLab")).isEmpty());
        form.AddLabButton->click();
        return form.result();
    });
    dialogs->answerForm([](QDialog &AForm) {
        static_cast<TfrmAddLab &>(AForm).CancelButton->click();
        return AForm.result();
    });
    TfrmLabList::Execute(nullptr, controller, utils);
    // The new lab reached the fake table with the next number, 3.
    EXPECT_EQ(labs.rows(), QStringList({"1|Norr|DuxNorr", "2|Syd|DuxSyd", "3|Väst|DuxVast"}));
    // Exactly one message for one add and one cancelled add: the hint at close.
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->last().instruction, QStringLiteral("Verifiera db-användare"));
    EXPECT_EQ(dialogs->last().content, SHint);
}

TEST_F(LabDialogsTest, AFailingAddReachesTheErrorHandlerAndKeepsTheRows)
{
    auto controller = openController();
    // Every write to the labs table fails, so the add throws. The handler records the error while
    // the list stays open with its original two rows.
    labs.setFailWrites(true);
    dialogs->answerForm([&](QDialog &AForm) {
        click(AForm, "actAddLabButton");
        EXPECT_TRUE(AForm.isVisible());
        EXPECT_EQ(gridRows(AForm), QStringList({"1|Norr|DuxNorr", "2|Syd|DuxSyd"}));
        AForm.close();
        return AForm.result();
    });
    dialogs->answerForm(addLabAnswer(QStringLiteral("Väst"), QStringLiteral("DuxVast")));
    TfrmLabList::Execute(nullptr, controller, utils);
    EXPECT_EQ(errors, QStringList({"Misslyckades att lägga till nytt lab"}));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << "no lab was added, so no hint";
}

TEST_F(LabDialogsTest, RemovingAsksFirstAndKeepsTheDatabase)
{
    auto controller = openController();
    // Answers for the two remove confirmations in order: No for the first click, Yes for the
    // second.
    dialogs->answer(mrNo).answer(mrYes);
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmLabList &>(AForm);
        // Focuses row 1, Syd, so the removal targets it and leaves Norr.
        form.grdLab->setCurrentCell(1, 0);
        click(form, "actRemoveLabButton");
        EXPECT_EQ(gridRows(form).size(), 2) << "answered No";
        click(form, "actRemoveLabButton");
        EXPECT_EQ(gridRows(form), QStringList({"1|Norr|DuxNorr"}));
        form.close();
        return form.result();
    });
    TfrmLabList::Execute(nullptr, controller, utils);
    EXPECT_EQ(labs.rows(), QStringList({"1|Norr|DuxNorr"}));
    ASSERT_EQ(dialogs->shown().size(), 2);
    EXPECT_EQ(dialogs->shown().at(0).instruction,
              QStringLiteral("Är du säker på att du vill ta bort markerat lab från listan?\r"
                             "OBS! Själva databasen som tillhör valt lab kommer inte att tas bort."));
    // The question opens with Yes as its default button.
    EXPECT_EQ(dialogs->shown().at(0).defaultButton, mrYes);
}

TEST_F(LabDialogsTest, EditingRenamesTheFocusedLabOnly)
{
    auto controller = openController();
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmLabList &>(AForm);
        // Row 1 is focused, so the edit dialog opens on Syd and the rename applies to it alone.
        form.grdLab->setCurrentCell(1, 0);
        click(form, "actEditLabButton");
        EXPECT_EQ(gridRows(form), QStringList({"1|Norr|DuxNorr", "2|Söder|DuxSyd"}));
        form.close();
        return form.result();
    });
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmAddLab &>(AForm);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Redigera lab"));
        EXPECT_EQ(form.AddLabButton->text(), QStringLiteral("Ändra"));
        EXPECT_EQ(form.edLabName->text(), QStringLiteral("Syd"));
        EXPECT_EQ(form.cbDbName->currentText(), QStringLiteral("DuxSyd"));
        // OK stays disabled until the name differs from the one the dialog opened with.
        EXPECT_FALSE(form.actAddLab->isEnabled()) << "the name is unchanged";
        EXPECT_FALSE(saveTestPicture(form, QStringLiteral("EditLab")).isEmpty());
        form.edLabName->setText(QStringLiteral("Söder"));
        form.AddLabButton->click();
        return form.result();
    });
    TfrmLabList::Execute(nullptr, controller, utils);
    EXPECT_EQ(labs.rows(), QStringList({"1|Norr|DuxNorr", "2|Söder|DuxSyd"}));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << "edits show no hint";
}

// ---- validation of the add-lab dialog ----------------------------------------------------------

struct ValidationCase {
    // One validation case for the add-lab dialog, run on its own form without the list.
    const char *Label;
    TOpType OpType;
    const char *LabName;  // the name the dialog opens with (Edit)
    // The number of the lab being edited; 0 for an add.
    int LabNr;
    const char *Typed;
    const char *Db;
    const char *Message;    // null: the dialog closes with OK
    const char *FocusedOn;  // the field the message sends the user to
};

// Lets gtest print a failing case by its Label.
void PrintTo(const ValidationCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Label;
}

class AddLabValidation : public LabDialogsTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(AddLabValidation, RefusesTakenNamesAndDatabasesWithTheFieldToCorrect)
{
    const ValidationCase &c = GetParam();
    auto controller = openController();
    TFormData data;
    data.OpType = c.OpType;
    data.LabName = QString::fromUtf8(c.LabName);
    data.LabNr = c.LabNr;
    // An edit opens on Norr's own database, DuxNorr. An add opens with none and chooses Db
    // instead.
    data.DbName = c.OpType == TOpType::Edit ? QStringLiteral("DuxNorr") : QString();
    data.AvailibleDatabases = {QStringLiteral("DuxNorr"), QStringLiteral("DuxSyd"), QStringLiteral("DuxVast")};
    QString focused;
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmAddLab &>(AForm);
        form.edLabName->setText(QString::fromUtf8(c.Typed));
        if (c.OpType == TOpType::Add)
            form.cbDbName->setCurrentText(QString::fromUtf8(c.Db));
        // OK must be enabled before the click in every case, so any refusal comes from the check
        // on OK, not from a disabled button.
        EXPECT_TRUE(form.actAddLab->isEnabled());
        form.AddLabButton->click();
        // Focus is read right after OK, before Cancel, to learn which field the message sent the
        // user to.
        if (form.focusWidget())
            focused = form.focusWidget()->objectName();
        const bool open = form.isVisible();
        if (open)
            form.CancelButton->click();
        return open ? int(QDialog::Rejected) : form.result();
    });
    const bool accepted = TfrmAddLab::Execute(controller, data);
    if (!c.Message) {
        EXPECT_TRUE(accepted);
        EXPECT_EQ(data.LabName, QString::fromUtf8(c.Typed));
        EXPECT_TRUE(dialogs->shown().isEmpty());
        return;
    }
    EXPECT_FALSE(accepted);
    // Exactly one message was shown, with the expected text.
    EXPECT_EQ(dialogs->instructions(), QStringList({QString::fromUtf8(c.Message)}));
    EXPECT_EQ(focused, QString::fromUtf8(c.FocusedOn));
}

// Names compare without regard to case: NORR clashes with Norr in an add but is Norr's own name in
// an edit of lab 1. When both name and database are taken, only the name is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddLabValidation,
    ::testing::Values(
        ValidationCase{"NewLabPasses", TOpType::Add, "", 0, "Väst", "DuxVast", nullptr, nullptr},
        ValidationCase{"NameTakenInOtherCase", TOpType::Add, "", 0, "NORR", "DuxVast",
                       "Labet som skall läggas till finns redan.", "edLabName"},
        ValidationCase{"DatabaseTaken", TOpType::Add, "", 0, "Väst", "DuxSyd",
                       "Databasen är redan kopplad till ett annat lab.", "cbDbName"},
        ValidationCase{"BothTakenNamesTheNameOnly", TOpType::Add, "", 0, "syd", "DuxSyd",
                       "Labet som skall läggas till finns redan.", "edLabName"},
        ValidationCase{"RenameToOwnNameInOtherCase", TOpType::Edit, "Norr", 1, "NORR", "", nullptr, nullptr},
        ValidationCase{"RenameToAnotherLabsName", TOpType::Edit, "Norr", 1, "syd", "",
                       "Det angivna labnamnet finns redan.", "edLabName"}),
    [](const auto &AInfo) { return std::string(AInfo.param.Label); });

TEST_F(LabDialogsTest, EditWithADatabaseNoLongerOfferedCannotBeConfirmed)
{
    auto controller = openController();
    TFormData data;
    data.OpType = TOpType::Edit;
    data.LabNr = 1;
    data.LabName = QStringLiteral("Norr");
    // DuxBorta is not among the offered databases, so the combo box opens with no selection and OK
    // stays off until one is picked, even after the name changes.
    data.DbName = QStringLiteral("DuxBorta");
    data.AvailibleDatabases = {QStringLiteral("DuxSyd")};
    dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TfrmAddLab &>(AForm);
        EXPECT_EQ(form.cbDbName->currentIndex(), -1);
        form.edLabName->setText(QStringLiteral("Nord"));
        EXPECT_FALSE(form.actAddLab->isEnabled());
        form.cbDbName->setCurrentIndex(0);
        EXPECT_TRUE(form.actAddLab->isEnabled());
        form.edLabName->clear();
        EXPECT_FALSE(form.actAddLab->isEnabled()) << "an empty name is refused when editing too";
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TfrmAddLab::Execute(controller, data));
}

}  // namespace

// ---- closing the dialog while it waits -----------------------------------------------------------

// While the lab list waits for the server (the user databases for a new lab), a close of the
// dialog by its title bar, by Escape or by its "Stäng" is answered at once, as the main window's
// is: the question whether to end the tool anyway. Nej lets the wait go on, the dialog stays.
TEST_F(LabDialogsTest, ACloseOfTheListWhileItWaitsIsAnsweredAtOnce)
{
    auto controller = openController();
    QSemaphore held;
    QSemaphore mayEnd;
    // Uses expect rather than allow for this query. Its handler calls holdStatement with both
    // semaphores. The timer below acts only once held can be acquired, and releases mayEnd when it
    // is done, so every close is tried while the query is in progress.
    dm->session().expect(SUserDbSql).does([&](FakeMsSqlSession &, const DbParams &) {
        FakeMsSqlSession::holdStatement(held, mayEnd);
        DbResult result;
        result.resultSets.append(DbResultSet{{QStringLiteral("name")}, {{QStringLiteral("DuxOst")}}});
        return result;
    });
    QStringList answers;
    bool stayed = true;
    dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TfrmLabList &>(AForm);
        const std::vector<std::pair<QString, std::function<void()>>> closes = {
            {QStringLiteral("title bar"), [&] { form.windowHandle()->close(); }},
            {QStringLiteral("Escape"), [&] { QTest::keyClick(form.windowHandle(), Qt::Key_Escape); }},
            {QStringLiteral("Stäng"), [&] {
                 QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                                   form.CloseButton->mapTo(&form, form.CloseButton->rect().center()));
             }},
        };
        // Registered with BusyWait so this timer keeps firing while the list waits for the server.
        QTimer user;
        BusyWait::keepRunningDuringWaits(&user);
        // Polls every 10 ms. The first tick that finds the query held stops the timer and tries
        // title bar, Escape and Stäng in turn. For each it records the instruction of the one new
        // message, or "nothing" if no message or more than one appeared.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!held.tryAcquire())
                return;
            user.stop();
            for (const auto &[how, close] : closes) {
                const int before = int(dialogs->shown().size());
                close();
                answers << how + QStringLiteral(": ")
                               + (dialogs->shown().size() == before + 1 ? dialogs->last().instruction : QStringLiteral("nothing"));
                // Goes false if any of the three closes hides the list.
                stayed = stayed && form.isVisible();
            }
            // Lets the held query return DuxOst, so the wait ends and the add-lab dialog can open.
            mayEnd.release();
        });
        user.start(10);
        // Starts the add path and its wait for the user databases; the script returns after it.
        form.actAddLab->trigger();
        return int(QDialog::Rejected);
    });
    dialogs->answerForm([](QDialog &) { return int(QDialog::Rejected); });  // the add-lab dialog
    TfrmLabList::Execute(nullptr, controller, utils);

    const QString question = QStringLiteral("Verktyget väntar på svar från servern");
    EXPECT_EQ(answers.join(QLatin1Char('\n')).toStdString(),
              QStringList({QStringLiteral("title bar: ") + question, QStringLiteral("Escape: ") + question,
                           QStringLiteral("Stäng: ") + question})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_TRUE(stayed);
    // Both forms opened, so the wait ended normally after the three closes were answered.
    EXPECT_EQ(dialogs->formsShown(), QStringList({QStringLiteral("frmLabList"), QStringLiteral("frmAddLab")}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
