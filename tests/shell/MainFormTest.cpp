/*
 * Drives the tool's main settings window, TMainForm, through gtest by acting as a user would and
 * then reading back its widgets, actions and tabs. The fixture builds each window with a scripted
 * data module (TestMsSqlDm) and a utilities object (TestMsSqlUtils) built on that same module, so
 * both sides see one connection state. Every dialog goes through a ScriptedDialogPresenter, whose
 * queued answers decide each question and which records what was shown. Cases then compare the
 * window against the counters and lists the scripted services keep, such as reconnect calls,
 * server names set, stored names and captured error messages. An answer must be queued before the
 * call that raises its dialog.
 */
#include "shell/VerktygMainForm.h"

#include "tests/shell/MainFormTestSupport.h"
#include "tests/support/TestPictures.h"

#include "foundation/VimoDlgs.h"
#include "foundation/VimoVerInfo.h"
#include "foundation/Visuals.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/ScreenCursor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// The connection label shows this text whenever the window finds the data module disconnected,
// whether after a failed connect, a disconnect, or a refresh.
const QString CNotConnected = QStringLiteral("Ej ansluten");

// Each case gets fresh services and at most one window. Form is declared last, so it is destroyed
// before DialogScope and Errors, and anything raised while the window is destroyed still reaches
// the scripted presenter and the error capture.
class MainFormTest : public ::testing::Test {
protected:
    // Runs before every case, so no hook, counter or queued answer carries over from an earlier
    // case.
    void SetUp() override
    {
        Dm = std::make_shared<TestMsSqlDm>();
        // The utilities share Dm, so a connect made through either object changes the state the
        // window reads.
        Utils = std::make_shared<TestMsSqlUtils>(Dm);
        Dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
        // While this scope lives, every dialog the window raises is routed to Dialogs instead of
        // being shown on screen.
        DialogScope = std::make_unique<vimo::ScopedDialogPresenter>(Dialogs);
        // Collects the messages that reach the application's error handler; cases compare
        // Errors->Messages to tell a silent failure from a reported one.
        Errors = std::make_unique<CapturedErrors>();
    }
    // Runs after every case, including cases that fail part way with the window still busy or
    // showing a wait cursor.
    void TearDown() override
    {
        // A window left busy would refuse to close; the tests decide that themselves.
        if (Form) {
            Form->SetUpdating(false);
            Form.reset();
        }
        // A discovery case sets a wait cursor; restoring the arrow keeps the next case's cursor
        // checks independent.
        vimo::setScreenCursor(Qt::ArrowCursor);
    }

    // The window as the container hands it its services, shown once (which connects).
    TMainForm &CreateForm(bool AShow = true)
    {
        // Replaces any earlier window. The services are handed over before show(), because the
        // first showing is what loads the server and connects (FirstShowing... expects exactly one
        // reconnect).
        Form = std::make_unique<TMainForm>();
        Form->SetMsSqlDM(Dm);
        Form->SetMsSqlUtils(Utils);
        // AShow false gives a window that has never connected, for the cases that inspect only
        // layout and captions.
        if (AShow)
            Form->show();
        // Refreshes the enabled state of every action, so the caller reads rules that match the
        // current connection.
        Form->UpdateActions();
        return *Form;
    }

    // A case of a table: services of its own, the window shown on "Anslutning till databaser".
    TMainForm &CreateFreshFormOnDatabaseTab()
    {
        // New services per call, so a row of a table case starts without an earlier row's
        // BeforeConnect hook, stored names or counters.
        Dm = std::make_shared<TestMsSqlDm>();
        Utils = std::make_shared<TestMsSqlUtils>(Dm);
        TMainForm &form = CreateForm();
        // Set directly on the tab widget; with nothing typed yet there is no unsaved change for
        // the window to question.
        form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
        return form;
    }

    // The user types a server name and leaves the field.
    void TypeServer(const QString &AText)
    {
        // Only changes the visible text; nothing reaches the data module until the value is
        // posted.
        Form->ServerComboBox->setEditText(AText);
        // Posting is what leaving the field does: it sets the server name on the module and
        // reconnects, e.g. typing "SRV2" brings ReconnectCalls from 1 to 2.
        Form->PostServerFieldValue();
        // The save action's enabled state depends on the posted value, so it is refreshed before
        // the caller checks it.
        Form->UpdateActions();
    }

    // Only declared here; as a member it lives for the whole of each case.
    OfflineWebPages Web;
    std::shared_ptr<TestMsSqlDm> Dm;
    std::shared_ptr<TestMsSqlUtils> Utils;
    std::shared_ptr<vimo::ScriptedDialogPresenter> Dialogs;
    std::unique_ptr<vimo::ScopedDialogPresenter> DialogScope;
    std::unique_ptr<CapturedErrors> Errors;
    // Reset explicitly in TearDown and in the table cases, after SetUpdating(false), so a busy
    // window never blocks its own destruction.
    std::unique_ptr<TMainForm> Form;
};

}  // namespace

// ---- layout ------------------------------------------------------------------------------------

TEST_F(MainFormTest, TabsAndActionCaptionsAreTheToolsOwn)
{
    // Captions need neither showing nor a connection, so the window is left unshown.
    TMainForm &form = CreateForm(false);
    const QStringList tabs = {"Den här datorn", "Din server", "Anslutning till databaser",
                              "Basdata", "Övrigt", "Om"};
    // Asserted rather than expected, so the loop below never reads a tab index that does not
    // exist.
    ASSERT_EQ(form.SetupTabs->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(form.SetupTabs->tabText(i), tabs[i]);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("VimoDUX Verktyg"));

    // Each action paired with its expected caption; a mismatch is reported under the action's
    // objectName, since several captions repeat (two "?" and two "Ändra").
    const std::vector<std::pair<QAction *, QString>> captions = {
        {form.ConnectAction, "Testanslut!"}, {form.SaveToRegistryAction, "Spara inställningar"},
        {form.FetchLocalFilesAction, "Hämta filer"}, {form.SeeNewsAction, "Nyheter"},
        {form.PickUpdateVersionUpdatesAction, "Vad ingår?"},
        {form.UpdateVersionAction, "Uppdatera version"},
        {form.InstallExternalsAction, "Installera övrigt..."}, {form.CloseAction, "Stäng"},
        {form.RemoteControlAction, "Fjärrstyrning"}, {form.ErrorExplanationAction, "?"},
        {form.UnlockAdminAction, "Lås upp"}, {form.CheckAllClinicsAction, "Kontrollera basdata"},
        {form.DatabaseManagerAction, "Start Database Manager"},
        {form.ViewScriptLogAction, "Visa log"},
        {form.VerifyDbUserAction, "Verifiera db-användare..."},
        {form.ChangeLoginAction, "Byt inloggning..."},
        {form.ChangeDefaultLoginAction, "Ändra normal inloggning..."},
        {form.VerifyFileDbAction, "Verifiera fil-databas..."}, {form.HelpAction, "?"},
        {form.UpdateInstrAction, "Uppdateringsinstruktioner"}, {form.LabsAction, "Hantera lab..."},
        {form.actVerifyCommonDb, "Verifiera lab-databas"},
        {form.ChangeProgramFilesPathAction, "Ändra"}, {form.ChangeReportFilesPathAction, "Ändra"},
    };
    for (const auto &[action, caption] : captions)
        EXPECT_EQ(action->text(), caption) << action->objectName().toStdString();
    // The two path actions share the caption "Ändra", so only their tooltips tell them apart.
    EXPECT_EQ(form.ChangeProgramFilesPathAction->toolTip(),
              QStringLiteral("Ändra sökväg för programfiler"));
    EXPECT_EQ(form.ChangeReportFilesPathAction->toolTip(),
              QStringLiteral("Ändra sökväg till rapportfiler"));

    // The save button carries the singular form; the mnemonic mark is not part of the text.
    EXPECT_EQ(form.SaveToRegistryButton->text().remove(QLatin1Char('&')),
              QStringLiteral("Spara inställning"));
    EXPECT_EQ(form.CloseButton->text().remove(QLatin1Char('&')), QStringLiteral("Stäng"));
}

TEST_F(MainFormTest, StartsOnFirstTabWithHiddenRowsAndEveryButtonReachableByKeyboard)
{
    TMainForm &form = CreateForm(false);
    // An unshown window stays on the first tab; only the first showing, with incomplete settings,
    // moves it to flikDatabas.
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikProgram));
    EXPECT_TRUE(form.DbErrorMessageGroup->isHidden());
    EXPECT_TRUE(form.DbUpdatesGroup->isHidden());
    EXPECT_TRUE(form.UpdateLabelItem->isHidden());
    EXPECT_TRUE(form.FetchingServerLabelItem->isHidden());
    for (QWidget *hidden : {static_cast<QWidget *>(form.CustomerNoManuallyCheckBox),
                            static_cast<QWidget *>(form.ForceFetchCheckBox),
                            static_cast<QWidget *>(form.ViewScriptLogButton),
                            static_cast<QWidget *>(form.UnlockImage)})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // The server timer runs only while a server search is under way; 1500 ms is its polling
    // interval once a search starts.
    EXPECT_FALSE(form.ServerTimer->isActive());
    EXPECT_EQ(form.ServerTimer->interval(), 1500);

    // Every button can take the keyboard focus.
    for (QPushButton *button : form.findChildren<QPushButton *>())
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << button->text().toStdString();
}

TEST_F(MainFormTest, NoTwoControlsOnScreenShareAMnemonic)
{
    // Shown, so that isVisible() below tells which widgets are on screen for the current tab.
    TMainForm &form = CreateForm();
    // A mnemonic sits on a button, or on a label that hands the focus to its field.
    auto mnemonicOf = [](QWidget *AWidget) -> QString {
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(AWidget))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(AWidget); label && label->buddy())
            text = label->text();
        const int mark = text.indexOf(QLatin1Char('&'));
        return mark < 0 || mark + 1 >= text.size() ? QString() : text.mid(mark + 1, 1).toLower();
    };
    // Checked one tab at a time, since widgets on different tabs are never on screen together and
    // may reuse a letter.
    for (int tab = 0; tab < form.SetupTabs->count(); ++tab) {
        form.SetupTabs->setCurrentIndex(tab);
        // Maps each mnemonic letter to the text of the first visible control that took it; it is
        // rebuilt for each tab.
        QMap<QString, QString> owners;
        for (QWidget *widget : form.findChildren<QWidget *>()) {
            const QString key = mnemonicOf(widget);
            // Hidden widgets, including those on other tabs, are skipped, so they cannot cause a
            // clash.
            if (key.isEmpty() || !widget->isVisible())
                continue;
            // Buttons and labels both expose a "text" property, so one lookup names either kind in
            // the failure message.
            const QString text = widget->property("text").toString();
            EXPECT_FALSE(owners.contains(key))
                << form.SetupTabs->tabText(tab).toStdString() << ": " << text.toStdString()
                << " and " << owners.value(key).toStdString();
            owners.insert(key, text);
        }
    }
}

TEST_F(MainFormTest, WindowHasAFixedBorderIsCentredAndShrinksWhenTheErrorRowHides)
{
    TMainForm &form = CreateForm();
    // Lets the pending show and layout events run before the size is read.
    QCoreApplication::processEvents();
    const QSize shown = form.size();
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), shown);
    EXPECT_EQ(form.maximumSize(), shown);
    const QRect screen = form.screen()->availableGeometry();
    // Centring is checked only when the frame fits inside the screen's available area, because a
    // larger frame cannot be centred within it.
    if (form.frameGeometry().width() <= screen.width() &&
        form.frameGeometry().height() <= screen.height()) {
        // Allows up to 2 pixels of difference between the centres, summed over x and y.
        EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    }

    // Showing the error row must grow the window, and hiding it must bring back exactly the
    // earlier size.
    form.SetDbErrorRowVisible(true);
    QCoreApplication::processEvents();
    EXPECT_GT(form.height(), shown.height());
    form.SetDbErrorRowVisible(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), shown) << "no empty strip under the bottom row";
}

TEST_F(MainFormTest, OpeningTheDatabaseTabPutsTheFocusInTheServerField)
{
    TMainForm &form = CreateForm();
    // Activation lets the focus actually land on a widget of this window.
    form.activateWindow();
    // SelectTab returns whether the move was allowed; with nothing changed there is no question
    // and it must succeed.
    ASSERT_TRUE(form.SelectTab(TMainForm::flikDatabas));
    QCoreApplication::processEvents();
    // The combo box is editable, so the focus may sit on the box itself or on its inner line edit;
    // either counts.
    EXPECT_TRUE(form.ServerComboBox->hasFocus() || form.ServerComboBox->lineEdit()->hasFocus());
}

TEST_F(MainFormTest, TypingMarksTheSettingsChangedAtOnceAndReconnectsOnlyWhenHandedOn)
{
    TMainForm &form = CreateForm();
    ASSERT_TRUE(form.SelectTab(TMainForm::flikDatabas));
    // The baseline includes the one reconnect of the first showing.
    const int reconnects = Dm->ReconnectCalls;
    // Keystrokes are appended to the loaded "SRV1"; the C++ literal holds a single backslash, so
    // the field reads SRV1\INST.
    QTest::keyClicks(form.ServerComboBox->lineEdit(), QStringLiteral("\\INST"));
    form.UpdateActions();
    EXPECT_TRUE(form.IsServerOrDbChanged());
    EXPECT_TRUE(form.SaveToRegistryAction->isEnabled());
    EXPECT_EQ(Dm->ReconnectCalls, reconnects) << "no reconnect per keystroke";

    // Return hands the value on like leaving the field, which gives exactly one reconnect for the
    // whole typed text.
    QTest::keyClick(form.ServerComboBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Dm->ReconnectCalls, reconnects + 1);
    EXPECT_EQ(Dm->ServerNamesSet.last(), QStringLiteral("SRV1\\INST"));
}

// Escape or the title bar's close box answers neither Yes nor No: the user stays where they are
// and nothing typed is lost.
TEST_F(MainFormTest, ClosingTheUnsavedQuestionWithoutAnAnswerKeepsTheChanges)
{
    // Covers a name that could be saved and an empty name; these raise different questions (see
    // DatabaseTabDialogsCarryTheirWholeTexts), and Cancel must keep everything in both cases.
    for (const QString &typed : {QStringLiteral("SRV2"), QString()}) {
        TMainForm &form = CreateForm();
        form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
        TypeServer(typed);
        // Queued before SelectTab, since the question is raised inside it.
        Dialogs->answer(mrCancel);
        EXPECT_FALSE(form.SelectTab(TMainForm::flikProgram)) << typed.toStdString();
        EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikDatabas));
        EXPECT_EQ(form.ServerComboBox->currentText(), typed);
        EXPECT_TRUE(form.IsServerOrDbChanged());
        // Cancel must not save: no server name reaches the utilities' store.
        EXPECT_TRUE(Utils->Stored.isEmpty());
        // The window is rebuilt for the next name; it is made idle first, as TearDown does.
        Form->SetUpdating(false);
        Form.reset();
    }
}

// ---- connection line and enabling rules --------------------------------------------------------

TEST_F(MainFormTest, IncompleteSettingsOpenOnTheDatabaseTabNotConnected)
{
    // Settings that are not fully defined make the first showing land on the database tab.
    Dm->SettingsDefined = false;
    // Every connect of the module throws from now on, so the first showing's connect fails.
    Dm->BeforeConnect = [] { throw vimo::Exception(QStringLiteral("Servern svarar inte")); };
    TMainForm &form = CreateForm();
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikDatabas));
    EXPECT_EQ(form.ConnectionInfoLabel->text(), CNotConnected);
    // A disconnected label is drawn in red; connected, it is black (see the next case).
    EXPECT_EQ(form.ConnectionInfoLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(form.ConnectAction->isEnabled());
    // The failed first connect reaches the error handler once.
    EXPECT_EQ(Errors->Messages, QStringList{QStringLiteral("Servern svarar inte")});
}

// The first connect's failure is its result: it is shown once the command is over, so a close
// asked for while it shows goes the normal way rather than asking whether to stop waiting.
TEST_F(MainFormTest, TheFirstConnectsFailureIsShownOnceItsCommandIsOver)
{
    Dm->BeforeConnect = [] { throw vimo::Exception(QStringLiteral("Servern svarar inte")); };
    std::vector<bool> busyWhenShown;
    // Records, for each error that reaches the handler, whether a BusySpan was active when it was
    // shown.
    vimo::setApplicationExceptionHandler(
        [&busyWhenShown](const std::exception &) { busyWhenShown.push_back(vimo::BusySpan::isActive()); });
    CreateForm();
    // Exactly one error, and shown with no busy span active, so it came after the window's first
    // command had ended.
    EXPECT_EQ(busyWhenShown, std::vector<bool>{false});
}

TEST_F(MainFormTest, FirstShowingLoadsServerConnectsAndShowsConnectionInOneLine)
{
    TMainForm &form = CreateForm();
    // The first showing reconnects exactly once.
    EXPECT_EQ(Dm->ReconnectCalls, 1);
    EXPECT_EQ(form.ServerComboBox->currentText(), QStringLiteral("SRV1"));
    // The line joins server, database and login, separated by " - ".
    EXPECT_EQ(form.ConnectionInfoLabel->text(),
              QStringLiteral("SRV1 - VimoDUXLabs - Inloggad: VimoDuxAdmin"));
    EXPECT_EQ(form.ConnectionInfoLabel->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(form.lblCommonDatabase->text(), QStringLiteral("VimoDUXLabs"));
    EXPECT_TRUE(form.ConnectAction->isEnabled());
    EXPECT_FALSE(form.IsServerOrDbChanged());

    // A disconnect anywhere turns the line red at once.
    Dm->Disconnect();
    EXPECT_EQ(form.ConnectionInfoLabel->text(), CNotConnected);
    EXPECT_TRUE(form.lblCommonDatabase->text().isEmpty());
    // A plain disconnect is not reported as an error.
    EXPECT_TRUE(Errors->Messages.isEmpty());
}

TEST_F(MainFormTest, EnablingRulesFollowConnectionBusyStateAndDatabase)
{
    TMainForm &form = CreateForm();
    // One row per state; the loop sets the module and busy flag, then checks every action against
    // the rules.
    struct Case {
        const char *name;
        bool connected;
        bool busy;
        QString database;
    };
    const std::vector<Case> cases = {
        {"connected", true, false, "VimoDUXLabs"},
        {"connected and busy", true, true, "VimoDUXLabs"},
        {"connected to master", true, false, "master"},
        {"not connected", false, false, "VimoDUXLabs"},
        {"not connected, busy", false, true, "VimoDUXLabs"},
    };
    for (const Case &c : cases) {
        Dm->Database = c.database;
        // Both branches are void so the ternary compiles; Connect's result is not needed.
        c.connected ? (void)Dm->Connect() : Dm->Close();
        // SetUpdating marks the window busy, as a running command would.
        form.SetUpdating(c.busy);
        form.UpdateActions();
        // A database named "master" counts as not ordinary: connected to master, ConnectAction and
        // LabsAction are off while UpdateVersionAction stays on.
        const bool ordinaryDb = c.database != QLatin1String("master");
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form.ConnectAction->isEnabled(), c.connected && ordinaryDb);
        EXPECT_EQ(form.LabsAction->isEnabled(), c.connected && ordinaryDb);
        EXPECT_EQ(form.UpdateVersionAction->isEnabled(), c.connected && !c.busy);
        EXPECT_EQ(form.PickUpdateVersionUpdatesAction->isEnabled(), c.connected && !c.busy);
        EXPECT_EQ(form.VerifyDbUserAction->isEnabled(), c.connected && !c.busy);
        EXPECT_EQ(form.VerifyFileDbAction->isEnabled(), c.connected && !c.busy);
        EXPECT_EQ(form.CheckAllClinicsAction->isEnabled(), c.connected);
        // The common lab-database check is offered only when not connected and not busy, the
        // reverse of most connected actions.
        EXPECT_EQ(form.actVerifyCommonDb->isEnabled(), !c.connected && !c.busy);
        EXPECT_EQ(form.CloseAction->isEnabled(), !c.busy);
        EXPECT_EQ(form.CloseButton->isEnabled(), !c.busy);
        EXPECT_EQ(form.DatabaseManagerAction->isEnabled(), !c.busy);
        // Nothing was typed in this case, so there is never anything to save.
        EXPECT_FALSE(form.SaveToRegistryAction->isEnabled());
        // These actions stay enabled in every row, busy or not.
        for (QAction *always : {form.FetchLocalFilesAction, form.SeeNewsAction,
                                form.InstallExternalsAction, form.RemoteControlAction,
                                form.ChangeLoginAction, form.HelpAction, form.UnlockAdminAction})
            EXPECT_TRUE(always->isEnabled()) << always->objectName().toStdString();
    }
}

// ---- server field, saving and the unsaved-change questions ------------------------------------

TEST_F(MainFormTest, TypedServerReconnectsAtOnceAndAnsweringNoRestoresTheStoredName)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    // Posting "SRV2" sets it on the module at once: the second reconnect after the first showing's
    // one.
    TypeServer(QStringLiteral("SRV2"));
    EXPECT_EQ(Dm->ServerNamesSet.last(), QStringLiteral("SRV2"));
    EXPECT_EQ(Dm->ReconnectCalls, 2);
    EXPECT_TRUE(form.IsServerOrDbChanged());
    EXPECT_TRUE(form.SaveToRegistryAction->isEnabled());

    // No to the save question lets the tab move on, puts back the stored "SRV1" and stores
    // nothing.
    Dialogs->answer(mrNo);
    EXPECT_TRUE(form.SelectTab(TMainForm::flikMisc));
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Vill du spara först?"));
    EXPECT_EQ(Dialogs->last().title, QStringLiteral("Bekräfta"));
    EXPECT_EQ(form.ServerComboBox->currentText(), QStringLiteral("SRV1"));
    EXPECT_FALSE(form.IsServerOrDbChanged());
    EXPECT_TRUE(Utils->Stored.isEmpty());
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikMisc));
}

TEST_F(MainFormTest, AnsweringYesSavesReconnectsAndMovesOn)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    TypeServer(QStringLiteral("SRV2"));
    // Yes stores the typed name, reconnects and lets the tab move on.
    Dialogs->answer(mrYes);
    EXPECT_TRUE(form.SelectTab(TMainForm::flikAbout));
    EXPECT_EQ(Utils->Stored, QStringList{QStringLiteral("SRV2")});
    EXPECT_EQ(form.ServerComboBox->currentText(), QStringLiteral("SRV2"));
    EXPECT_FALSE(form.IsServerOrDbChanged());
    EXPECT_TRUE(Dm->Connected);
    // Only the save question is shown; a successful save brings no further dialog.
    EXPECT_EQ(Dialogs->shown().size(), 1);
}

TEST_F(MainFormTest, FailedSaveShowsMisslyckadAnslutningAndStaysOnTheTab)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    // From here every connect throws, so both the field's reconnect and the later save's connect
    // fail.
    Dm->BeforeConnect = [] { throw vimo::Exception(QStringLiteral("Login timeout expired")); };
    TypeServer(QStringLiteral("NOSUCH"));
    EXPECT_EQ(form.ConnectionInfoLabel->text(), CNotConnected);
    // The label still turns red although no error was reported.
    EXPECT_TRUE(Errors->Messages.isEmpty()) << "the field's own reconnect swallows its error";

    // answer returns the presenter, so answers chain: Yes to the save question, then Ok to the
    // failure dialog.
    Dialogs->answer(mrYes).answer(mrOk);
    EXPECT_FALSE(form.SelectTab(TMainForm::flikProgram));
    ASSERT_EQ(Dialogs->shown().size(), 2);
    const auto &failure = Dialogs->shown().at(1);
    EXPECT_EQ(failure.title, QStringLiteral("Misslyckad anslutning"));
    EXPECT_EQ(failure.instruction, QStringLiteral("Kunde inte ansluta till angiven databas"));
    EXPECT_TRUE(failure.content.startsWith(QStringLiteral("Har du skrivit in ett databas-namn")));
    // The exception's message goes to the dialog's expanded text, not to the error handler.
    EXPECT_EQ(failure.expandedText, QStringLiteral("Login timeout expired"));
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikDatabas));
    // The settings stay saved; nothing went to the error handler (the abort is silent).
    EXPECT_EQ(Utils->Stored, QStringList{QStringLiteral("NOSUCH")});
    EXPECT_FALSE(form.IsServerOrDbChanged());
    EXPECT_TRUE(Errors->Messages.isEmpty());
}

TEST_F(MainFormTest, ClearedServerFieldAsksToCorrectYesKeepsTheTabNoRestores)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    // An empty server counts as changed but cannot be saved.
    TypeServer(QString());
    EXPECT_TRUE(form.IsServerOrDbChanged());
    EXPECT_FALSE(form.SaveToRegistryAction->isEnabled());

    // Here Yes means stay and correct: the tab change is refused and the empty field is kept.
    Dialogs->answer(mrYes);
    EXPECT_FALSE(form.SelectTab(TMainForm::flikProgram));
    EXPECT_EQ(Dialogs->last().instruction,
              QStringLiteral("Vill du avbryta för att korrigera inställningarna?"));
    // The message joins its two sentences with two spaces, which this fragment checks.
    EXPECT_TRUE(Dialogs->last().content.contains(QStringLiteral("läge.  Svarar")));
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikDatabas));
    EXPECT_TRUE(form.ServerComboBox->currentText().isEmpty());

    // No gives up the change: the stored "SRV1" comes back and the tab may move.
    Dialogs->answer(mrNo);
    EXPECT_TRUE(form.SelectTab(TMainForm::flikProgram));
    EXPECT_EQ(form.ServerComboBox->currentText(), QStringLiteral("SRV1"));
    EXPECT_FALSE(form.IsServerOrDbChanged());
}

TEST_F(MainFormTest, DatabaseTabDialogsCarryTheirWholeTexts)
{
    // One row per question; answers are queued in order, and only the last dialog shown is
    // compared in full.
    struct Case {
        const char *what;
        QString typed;
        bool connectFails;
        QList<int> answers;
        QString title;
        QString instruction;
        QString content;
    };
    const QList<Case> cases = {
        {"unsaved server, saving possible", QStringLiteral("SRV2"), false, {mrNo},
         QStringLiteral("Bekräfta"), QStringLiteral("Vill du spara först?"),
         QStringLiteral("Du har ändrat server eller databas. Ändringarna är inte sparade. Svarar du nej, så "
                        "ångras alla ändringar.")},
        {"unsaved change that cannot be saved", QString(), false, {mrNo},
         QStringLiteral("Bekräfta"), QStringLiteral("Vill du avbryta för att korrigera inställningarna?"),
         QStringLiteral("Du har ändrat databasinställningar, men det går inte att spara i nuvarande läge.  "
                        "Svarar du nej, så ångras alla ändringar.")},
        {"saved server that cannot be reached", QStringLiteral("NOSUCH"), true, {mrYes, mrOk},
         QStringLiteral("Misslyckad anslutning"), QStringLiteral("Kunde inte ansluta till angiven databas"),
         QStringLiteral("Har du skrivit in ett databas-namn eller en ny SQL-server instans, som du senare "
                        "skall generera data till, är detta helt normalt.\rVerfieringen av databaser och "
                        "data hanteras under fliken Övrigt.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window and fresh services per row, so no earlier row's hook or change leaks in.
        TMainForm &form = CreateFreshFormOnDatabaseTab();
        // The hook is set after the first showing has connected, so only the posted field value
        // and the save fail.
        if (c.connectFails)
            Dm->BeforeConnect = [] { throw vimo::Exception(QStringLiteral("Login timeout expired")); };
        TypeServer(c.typed);
        for (int answer : c.answers)
            Dialogs->answer(answer);
        // The result is not checked here; the other cases cover which answers keep the tab.
        form.SelectTab(TMainForm::flikProgram);
        ASSERT_FALSE(Dialogs->shown().isEmpty());
        const auto &dialog = Dialogs->last();
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.instruction, c.instruction);
        EXPECT_EQ(dialog.content, c.content);
        // The window is dropped before the next row builds its own.
        Form.reset();
    }
}

TEST_F(MainFormTest, UserClicksOnATabGoThroughTheChangingRules)
{
    TMainForm &form = CreateForm();
    // While busy, neither a click on a tab nor Ctrl+Tab may change the tab.
    form.SetUpdating(true);
    QTabBar *bar = form.SetupTabs->tabBar();
    // A press at the centre of the About tab is what a user's click sends.
    const QPoint target = bar->tabRect(TMainForm::flikAbout).center();
    QMouseEvent press(QEvent::MouseButtonPress, target, bar->mapToGlobal(target), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl+Tab is sent to the tab widget, which handles it as "next tab".
    QCoreApplication::sendEvent(form.SetupTabs, &ctrlTab);
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikProgram));

    form.SetUpdating(false);
    QCoreApplication::sendEvent(bar, &press);
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikAbout));
    // About is the last tab, so Ctrl+Tab from it wraps round to the first, flikProgram.
    QCoreApplication::sendEvent(form.SetupTabs, &ctrlTab);
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikProgram));
}

// ---- discovery ---------------------------------------------------------------------------------

TEST_F(MainFormTest, OpeningTheServerListSearchesAndOpensOnlyWhenTheListIsThere)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    // Each entry is the result of one poll; an entry holding only "discovering..." means the
    // search is still running, so the third poll delivers two servers.
    Dm->Discovery = {{QStringLiteral("discovering...")}, {QStringLiteral("discovering...")},
                     {QStringLiteral("SRVA"), QStringLiteral("SRVB\\DUX")}};
    // Opening the list starts the search: the field is cleared, the fetching label and wait cursor
    // are shown, and the timer starts.
    form.ServerComboBox->showPopup();
    EXPECT_TRUE(form.IsServerPoppingUp());
    EXPECT_TRUE(form.ServerComboBox->currentText().isEmpty());
    EXPECT_FALSE(form.FetchingServerLabelItem->isHidden());
    EXPECT_TRUE(form.ServerTimer->isActive());
    EXPECT_EQ(vimo::screenCursor(), Qt::WaitCursor);

    for (int tick = 0; tick < 2; ++tick) {
        // Called directly, as one timer tick, so the case does not wait 1500 ms per poll.
        form.ServerTimerTimer();
        EXPECT_TRUE(form.ServerTimer->isActive()) << "tick " << tick;
    }
    // This tick gets the final list: the timer stops, the cursor returns to the arrow and the
    // fetching label hides.
    form.ServerTimerTimer();
    EXPECT_FALSE(form.ServerTimer->isActive());
    EXPECT_EQ(vimo::screenCursor(), Qt::ArrowCursor);
    EXPECT_FALSE(form.IsServerPoppingUp());
    EXPECT_TRUE(form.FetchingServerLabelItem->isHidden());
    ASSERT_EQ(form.ServerComboBox->count(), 2);
    EXPECT_EQ(form.ServerComboBox->itemText(1), QStringLiteral("SRVB\\DUX"));
    // Filling the list is not the user's choice: nothing changed, nothing reconnected.
    EXPECT_TRUE(form.ServerComboBox->currentText().isEmpty());
    EXPECT_FALSE(form.IsServerOrDbChanged());
    // Still only the first showing's reconnect.
    EXPECT_EQ(Dm->ReconnectCalls, 1);
    // Closed so the popup is not left open when the window is destroyed.
    form.ServerComboBox->hidePopup();
}

TEST_F(MainFormTest, SearchThatEndsWithoutAnswerStopsPolling)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    // The second poll returns an empty list, which ends the search without any server.
    Dm->Discovery = {{QStringLiteral("discovering...")}, {}};
    form.ServerComboBox->showPopup();
    form.ServerTimerTimer();
    EXPECT_TRUE(form.ServerTimer->isActive());
    form.ServerTimerTimer();
    EXPECT_FALSE(form.ServerTimer->isActive());
    EXPECT_EQ(vimo::screenCursor(), Qt::ArrowCursor);
    EXPECT_FALSE(form.IsServerPoppingUp());
    // The field must be usable again even though the search found nothing.
    EXPECT_TRUE(form.ServerComboBox->isEnabled());
    EXPECT_EQ(form.ServerComboBox->count(), 0);
}

// ---- "Testanslut!" -----------------------------------------------------------------------------

TEST_F(MainFormTest, ConnectionTestReportsServerDatabaseNetworkAndLeavesToolConnected)
{
    TMainForm &form = CreateForm();
    // Ok for the success dialog the test raises.
    Dialogs->answer(mrOk);
    form.ConnectAction->trigger();
    // Parenthesised because the braced list's comma would otherwise split the macro's arguments;
    // the test opens with the current server and database.
    EXPECT_EQ(Utils->OpenedWith, (QStringList{"SRV1", "VimoDUXLabs"}));
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("OK!"));
    // The report separates its lines with "\r"; the network line shows the address the utilities
    // report.
    EXPECT_EQ(Dialogs->last().content,
              QStringLiteral("Anslutningstest utfört med lyckat resultat\r\r\rServer:  SRV1\r"
                             "Databas:  VimoDUXLabs\rNätverk:  10.0.0.5:1433"));
    // The test leaves the tool's own connection up.
    EXPECT_TRUE(Dm->Connected);
    EXPECT_NE(form.ConnectionInfoLabel->text(), CNotConnected);
    EXPECT_TRUE(Errors->Messages.isEmpty());
}

TEST_F(MainFormTest, ConnectionTestThatFailsShowsNoSuccess)
{
    TMainForm &form = CreateForm();
    // A test that simply cannot open shows no dialog and reports nothing.
    Utils->CanOpenResult = false;
    form.ConnectAction->trigger();
    EXPECT_TRUE(Dialogs->shown().isEmpty());

    // A test that throws reaches the error handler once, and the label turns red.
    Utils->BeforeOpen = [] { throw vimo::Exception(QStringLiteral("Kan inte nå servern")); };
    form.ConnectAction->trigger();
    EXPECT_TRUE(Dialogs->shown().isEmpty());
    EXPECT_EQ(Errors->Messages, QStringList{QStringLiteral("Kan inte nå servern")});
    EXPECT_EQ(form.ConnectionInfoLabel->text(), CNotConnected);
}

// ---- messages and the database-error row -------------------------------------------------------

TEST_F(MainFormTest, ServerGoneTextsCollectInTheErrorRowAndHidingForgetsThem)
{
    TMainForm &form = CreateForm();
    // Messages are published on the default manager, where the window listens; a null sender is
    // accepted.
    auto &manager = vimo::MessageManager::defaultManager();
    manager.publish<vimo::TextMessage>(nullptr, QStringLiteral("Servern försvann"));
    manager.publish<vimo::TextMessage>(nullptr, QStringLiteral("Igen"));
    // A published text shows the database-error row.
    EXPECT_FALSE(form.DbErrorMessageGroup->isHidden());

    Dialogs->answer(mrOk);
    form.ErrorExplanationAction->trigger();
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Fel i databasanslutning"));
    // The collected texts are shown in arrival order, joined by "\r".
    EXPECT_EQ(Dialogs->last().content, QStringLiteral("Servern försvann\rIgen"));

    // Hiding the row also clears the collected texts, so an explanation opened later starts empty.
    form.SetDbErrorRowVisible(false);
    EXPECT_TRUE(form.DbErrorMessageGroup->isHidden());
    EXPECT_TRUE(form.DbErrors().isEmpty());
}

TEST_F(MainFormTest, FilesDatabaseErrorMessageShowsTheErrorDialog)
{
    CreateForm();
    Dialogs->answer(mrOk);
    const EFileDatamoduleError error(QStringLiteral("Parametervärden saknas"));
    // Publishing the file database's error makes the window show it at once as an error dialog
    // with the error's text.
    vimo::MessageManager::defaultManager().publish<TFileDatamoduleErrorMessage>(nullptr, error);
    ASSERT_EQ(Dialogs->shown().size(), 1);
    EXPECT_EQ(Dialogs->last().title, QStringLiteral("Fel"));
    EXPECT_EQ(Dialogs->last().instruction, QStringLiteral("Problem i fildatabasen"));
    EXPECT_EQ(Dialogs->last().content, QStringLiteral("Parametervärden saknas"));
}

TEST_F(MainFormTest, OtherIntegerMessagesChangeNothing)
{
    TMainForm &form = CreateForm();
    // Set without any message, so only a refresh would reveal it.
    Dm->Connected = false;  // behind the window's back: only a message tells it
    // Of the two values published here, 4 leaves the label unchanged and 3 makes the window
    // re-read the connection state.
    vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, 4);
    EXPECT_NE(form.ConnectionInfoLabel->text(), CNotConnected);
    vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, 3);
    EXPECT_EQ(form.ConnectionInfoLabel->text(), CNotConnected);
}

TEST_F(MainFormTest, PostedReconnectConnectsTheModule)
{
    TMainForm &form = CreateForm();
    Dm->Close();
    const int before = Dm->ConnectCalls;
    // The window handles its own event type by connecting the module.
    QCoreApplication::postEvent(&form, new QEvent(TMainForm::ReconnectEventType()));
    // Delivers only this form's pending events of that type, synchronously, so the effect can be
    // checked right after.
    QCoreApplication::sendPostedEvents(&form, TMainForm::ReconnectEventType());
    EXPECT_EQ(Dm->ConnectCalls, before + 1);
    EXPECT_TRUE(Dm->Connected);
}

// ---- closing -----------------------------------------------------------------------------------

TEST_F(MainFormTest, ClosingIsRefusedWhileBusyAndOtherwiseDisconnects)
{
    TMainForm &form = CreateForm();
    form.SetUpdating(true);
    // close() returns false when the close is refused; the module is neither disconnected nor
    // closed.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Dm->DisconnectCalls, 0);
    EXPECT_TRUE(Dm->Connected);

    form.SetUpdating(false);
    // An idle close is accepted and disconnects exactly once.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(Dm->DisconnectCalls, 1);
    EXPECT_FALSE(Dm->Connected);
}

TEST_F(MainFormTest, ClosingWithUnsavedServerAsksFirst)
{
    TMainForm &form = CreateForm();
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    // An empty server cannot be saved, so closing asks whether to stay and correct.
    TypeServer(QString());
    Dialogs->answer(mrYes);  // stay and correct
    EXPECT_FALSE(form.close());
    EXPECT_EQ(Dm->DisconnectCalls, 0);
    // No gives up the change and lets the close go ahead.
    Dialogs->answer(mrNo);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(Dm->DisconnectCalls, 1);
}

// ---- commands while busy -----------------------------------------------------------------------

// No command of the window starts while a command of its runs, whatever its way in: the
// search's timer, and the clicks its filters turn into commands (the connection label, the tab
// bar; the result picture, which acts only after a run's errors, in the version-update tests),
// also when input slips through while a dialog of the command is up.
// The reconnect waits for the command's end. Once the window is no longer busy, each works.
TEST_F(MainFormTest, NoWayInStartsACommandWhileTheWindowIsBusy)
{
    TMainForm &form = CreateForm();
    // Not published: the label changes only if a click on it refreshes the state.
    Dm->Connected = false;  // unpublished: only a refresh shows it
    // Sends a left-button release at the widget's centre, which the connection label's filter
    // treats as a click.
    const auto release = [](QWidget *AWidget) {
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(AWidget->rect().center()),
                       AWidget->mapToGlobal(QPointF(AWidget->rect().center())), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(AWidget, &up);
    };
    // Tries every way in at once: a server-timer tick, a click on the connection label and a press
    // on the database tab.
    const auto startEach = [&] {
        QMetaObject::invokeMethod(form.ServerTimer, "timeout", Qt::DirectConnection);
        release(form.ConnectionInfoLabel);
        QTabBar *bar = form.SetupTabs->tabBar();
        const QPoint tab = bar->tabRect(TMainForm::flikDatabas).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(tab), bar->mapToGlobal(QPointF(tab)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
    };
    // Sums up every effect the ways in could have, so one comparison shows whether any of them
    // ran.
    const auto state = [&] {
        return QStringLiteral("searches %1, label %2, tab %3, dialogs %4")
            .arg(Dm->DiscoveryCalls)
            .arg(form.ConnectionInfoLabel->text())
            .arg(form.SetupTabs->currentIndex())
            .arg(Dialogs->shown().size());
    };
    const QString before = state();
    // Two rounds: the window busy with a command, and busy with the command's dialog up, which a
    // BusySpan::Pause stands for.
    for (const bool dialogUp : {false, true}) {
        SCOPED_TRACE(dialogUp ? "a dialog of the command is up" : "the command waits");
        // The span lasts to the end of the loop body, so the window is busy during startEach.
        const vimo::BusySpan command;
        std::optional<vimo::BusySpan::Pause> dialog;
        if (dialogUp)
            dialog.emplace();
        startEach();
        EXPECT_EQ(state().toStdString(), before.toStdString());
    }
    // Runs pending events after both spans have ended; the state must still be unchanged.
    QCoreApplication::processEvents();
    EXPECT_EQ(state().toStdString(), before.toStdString());

    // Now idle, each way in works: one search poll, a red label, and the database tab.
    startEach();
    EXPECT_EQ(Dm->DiscoveryCalls, 1);
    EXPECT_EQ(form.ConnectionInfoLabel->text(), CNotConnected);
    EXPECT_EQ(form.SetupTabs->currentIndex(), int(TMainForm::flikDatabas));
}

// Ja to "Vill du spara först?" on closing: the close handler only decides, the save runs after
// it, and the window closes once the save has shown its result, also after a failed connect.
// Only a server that could not be stored keeps the window open.
TEST_F(MainFormTest, YesToSavingOnClosingSavesAfterTheCloseHandlerAndThenCloses)
{
    struct Case {
        const char *what;
        bool storeFails;
        bool connectFails;
        // The instructions expected after the first save question, in the order shown.
        QStringList shown;  // the instructions after the question
        bool closes;
    };
    // A failed connect still closes once its failure is shown; only a failed store keeps the
    // window open.
    const Case cases[] = {
        {"saved and connected", false, false, {}, true},
        {"saved, the connect fails", false, true, {QStringLiteral("Kunde inte ansluta till angiven databas")}, true},
        {"the server cannot be stored", true, false, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMainForm &form = CreateFreshFormOnDatabaseTab();
        TypeServer(QStringLiteral("SRV2"));
        if (c.storeFails)
            Utils->BeforeStore = [] { throw vimo::Exception(QStringLiteral("Inställningsfilen kan inte skrivas")); };
        if (c.connectFails)
            Dm->BeforeConnect = [] { throw vimo::Exception(QStringLiteral("Login timeout expired")); };
        // Baselines, since the fresh window's first showing may already have shown dialogs or
        // errors.
        const int dialogsBefore = int(Dialogs->shown().size());
        const int errorsBefore = int(Errors->Messages.size());
        bool savedInTheHandler = false;
        // Yes to the save question; when the connect fails, Ok answers the failure dialog that
        // follows.
        Dialogs->answer(mrYes);
        if (c.connectFails)
            Dialogs->answer(mrOk);
        form.close();
        // True if anything was stored or reported while close() was still running, which must not
        // happen.
        savedInTheHandler = !Utils->Stored.isEmpty() || Errors->Messages.size() != errorsBefore;
        // Closed again before the save has started: a close during the save.
        Dialogs->answer(mrNo);
        form.close();
        // The save runs once the close handler is over: until it has stored or failed.
        (void)QTest::qWaitFor([&] {
            return form.isHidden() == c.closes && Errors->Messages.size() - errorsBefore == (c.storeFails ? 1 : 0)
                   && Utils->Stored.isEmpty() == c.storeFails;
        });

        EXPECT_FALSE(savedInTheHandler) << "the close handler ran the save";
        // After the first question: the pending-save question, then the failure instruction when
        // the connect fails.
        EXPECT_EQ(Dialogs->instructions().mid(dialogsBefore + 1),
                  QStringList{QStringLiteral("Verktyget väntar på svar från servern")} + c.shown);
        EXPECT_EQ(Utils->Stored, c.storeFails ? QStringList() : QStringList{QStringLiteral("SRV2")});
        EXPECT_EQ(form.isHidden(), c.closes);
        EXPECT_EQ(Errors->Messages.size() - errorsBefore, c.storeFails ? 1 : 0)
            << Errors->Messages.join(QLatin1Char('\n')).toStdString();
        // Every queued answer was used, so no expected dialog was skipped.
        EXPECT_EQ(Dialogs->pendingAnswers(), 0);
        Form.reset();
    }
}

// ---- pictures for the reviewer -----------------------------------------------------------------

TEST_F(MainFormTest, WritesAPictureOfEveryTab)
{
    // Lives for the whole case, alongside the window.
    TVisualsDataModule visuals;
    TMainForm &form = CreateForm();
    // A database error shows the error row below the connection line.
    vimo::MessageManager::defaultManager().publish<vimo::TextMessage>(
        nullptr, QStringLiteral("Servern försvann"));
    // Texts every tab shows: "?" and the tab captions at the top, the connection line, error row
    // and buttons at the bottom.
    const QStringList top = {QStringLiteral("?"), QString::fromUtf8("Den här datorn"), QStringLiteral("Din server"),
                             QStringLiteral("Anslutning till databaser"), QStringLiteral("Basdata"),
                             QString::fromUtf8("Övrigt"), QStringLiteral("Om")};
    const QStringList bottom = {QStringLiteral("Anslutning"), QStringLiteral("SRV1 - VimoDUXLabs - Inloggad: VimoDuxAdmin"),
                                QStringLiteral("Databasfel:"), QStringLiteral("Kunde inte ansluta till gemensam lab databas"),
                                QStringLiteral("?"), QString::fromUtf8("Fjärrstyrning"), QString::fromUtf8("Stäng")};
    const TVimoVerInfo info;
    const QStringList tabs[] = {
        {QString::fromUtf8("Tryck på knappen för att hämta version:"), QStringLiteral("Uppdatera lokal version"),
         QStringLiteral("Hittar inget program att testa version på")},
        {QString::fromUtf8("När VIMO skapat en ny version skall du uppdatera på denna flik. Planera arbetet och ta "
                           "god tid på dig! Detta behöver bara göras på en dator! \nInstruktioner kan hämtas här."),
         QStringLiteral("Nyheter"), QString::fromUtf8("Vad ingår?"), QStringLiteral("Din server har version"),
         QStringLiteral("<uppgift saknas>"), QStringLiteral("Uppdatera version"), QStringLiteral("VIMOs version är"),
         QStringLiteral("VIMOs version lades ut")},
        {QStringLiteral("Server"), QStringLiteral("SRV1"), QStringLiteral("Databas"), QStringLiteral("VimoDUXLabs"),
         QStringLiteral("Hantera anslutning till databasserver"), QStringLiteral("Testanslut!"),
         QString::fromUtf8("Spara inställning")},
        {QStringLiteral("Kontrollera basdata")},
        {QString::fromUtf8("Installera övrigt..."), QStringLiteral("Byt inloggning..."),
         QStringLiteral("Verifiera lab-databas"), QStringLiteral("Hantera lab..."),
         QStringLiteral("Verifiera fil-databas..."), QString::fromUtf8("Verifiera db-användare..."),
         QString::fromUtf8("Ändra normal inloggning...")},
        {QStringLiteral("VimoDUX Verktyg ") + info.FileCopyright(), QStringLiteral("Version ") + info.FileVersion(),
         QString::fromUtf8("Sökvägar"), QStringLiteral("Programfiler"), QStringLiteral("-"),
         QStringLiteral("Rapportfiler"), QStringLiteral("-")},
    };
    // Exactly one list of expected texts per tab.
    ASSERT_EQ(form.SetupTabs->count(), int(std::size(tabs)));
    for (int tab = 0; tab < form.SetupTabs->count(); ++tab) {
        form.SetupTabs->setCurrentIndex(tab);
        // Writes a picture of the window as it is now, named by tab number from 1; a non-empty
        // path means it was written.
        const QString file = vimo::saveTestPicture(form, QStringLiteral("MainForm-tab%1").arg(tab + 1));
        EXPECT_FALSE(file.isEmpty()) << "tab " << tab + 1;
        // Each picture must show the common top and bottom texts plus that tab's own.
        EXPECT_TRUE(vimo::showsTexts(form, top + tabs[tab] + bottom)) << "tab " << tab + 1;
    }
}
