/*
 * Exercises the dialog helpers by routing every dialog through a scripted presenter, installed for
 * each test's lifetime. The presenter hands back queued answers in order, or a fallback when one
 * is set, and keeps the description of each dialog it was asked to show. Assertions then read that
 * description: title, icon, buttons, default, texts, placement and owner. With nothing queued and
 * no fallback, a dialog throws vimo::Exception. One test instead installs a presenter that shows a
 * real task dialog and answers it with a key press, and a last test covers the hourglass cursor
 * helpers.
 */
#include "foundation/VimoDlgs.h"

#include "platform/core/Exception.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ScreenCursor.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using vimo::ScriptedDialogPresenter;
using vimo::TaskDialogButton;
using vimo::TaskDialogIcon;
using vimo::TaskDialogDesc;

namespace {

// Each test gets a fresh scripted presenter, so answers and recorded dialogs never carry over from
// one test to the next.
class VimoDlgs : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedDialogPresenter> dialogs = std::make_shared<ScriptedDialogPresenter>();
    // Members are initialised in declaration order, so dialogs already exists when scope installs
    // it; the scope ends with the fixture and restores whatever presenter was there before.
    vimo::ScopedDialogPresenter scope{dialogs};
};

}  // namespace

TEST_F(VimoDlgs, MessageTypesFixTitleAndIcon)
{
    // One message type with the fixed title and icon it must produce; only the type varies, and
    // every other field is checked to pass through unchanged.
    struct Case {
        TMsgDlgType type;
        QString title;
        TaskDialogIcon icon;
    };
    const Case cases[] = {
        {TMsgDlgType::mtWarning, "Varning", TaskDialogIcon::Warning},
        {TMsgDlgType::mtError, "Fel", TaskDialogIcon::Error},
        {TMsgDlgType::mtInformation, "Information", TaskDialogIcon::Information},
        {TMsgDlgType::mtConfirmation, "Bekräfta", TaskDialogIcon::Question},
    };
    for (const auto &c : cases) {
        // Answers are consumed one per dialog, so each case queues its own before its call.
        dialogs->answer(mrOk);
        EXPECT_EQ(ShowMessageDlg("instr", c.type, TaskDialogButton::Ok, 7, "content"), mrOk);
        const TaskDialogDesc &s = dialogs->last();
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.icon, c.icon);
        EXPECT_EQ(s.instruction, "instr");
        EXPECT_EQ(s.content, "content");
        EXPECT_EQ(s.helpContext, 7);
        EXPECT_EQ(s.commonButtons, TaskDialogButton::Ok);
        // (-1, -1) is the unplaced position, the same value ShowInfoMessage gives for a (0, 0)
        // position.
        EXPECT_EQ(s.position, QPoint(-1, -1));
        EXPECT_TRUE(s.parentedByApplication);  // nothing has the focus here
    }
}

TEST_F(VimoDlgs, ShowInfoMessagePlacesTheDialogOnlyForANonZeroPosition)
{
    struct Case {
        int x, y;
        QPoint expected;
    };
    // The rule these cases pin down: (0, 0) means no placement, and a negative x as in (-5, 80) is
    // also left unplaced, but a single zero beside a positive value is a real position, so (0, 80)
    // stays (0, 80).
    const Case cases[] = {
        {0, 0, QPoint(-1, -1)},
        {120, 80, QPoint(120, 80)},
        {0, 80, QPoint(0, 80)},
        {-5, 80, QPoint(-1, -1)},
    };
    for (const auto &c : cases) {
        dialogs->answer(mrOk);
        ShowInfoMessage("Sparat", c.x, c.y);
        EXPECT_EQ(dialogs->last().position, c.expected) << c.x << "," << c.y;
        EXPECT_EQ(dialogs->last().title, "Information");
        // The message text does not land in content, which stays empty.
        EXPECT_EQ(dialogs->last().content, "");
    }
}

TEST_F(VimoDlgs, AskYesNoIsTrueOnlyForYes)
{
    struct Case {
        int result;
        bool expected;
    };
    // Only mrYes maps to true; mrCancel and mrOk, which a Yes/No dialog offers no button for,
    // count as no like mrNo does.
    const Case cases[] = {{mrYes, true}, {mrNo, false}, {mrCancel, false}, {mrOk, false}};
    for (const auto &c : cases) {
        dialogs->answer(c.result);
        EXPECT_EQ(AskYesNo("Ta bort labbet?"), c.expected) << c.result;
        const TaskDialogDesc &s = dialogs->last();
        EXPECT_EQ(s.title, "Bekräfta");
        EXPECT_EQ(s.commonButtons, TaskDialogButton::Yes | TaskDialogButton::No);
        EXPECT_EQ(s.defaultButton, mrYes);
    }
    dialogs->answer(mrNo);
    // AskYesNoDefault returns the raw result instead of a bool, and its TaskDialogButton default
    // turns into the matching result value, here mrNo.
    EXPECT_EQ(AskYesNoDefault("q", TaskDialogButton::No, "c"), mrNo);
    EXPECT_EQ(dialogs->last().defaultButton, mrNo);
}

TEST_F(VimoDlgs, OkDialogsCarryTitleIconExplanationAndLinks)
{
    // A fallback answers every dialog mrOk, so the five calls need no queued answers of their own.
    dialogs->setFallback(mrOk);
    TVimoDlgs::ShowErrorDlg("Problem", "Detaljer", "Förklaring");
    TVimoDlgs::ShowInformationDialog("Titel", "i", "c", "e");
    TVimoDlgs::ShowWarningDialog("Titel", "i", "c", "e");
    TVimoDlgs::ErrorDlg("Fel i filen", "c");
    TVimoDlgs::ConfirmDlg("Klart", "c");
    // shown() keeps every description in call order, so indexes 0 to 4 match the five calls above.
    ASSERT_EQ(dialogs->shown().size(), 5);

    const TaskDialogDesc &error = dialogs->shown().at(0);
    EXPECT_EQ(error.title, "Fel");
    EXPECT_EQ(error.icon, TaskDialogIcon::Error);
    EXPECT_EQ(error.expandedText, "Förklaring");
    EXPECT_EQ(error.commonButtons, TaskDialogButton::Ok);
    EXPECT_EQ(error.defaultButton, mrOk);
    // The error's words are shown as written; the information dialog's content is the tool's.
    EXPECT_FALSE(error.contentLinksActive);
    EXPECT_TRUE(dialogs->shown().at(1).contentLinksActive);
    EXPECT_EQ(dialogs->shown().at(1).icon, TaskDialogIcon::Information);
    EXPECT_EQ(dialogs->shown().at(2).icon, TaskDialogIcon::Warning);
    // ErrorDlg gets the same title and icon as ShowErrorDlg.
    EXPECT_EQ(dialogs->shown().at(3).title, "Fel");
    EXPECT_EQ(dialogs->shown().at(3).icon, TaskDialogIcon::Error);
    // ConfirmDlg only informs.
    EXPECT_EQ(dialogs->shown().at(4).title, "Information");
    EXPECT_EQ(dialogs->shown().at(4).commonButtons, TaskDialogButton::Ok);
}

// Error messages, the server's list of sessions and the like reach the dialogs as they came:
// shown as written, never as markup or a link to open.
TEST_F(VimoDlgs, APeersWordsAreShownAsWritten)
{
    // Mixes a rich-text tag with an anchor, so any field that rendered it as markup or made it a
    // link would differ from the written text.
    const QString peer = QStringLiteral("<b>b</b> <a href=\"http://127.0.0.1:9/x\">x</a>");
    const QString own = QStringLiteral("Eget");
    dialogs->setFallback(mrOk);
    // Out-parameters some helpers require; their values are not inspected here.
    bool check = false;
    int choice = 0;
    // Each case names the field the peer text lands in, plus a callable that shows the dialog;
    // std::function lets lambdas of different types share one array.
    const struct {
        const char *what;
        std::function<void()> show;
    } cases[] = {
        {"error, instruction", [&] { TVimoDlgs::ShowErrorDlg(peer, own, own); }},
        {"error, content", [&] { TVimoDlgs::ShowErrorDlg(own, peer, own); }},
        {"error, explanation", [&] { TVimoDlgs::ShowErrorDlg(own, own, peer); }},
        {"information, explanation", [&] { TVimoDlgs::ShowInformationDialog(own, own, own, peer); }},
        {"warning, explanation", [&] { TVimoDlgs::ShowWarningDialog(own, own, own, peer); }},
        {"yes/no, explanation", [&] { TVimoDlgs::YesQuestionWarn(own, own, own, peer); }},
        {"yes/no, instruction", [&] { TVimoDlgs::YesQuestionConfirm(peer, own, mrYes); }},
        {"alternatives, content", [&] { TVimoTaskDlgs::CustomButtonDlgCancel(own, own, "Anslutna:\r" + peer, {own}, 0, choice); }},
        {"alternatives, explanation", [&] { TVimoTaskDlgs::CustomButtonDlg(own, own, own, {own}, 0, peer); }},
        {"confirmation, explanation", [&] { TVimoTaskDlgs::ConfirmYesNoWithExplanation(own, own, peer, own, true); }},
        {"message, explanation", [&] { TVimoTaskDlgs::DisplayInfoMessage(own, own, own, peer); }},
        {"exception, content", [&] { TVimoTaskDlgs::DisplayErrException(own, own, peer, own, check); }},
        {"plain message", [&] { ShowMessageDlg(own, TMsgDlgType::mtError, TaskDialogButton::Ok, 0, peer); }},
    };
    // The fallback answers every case, and each check reads only the dialog that case just showed.
    for (const auto &c : cases) {
        c.show();
        EXPECT_TRUE(vimo::showsAsWritten(dialogs->last(), peer)) << c.what;
    }
}

TEST_F(VimoDlgs, YesQuestionsDefaultsAndIcons)
{
    // Answers are chained and consumed in order: No for the first question, Yes for the next two.
    dialogs->answer(mrNo).answer(mrYes).answer(mrYes);
    EXPECT_FALSE(TVimoDlgs::YesQuestionWarn("T", "Radera?", "c", "x"));
    EXPECT_EQ(dialogs->last().defaultButton, mrNo);
    EXPECT_EQ(dialogs->last().icon, TaskDialogIcon::Warning);
    EXPECT_EQ(dialogs->last().expandedText, "x");

    EXPECT_TRUE(TVimoDlgs::YesQuestionConfirm("Spara?", "c", mrYes));
    EXPECT_EQ(dialogs->last().title, "Bekräfta");
    EXPECT_EQ(dialogs->last().icon, TaskDialogIcon::Question);
    EXPECT_EQ(dialogs->last().defaultButton, mrYes);

    // The mrNo default does not change the outcome: a Yes answer still gives true, and the Shield
    // icon is passed straight through.
    EXPECT_TRUE(TVimoDlgs::YesQuestionEx("T", "i", "c", mrNo, TaskDialogIcon::Shield));
    EXPECT_EQ(dialogs->last().icon, TaskDialogIcon::Shield);
    EXPECT_EQ(dialogs->last().commonButtons, TaskDialogButton::Yes | TaskDialogButton::No);
}

TEST_F(VimoDlgs, CustomButtonDlgCancelKeepsResultValueOnCancel)
{
    const QStringList alternatives{"Försök igen", "Stäng ute andra användare"};
    int value = 42;
    dialogs->answer(mrCancel);
    // Cancel gives false and leaves value untouched at 42.
    EXPECT_FALSE(TVimoTaskDlgs::CustomButtonDlgCancel("T", "Anslutna datorer", "m", alternatives,
                                                      1, value));
    EXPECT_EQ(value, 42);
    const TaskDialogDesc &s = dialogs->last();
    EXPECT_EQ(s.customButtons, alternatives);
    EXPECT_EQ(s.commonButtons, TaskDialogButton::Cancel);
    // Custom buttons are numbered from 100 in list order, so default index 1 becomes button 101.
    EXPECT_EQ(s.defaultButton, 101);
    EXPECT_TRUE(s.commandLinks);
    EXPECT_TRUE(s.centerOnScreen);
    EXPECT_EQ(s.icon, TaskDialogIcon::Question);

    // Answers 100 and 101 map back to indices 0 and 1, written into value.
    dialogs->answer(100).answer(101);
    EXPECT_TRUE(TVimoTaskDlgs::CustomButtonDlgCancel("T", "i", "m", alternatives, 0, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(TVimoTaskDlgs::CustomButtonDlgCancel("T", "i", "m", alternatives, 0, value));
    EXPECT_EQ(value, 1);
}

TEST_F(VimoDlgs, CustomButtonDlgGivesTheIndexOrMinusOneWhenClosed)
{
    // Button 102 is the third alternative, so index 2; closing with mrCancel gives -1. This dialog
    // has no common buttons at all.
    dialogs->answer(102).answer(mrCancel);
    EXPECT_EQ(TVimoTaskDlgs::CustomButtonDlg("T", "i", "m", {"a", "b", "c"}, 2), 2);
    EXPECT_EQ(dialogs->last().commonButtons, vimo::TaskDialogButtons());
    EXPECT_EQ(TVimoTaskDlgs::CustomButtonDlg("T", "i", "m", {"a", "b", "c"}, 2), -1);
}

TEST_F(VimoDlgs, ConfirmYesNoWithExplanationDefaultAndExpanderTexts)
{
    struct Case {
        bool defaultYes;
        int answer;
        int expectedDefault;
        bool expected;
    };
    // The caller's text is custom button 100 and the fixed refusal is 101. defaultYes picks 100,
    // otherwise 101, and only an answer of 100 gives true. Example: {false, 100} has default 101
    // and returns true.
    const Case cases[] = {{false, 100, 101, true}, {true, 101, 100, false}, {false, mrCancel, 101, false}};
    for (const auto &c : cases) {
        dialogs->answer(c.answer);
        EXPECT_EQ(TVimoTaskDlgs::ConfirmYesNoWithExplanation("i", "m", "x", "Ja, kör!",
                                                             c.defaultYes),
                  c.expected);
        const TaskDialogDesc &s = dialogs->last();
        EXPECT_EQ(s.defaultButton, c.expectedDefault);
        EXPECT_EQ(s.title, "Kontrollfråga");
        EXPECT_EQ(s.customButtons, QStringList({"Ja, kör!", "Nej! Avbryt!"}));
        EXPECT_EQ(s.expandControlText, "Mer information");
        EXPECT_EQ(s.collapseControlText, "Stäng");
    }
}

TEST_F(VimoDlgs, DisplayVerifyMessageReportsTheCheckBox)
{
    bool show = true;
    // The second argument is the verification check box state handed back with the answer;
    // DisplayErrException writes it into show.
    dialogs->answer(mrOk, false);
    TVimoTaskDlgs::DisplayErrException("T", "i", "m", "x", show);
    EXPECT_FALSE(show);
    EXPECT_EQ(dialogs->last().name, "ErrTaskDlg");
    EXPECT_EQ(dialogs->last().verificationText, "Visa speciell supportinformation");
    EXPECT_EQ(dialogs->last().icon, TaskDialogIcon::Error);

    dialogs->answer(mrOk, true);
    // The check box state comes back true here, so show flips back to true.
    TVimoTaskDlgs::DisplayMsgException("T", "i", "m", "x", show);
    EXPECT_TRUE(show);
    EXPECT_EQ(dialogs->last().icon, TaskDialogIcon::Information);

    dialogs->answer(mrCancel);
    // DisplayWarningMessage returns the raw result, uses the plain dialog name, and has no
    // verification box.
    EXPECT_EQ(TVimoTaskDlgs::DisplayWarningMessage("T", "i", "m", "x"), mrCancel);
    EXPECT_EQ(dialogs->last().name, "TaskDlg");
    EXPECT_TRUE(dialogs->last().verificationText.isEmpty());
}

namespace {

// Shows each dialog for real and answers it with one key, as a user at the keyboard would.
class KeyboardPresenter : public vimo::DialogPresenter {
public:
    // Every dialog this presenter shows gets the same key and modifiers.
    KeyboardPresenter(Qt::Key AKey, Qt::KeyboardModifiers AModifiers) : FKey(AKey), FModifiers(AModifiers) {}

    vimo::TaskDialogOutcome present(const TaskDialogDesc &desc) override
    {
        // A real TaskDialog built from the description, so the key exercises the actual
        // accelerators instead of a scripted answer.
        vimo::TaskDialog dialog(desc);
        dialog.show();
        dialog.activateWindow();
        // The key is sent only once the dialog is active, so it reaches the dialog rather than
        // another window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Falls back to the dialog itself when no widget has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, FKey, FModifiers);
        // Alt and a letter show the button pressed for a moment before it answers.
        const bool ended = QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000);
        // A dialog the key did not end answers nothing.
        return ended ? dialog.outcome() : vimo::TaskDialogOutcome{vimo::TaskDialogResult::None, false, {}};
    }

private:
    Qt::Key FKey;
    Qt::KeyboardModifiers FModifiers;
};

}  // namespace

TEST(VimoDlgsKeyboard, SaveFirstQuestionAnswersToJAndN)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } cases[] = {
        {Qt::Key_N, Qt::NoModifier, mrNo},
        {Qt::Key_N, Qt::AltModifier, mrNo},
        {Qt::Key_J, Qt::NoModifier, mrYes},
        {Qt::Key_J, Qt::AltModifier, mrYes},
    };
    // Each case installs its own keyboard presenter for one iteration; the scope ends with the
    // loop body.
    for (const auto &c : cases) {
        vimo::ScopedDialogPresenter scope(std::make_shared<KeyboardPresenter>(c.key, c.modifiers));
        // YesQuestionConfirmResult returns the raw result, so mrNo and mrYes are compared
        // directly; the failure message shows the key combination as text.
        EXPECT_EQ(TVimoDlgs::YesQuestionConfirmResult(
                      QStringLiteral("Vill du spara först?"),
                      QStringLiteral("Du har ändrat server eller databas. Ändringarna är inte sparade. "
                                     "Svarar du nej, så ångras alla ändringar."),
                      mrYes),
                  c.expected)
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
}

TEST_F(VimoDlgs, GetPasswordStoresTheTextOnlyOnOk)
{
    QString pwd = "old";
    // The typed text arrives with Cancel and must not be stored; pwd stays "old".
    dialogs->answerInput(mrCancel, "typed");
    EXPECT_FALSE(TVimoTaskDlgs::GetPassword("Ange lösenord", pwd));
    EXPECT_EQ(pwd, "old");
    const TaskDialogDesc &s = dialogs->last();
    EXPECT_EQ(s.title, "Lösen");
    EXPECT_EQ(s.icon, TaskDialogIcon::Shield);
    EXPECT_TRUE(s.passwordInput);
    EXPECT_EQ(s.commonButtons, TaskDialogButton::Ok | TaskDialogButton::Cancel);

    // Only an Ok answer copies the entered text into pwd.
    dialogs->answerInput(mrOk, "hemligt");
    EXPECT_TRUE(TVimoTaskDlgs::GetPassword("Ange lösenord", pwd));
    EXPECT_EQ(pwd, "hemligt");
}

TEST_F(VimoDlgs, FocusedFormOwnsTheDialog)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    // The form must be the active window before its line edit can take focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    dialogs->answer(mrYes);
    AskYesNo("?");
    // The owner is the focused widget's form, not the line edit itself. Contrast the first test,
    // where nothing had focus and the application parents the dialog.
    EXPECT_EQ(dialogs->last().owner.data(), &form);
    EXPECT_FALSE(dialogs->last().parentedByApplication);
}

TEST_F(VimoDlgs, UnexpectedDialogFailsLoudly)
{
    // Nothing is queued and no fallback is set.
    EXPECT_THROW(AskYesNo("Oväntad fråga"), vimo::Exception);
}

TEST(HourglassCursor, ReturnsThePreviousCursorAndResetsToArrow)
{
    // Starts from a known cursor, since the screen cursor is shared with other tests.
    vimo::setScreenCursor(Qt::ArrowCursor);
    EXPECT_EQ(SetHourglassCursor(), Qt::ArrowCursor);
    EXPECT_EQ(vimo::screenCursor(), Qt::WaitCursor);
    // A second call returns the wait cursor the first call set.
    EXPECT_EQ(SetHourglassCursor(), Qt::WaitCursor);
    ResetCursor();
    EXPECT_EQ(vimo::screenCursor(), Qt::ArrowCursor);
}
