/*
 * Tests TaskDialog, the dialog built from a TaskDialogDesc, together with displayText and the
 * DialogPresenter switch. Each test fills a desc and builds a dialog. It then inspects widgets
 * through accessors such as button(result), contentLabel() and inputEdit(), or drives the dialog
 * with QTest mouse and key events and reads the result carried by QDialog::finished through a
 * QSignalSpy. Keyboard tests need the dialog shown and active before any key is sent, which
 * resultOfKey arranges. OpenedUrls replaces the shell handler for the length of a test, and
 * ScopedDialogPresenter does the same for DialogPresenter::current(). The last test writes
 * pictures of two dialogs and checks their visible texts.
 */
#include "platform/ui/TaskDialog.h"

#include "platform/ui/DialogPresenter.h"
#include "platform/core/Exception.h"
#include "platform/shell/ShellExecute.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vimo;

namespace {

// Shows the dialog without a modal loop, so a click can end it and the test goes on.
int clickAndGetResult(TaskDialog &dialog, QAbstractButton *button)
{
    // show(), not exec(): exec() would block in its own loop until the dialog closed, so the click
    // could never be sent.
    dialog.show();
    // The count is read right after the click without waiting, so the spy must already exist when
    // the click ends the dialog.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    // The first argument of finished is the result code. -1 is returned when the dialog did not
    // end, which the check above has already reported.
    return finished.isEmpty() ? -1 : finished.first().first().toInt();
}

}  // namespace

TEST(DisplayText, OnlyALoneCarriageReturnBecomesALineBreak)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"a\rb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\r\rb", "a\n\nb"},
        {"\r", "\n"},
        {"ab", "ab"},
    };
    // A CR on its own or a CR-LF pair each become one LF, so "a\r\rb" gets two line breaks.
    for (const auto &c : cases)
        EXPECT_EQ(displayText(c.in), c.out);
}

TEST(TaskDialog, ShowsTextsWithLineBreaksAndSwedishButtons)
{
    TaskDialogDesc desc;
    desc.title = "Fel";
    desc.instruction = "Inloggning misslyckad";
    desc.content = "Rad 1\rRad 2";
    desc.commonButtons = TaskDialogButton::Ok | TaskDialogButton::Cancel | TaskDialogButton::Yes
                       | TaskDialogButton::No | TaskDialogButton::Retry | TaskDialogButton::Close;
    desc.icon = TaskDialogIcon::Error;
    TaskDialog dialog(desc);

    EXPECT_EQ(dialog.windowTitle(), "Fel");
    EXPECT_EQ(dialog.contentLabel()->text(), "Rad 1\nRad 2");
    // Plain text keeps the content from ever being read as markup.
    EXPECT_EQ(dialog.contentLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog.instructionLabel()->font().bold());
    const struct {
        int result;
        QString text;
    } buttons[] = {{1, "OK"}, {2, "Avbryt"}, {6, "&Ja"}, {7, "&Nej"}, {4, "&Försök igen"}, {8, "&Stäng"}};
    for (const auto &b : buttons) {
        ASSERT_NE(dialog.button(b.result), nullptr) << b.result;
        EXPECT_EQ(dialog.button(b.result)->text(), b.text);
    }
    // Parts the desc leaves empty are not created at all, so their accessors give null.
    EXPECT_EQ(dialog.expander(), nullptr);
    EXPECT_EQ(dialog.verificationBox(), nullptr);
    EXPECT_EQ(dialog.inputEdit(), nullptr);
    EXPECT_NE(dialog.findChild<QLabel *>("icon"), nullptr);
}

TEST(TaskDialog, ButtonsEndTheDialogWithTheirResults)
{
    TaskDialogDesc desc;
    desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    desc.customButtons = {"Första", "Andra"};
    desc.commandLinks = true;
    // A fresh dialog for each result, because a click ends the dialog it is in.
    for (const int result : {6, 7, 100, 101}) {
        TaskDialog dialog(desc);
        EXPECT_EQ(clickAndGetResult(dialog, dialog.button(result)), result);
    }
    TaskDialog dialog(desc);
    // With commandLinks set, custom buttons are command-link buttons. Without it they are not.
    EXPECT_NE(qobject_cast<QCommandLinkButton *>(dialog.button(100)), nullptr);
    desc.commandLinks = false;
    TaskDialog plain(desc);
    EXPECT_EQ(qobject_cast<QCommandLinkButton *>(plain.button(100)), nullptr);
}

TEST(TaskDialog, ClosingWithoutAButtonAnswersCancel)
{
    TaskDialogDesc desc;
    desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    TaskDialog dialog(desc);
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Escape ends with Cancel even though neither button shown is Cancel.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), TaskDialogResult::Cancel);
}

TEST(TaskDialog, DefaultButtonIsTheOneEnterPresses)
{
    TaskDialogDesc desc;
    desc.customButtons = {"Ja, kör!", "Nej! Avbryt!"};
    // 101 is the second custom button, so Enter must press "Nej! Avbryt!" and not the first one.
    desc.defaultButton = 101;
    TaskDialog dialog(desc);
    auto *no = qobject_cast<QPushButton *>(dialog.button(101));
    auto *yes = qobject_cast<QPushButton *>(dialog.button(100));
    EXPECT_TRUE(no->isDefault());
    EXPECT_FALSE(yes->isDefault());
}

namespace {

// Shows the dialog as the active window, types one key where the keyboard focus is (or on the
// target), and gives the result the dialog ended with (-1: it did not end). A button pressed by
// Alt and its letter shows itself pressed for a moment before it answers.
int resultOfKey(TaskDialog &dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                QWidget *target = nullptr)
{
    dialog.show();
    dialog.activateWindow();
    // Key events go to the focus widget of the active window. Without activation, a key could land
    // where the dialog never sees it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QTest::keyClick(target ? target : focus, key, modifiers);
    // Waits up to 2000 ms because a button pressed by Alt and its letter shows itself pressed
    // before finished is emitted.
    const bool ended = QTest::qWaitFor([&] { return !finished.isEmpty(); }, 2000);
    return ended ? finished.first().first().toInt() : -1;
}

// Presses Return in a shown dialog and gives the result it ended with (-1: it did not end).
int resultOfReturn(TaskDialog &dialog, QWidget *target = nullptr)
{
    return resultOfKey(dialog, Qt::Key_Return, Qt::NoModifier, target);
}

}  // namespace

TEST(TaskDialog, ReturnAlwaysAnswersWithTheDefaultOrTheFocusedButton)
{
    const struct {
        const char *what;
        TaskDialogButtons buttons;
        QStringList custom;
        int defaultButton;
        int expected;
    } cases[] = {
        {"only OK, no default named", TaskDialogButton::Ok, {}, TaskDialogResult::None,
         TaskDialogResult::Ok},
        {"Yes/No with No as default", TaskDialogButton::Yes | TaskDialogButton::No, {},
         TaskDialogResult::No, TaskDialogResult::No},
        {"Yes/No without a default: the first", TaskDialogButton::Yes | TaskDialogButton::No, {},
         TaskDialogResult::None, TaskDialogResult::Yes},
        {"a default the dialog does not show", TaskDialogButton::Ok, {}, TaskDialogResult::Retry,
         TaskDialogResult::Ok},
        {"custom buttons come first", TaskDialogButton::Cancel, {"Försök igen!", "Kör ändå"},
         TaskDialogResult::None, TaskDialogResult::CustomResultBase},
    };
    for (const auto &c : cases) {
        TaskDialogDesc desc;
        desc.commonButtons = c.buttons;
        desc.customButtons = c.custom;
        desc.defaultButton = c.defaultButton;
        TaskDialog dialog(desc);
        EXPECT_EQ(resultOfReturn(dialog), c.expected) << c.what;
    }
}

TEST(TaskDialog, ReturnOnAnotherFocusedButtonPressesThatOne)
{
    TaskDialogDesc desc;
    desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    desc.defaultButton = TaskDialogResult::Yes;
    TaskDialog dialog(desc);
    dialog.show();
    // Focus on No outweighs the named default Yes.
    dialog.button(TaskDialogResult::No)->setFocus();
    EXPECT_EQ(resultOfReturn(dialog, dialog.button(TaskDialogResult::No)), TaskDialogResult::No);
}

TEST(TaskDialog, ReturnInThePasswordEditPressesTheDefaultButton)
{
    TaskDialogDesc desc;
    desc.commonButtons = TaskDialogButton::Ok | TaskDialogButton::Cancel;
    desc.passwordInput = true;
    TaskDialog dialog(desc);
    dialog.show();
    // Typing puts the focus in the edit. Return there must still press the default Ok and not stay
    // in the field.
    QTest::keyClicks(dialog.inputEdit(), "hemligt");
    EXPECT_EQ(resultOfReturn(dialog, dialog.inputEdit()), TaskDialogResult::Ok);
}

// As on the desktop: Alt and the underlined letter, or the letter alone while the focus is not
// in a text field.
TEST(TaskDialog, CommonButtonsAnswerToTheirLetters)
{
    const struct {
        const char *what;
        TaskDialogButtons buttons;
        int defaultButton;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } cases[] = {
        {"N against the default Ja", TaskDialogButton::Yes | TaskDialogButton::No, TaskDialogResult::Yes,
         Qt::Key_N, Qt::NoModifier, TaskDialogResult::No},
        {"Alt+N", TaskDialogButton::Yes | TaskDialogButton::No, TaskDialogResult::Yes, Qt::Key_N,
         Qt::AltModifier, TaskDialogResult::No},
        {"J against the default Nej", TaskDialogButton::Yes | TaskDialogButton::No, TaskDialogResult::No,
         Qt::Key_J, Qt::NoModifier, TaskDialogResult::Yes},
        {"Alt+J", TaskDialogButton::Yes | TaskDialogButton::No, TaskDialogResult::No, Qt::Key_J,
         Qt::AltModifier, TaskDialogResult::Yes},
        {"F for Försök igen", TaskDialogButton::Retry | TaskDialogButton::Cancel, TaskDialogResult::Cancel,
         Qt::Key_F, Qt::NoModifier, TaskDialogResult::Retry},
        {"Alt+S for Stäng", TaskDialogButton::Ok | TaskDialogButton::Close, TaskDialogResult::Ok, Qt::Key_S,
         Qt::AltModifier, TaskDialogResult::Close},
        {"a letter no button has", TaskDialogButton::Yes | TaskDialogButton::No, TaskDialogResult::Yes,
         Qt::Key_X, Qt::NoModifier, -1},
    };
    for (const auto &c : cases) {
        TaskDialogDesc desc;
        desc.commonButtons = c.buttons;
        desc.defaultButton = c.defaultButton;
        TaskDialog dialog(desc);
        EXPECT_EQ(resultOfKey(dialog, c.key, c.modifiers), c.expected) << c.what;
    }
}

TEST(TaskDialog, ALetterTypedIntoTheInputIsTextNotAnAnswer)
{
    TaskDialogDesc desc;
    desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    desc.passwordInput = true;
    TaskDialog dialog(desc);
    dialog.show();
    // Outside the edit, n and j would answer No and Yes. Typed here, they become text and the
    // dialog stays open.
    QTest::keyClicks(dialog.inputEdit(), "nj");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.inputEdit()->text(), "nj");
    // Alt still reaches the buttons.
    EXPECT_EQ(resultOfKey(dialog, Qt::Key_N, Qt::AltModifier, dialog.inputEdit()), TaskDialogResult::No);
}

// A letter answers one button only: a caller's own mark on a custom button keeps its letter, and
// the common button that would share it goes without.
TEST(TaskDialog, NoTwoButtonsShareALetter)
{
    const auto letters = [](const TaskDialog &dialog) {
        QStringList marked;
        for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
            // QKeySequence::mnemonic reads the letter after the & in a button's text and gives an
            // empty sequence when there is none.
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            if (!mnemonic.isEmpty())
                marked << mnemonic.toString();
        }
        return marked;
    };
    TaskDialogDesc all;
    all.commonButtons = TaskDialogButton::Ok | TaskDialogButton::Cancel | TaskDialogButton::Yes
                      | TaskDialogButton::No | TaskDialogButton::Retry | TaskDialogButton::Close;
    TaskDialog allCommon(all);
    const QStringList marked = letters(allCommon);
    // Of the six common buttons four carry a letter, since OK and Avbryt have none, and no letter
    // appears twice.
    EXPECT_EQ(marked.size(), 4) << marked.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(marked.begin(), marked.end()).size(), marked.size())
        << marked.join(' ').toStdString();

    TaskDialogDesc desc;
    // The caller's &N claims N, so Nej must lose its letter.
    desc.customButtons = {"&Nytt försök"};
    desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    desc.defaultButton = TaskDialogResult::Yes;
    TaskDialog dialog(desc);
    const QStringList shared = letters(dialog);
    EXPECT_EQ(QSet<QString>(shared.begin(), shared.end()).size(), shared.size())
        << shared.join(' ').toStdString();
    // N presses the custom button, whose result is CustomResultBase.
    EXPECT_EQ(resultOfKey(dialog, Qt::Key_N), TaskDialogResult::CustomResultBase);
    // The first dialog has ended, so a new one shows that Ja keeps J: only the clashing letter is
    // dropped.
    TaskDialog again(desc);
    EXPECT_EQ(resultOfKey(again, Qt::Key_J, Qt::AltModifier), TaskDialogResult::Yes);
}

TEST(TaskDialog, AnInstructionOfAFewWordsStaysOnOneLine)
{
    for (const QString &instruction :
         {QStringLiteral("Vill du spara först?"),
          QStringLiteral("Vill du avbryta för att korrigera inställningarna?"),
          QStringLiteral("Kunde inte ansluta till angiven databas")}) {
        TaskDialogDesc desc;
        desc.instruction = instruction;
        desc.content = QStringLiteral("Du har ändrat server eller databas. Ändringarna är inte "
                                      "sparade. Svarar du nej, så ångras alla ändringar.");
        desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
        TaskDialog dialog(desc);
        dialog.show();
        QLabel *label = dialog.instructionLabel();
        // Less than two line spacings in height means the instruction was not wrapped onto a
        // second line.
        EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << instruction.toStdString();
    }
}

TEST(TaskDialog, ExpanderTogglesTheExplanationAndItsText)
{
    TaskDialogDesc desc;
    desc.expandedText = "Detaljer\rmer";
    desc.expandControlText = "Mer information";
    desc.collapseControlText = "Stäng";
    TaskDialog dialog(desc);
    dialog.show();
    ASSERT_NE(dialog.expander(), nullptr);
    // The explanation starts hidden, with the expander showing the expand text.
    EXPECT_FALSE(dialog.expandedLabel()->isVisible());
    EXPECT_EQ(dialog.expander()->text(), "Mer information");

    QTest::mouseClick(dialog.expander(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isExpanded());
    EXPECT_TRUE(dialog.expandedLabel()->isVisible());
    // The explanation's CR is turned into a line break the same way the content's is.
    EXPECT_EQ(dialog.expandedLabel()->text(), "Detaljer\nmer");
    EXPECT_EQ(dialog.expander()->text(), "Stäng");

    // A second click hides the explanation again and restores the expand text.
    QTest::mouseClick(dialog.expander(), Qt::LeftButton);
    EXPECT_FALSE(dialog.expandedLabel()->isVisible());
    EXPECT_EQ(dialog.expander()->text(), "Mer information");
}

TEST(TaskDialog, CheckBoxAndPasswordInputReachTheOutcome)
{
    TaskDialogDesc desc;
    desc.commonButtons = TaskDialogButton::Ok;
    desc.verificationText = "Visa speciell supportinformation";
    desc.passwordInput = true;
    TaskDialog dialog(desc);
    dialog.show();
    EXPECT_EQ(dialog.inputEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.inputEdit(), "hemligt");
    QTest::mouseClick(dialog.verificationBox(), Qt::LeftButton);
    EXPECT_EQ(clickAndGetResult(dialog, dialog.button(1)), 1);
    // The outcome holds the clicked result, the checkbox state and the typed text once the dialog
    // has ended.
    const TaskDialogOutcome outcome = dialog.outcome();
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.verificationChecked);
    EXPECT_EQ(outcome.inputText, "hemligt");
}

TEST(TaskDialog, ActiveLinksAreMarkupAndTheRestStaysLiteral)
{
    TaskDialogDesc desc;
    desc.contentLinksActive = true;
    desc.content = "Se <a href=\"https://example.org\">sidan</a> & 1<2\rslut";
    desc.instruction = "Ingen länk <b>här</b>";
    TaskDialog dialog(desc);
    EXPECT_EQ(dialog.contentLabel()->textFormat(), Qt::RichText);
    // Outside the link the text is escaped: & becomes &amp;, < becomes &lt; and the CR becomes
    // <br>.
    EXPECT_EQ(dialog.contentLabel()->text(),
              "Se <a href=\"https://example.org\">sidan</a> &amp; 1&lt;2<br>slut");
    // A link opens through the shell, which knows whose desktop it is; Qt would open it as the
    // tool runs.
    EXPECT_FALSE(dialog.contentLabel()->openExternalLinks());
    // Only the content takes markup. The instruction stays plain, so its tags show as typed.
    EXPECT_EQ(dialog.instructionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.instructionLabel()->text(), "Ingen länk <b>här</b>");
}

// Of the tool's own link only its address and its words reach the label; the instruction and
// the explanation, which carry a peer's words, show every link as written.
TEST(TaskDialog, AnOwnLinkKeepsOnlyItsAddressAndWords)
{
    TaskDialogDesc desc;
    desc.contentLinksActive = true;
    // The first link carries style, onclick and bold words. The second has a double quote inside a
    // single-quoted href. The third anchor has no href at all.
    desc.content = "Se <a style=\"font-size:40pt\" href=\"https://example.org/a?b=1&c=2\" "
                   "onclick=\"x\"><b>sidan</b></a>, <a href='https://example.org/\"'>här</a> "
                   "och <a name=\"n\">inget</a>";
    desc.instruction = "Ingen <a href=\"https://example.org\">länk</a>";
    desc.expandedText = "Inte <a href=\"https://example.org\">heller</a>";
    TaskDialog dialog(desc);
    // Only href and the link's words remain: style and onclick are dropped, and the bold tags are
    // escaped into visible text. In the href, & becomes &amp; and the quote becomes &quot;. The
    // anchor without href is escaped whole, as text.
    EXPECT_EQ(dialog.contentLabel()->text(),
              "Se <a href=\"https://example.org/a?b=1&amp;c=2\">&lt;b&gt;sidan&lt;/b&gt;</a>, "
              "<a href=\"https://example.org/&quot;\">här</a> och "
              "&lt;a name=&quot;n&quot;&gt;inget&lt;/a&gt;");
    for (QLabel *label : {dialog.instructionLabel(), dialog.expandedLabel()}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
    }
}

namespace {

// Takes the place of the shell while it lives: what a link opens goes there.
class OpenedUrls {
public:
    OpenedUrls()
        : FPrevious(setShellExecuteHandler([this](const QString &file, const QString &params,
                                                  const QString &folder, ShellVerb verb) {
              urls << QUrl(file);
              // A link must be opened plainly: no parameters, no folder and the Open verb.
              EXPECT_TRUE(params.isEmpty() && folder.isEmpty() && verb == ShellVerb::Open);
              return ShellCode::Started;
          }))
    {
    }
    // Puts the previous handler back, so later tests use the shell again.
    ~OpenedUrls() { setShellExecuteHandler(FPrevious); }
    QList<QUrl> urls;

private:
    ShellExecuteHandler FPrevious;
};

}  // namespace

TEST(TaskDialog, AfterALinkIsClickedReturnPressesTheDefaultButton)
{
    OpenedUrls opened;
    TaskDialogDesc desc;
    desc.contentLinksActive = true;
    desc.content = "<a href=\"https://example.org/x\">sidan</a>";
    desc.commonButtons = TaskDialogButton::Ok;
    TaskDialog dialog(desc);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLabel *label = dialog.contentLabel();
    // A point 4 px in and half a line down from the top-left of the contents falls on "sidan", the
    // only text in the label.
    const QPoint onLink = label->contentsRect().topLeft() + QPoint(4, label->fontMetrics().height() / 2);
    QTest::mouseClick(label, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl("https://example.org/x")});
    // Clicking the link must not keep Return for the label. It still presses Ok.
    EXPECT_EQ(resultOfReturn(dialog), TaskDialogResult::Ok);
    // Still one URL, so Return did not open the link a second time.
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST(TaskDialog, PositionGivenIsKept)
{
    TaskDialogDesc desc;
    desc.position = QPoint(40, 30);
    TaskDialog dialog(desc);
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(40, 30));
}

TEST(DialogPresenter, ScriptedPresenterRecordsAnswersInOrderAndRestoresThePrevious)
{
    // Remembered so the check at the end can show that the scope restored it.
    DialogPresenter *before = &DialogPresenter::current();
    {
        auto scripted = std::make_shared<ScriptedDialogPresenter>();
        ScopedDialogPresenter scope(scripted);
        EXPECT_EQ(&DialogPresenter::current(), scripted.get());
        // Queued answers: first result 6, then result 1 with input "x".
        scripted->answer(6).answerInput(1, "x");
        TaskDialogDesc desc;
        desc.title = "a";
        EXPECT_EQ(DialogPresenter::current().present(desc).result, 6);
        desc.title = "b";
        EXPECT_EQ(DialogPresenter::current().present(desc).inputText, "x");
        // The queue is empty and no fallback is set yet, so a third present throws.
        EXPECT_THROW(DialogPresenter::current().present(desc), Exception);
        scripted->setFallback(2);
        EXPECT_EQ(DialogPresenter::current().present(desc).result, 2);
        // All four presents are recorded, including the one that threw.
        ASSERT_EQ(scripted->shown().size(), 4);
        EXPECT_EQ(scripted->shown().at(0).title, "a");
        EXPECT_EQ(scripted->pendingAnswers(), 0);
    }
    EXPECT_EQ(&DialogPresenter::current(), before);
}

TEST(DialogPresenter, FormScriptsDriveFormsInOrderWhileTheyAreShown)
{
    auto scripted = std::make_shared<ScriptedDialogPresenter>();
    ScopedDialogPresenter scope(scripted);
    QDialog first;
    first.setObjectName("First");
    QDialog second;
    second.setObjectName("Second");
    bool shownDuringScript = false;
    // The script runs while the form is shown, and its return value becomes the form's result.
    scripted->answerForm([&](QDialog &form) {
        shownDuringScript = form.isVisible();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(execForm(first), QDialog::Accepted);
    EXPECT_TRUE(shownDuringScript);
    // The form is hidden again once its script has answered.
    EXPECT_FALSE(first.isVisible());
    // No script left: the form is named, not silently accepted or rejected.
    try {
        execForm(second);
        FAIL() << "an unscripted form must raise";
    } catch (const Exception &e) {
        // The error names the form by its object name.
        EXPECT_TRUE(e.Message().contains("Second"));
    }
    // A script that raises leaves the form hidden and passes the error on.
    scripted->answerForm([](QDialog &) -> int { throw Exception("in script"); });
    EXPECT_THROW(execForm(second), Exception);
    EXPECT_FALSE(second.isVisible());
    // Every attempt is recorded by object name, including the two that raised.
    EXPECT_EQ(scripted->formsShown(), QStringList({"First", "Second", "Second"}));
}


TEST(TaskDialog, WritesPicturesOfAQuestionAndAnExpandedError)
{
    TaskDialogDesc question;
    question.title = "Bekräfta";
    question.instruction = "Vill du spara först?";
    question.content = "Du har ändrat server eller databas. Ändringarna är inte sparade. Svarar du nej, "
                       "så ångras alla ändringar.";
    question.icon = TaskDialogIcon::Question;
    question.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    question.defaultButton = TaskDialogResult::Yes;
    TaskDialog questionDialog(question);
    questionDialog.show();
    // Each picture must come back with a non-empty result.
    EXPECT_FALSE(saveTestPicture(questionDialog, "TaskDialog-question").isEmpty());
    // The button texts are given without the & mark their labels carry.
    EXPECT_TRUE(showsTexts(questionDialog, {question.instruction, question.content, "Ja", "Nej"}));

    TaskDialogDesc error;
    error.title = "Fel";
    error.instruction = "Databasfel";
    error.content = "Förbindelsen med databasservern bröts eller kunde inte upprättas.";
    error.expandedText = "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or "
                         "does not exist";
    error.icon = TaskDialogIcon::Error;
    error.commonButtons = TaskDialogButton::Ok;
    TaskDialog errorDialog(error);
    errorDialog.show();
    // Expanded before the picture, so the explanation appears in it.
    QTest::mouseClick(errorDialog.expander(), Qt::LeftButton);
    EXPECT_FALSE(saveTestPicture(errorDialog, "TaskDialog-error-expanded").isEmpty());
    // Expanded: the expander offers to close the explanation it now shows.
    EXPECT_TRUE(showsTexts(errorDialog, {error.instruction, error.content, QString::fromUtf8("Stäng"),
                                         error.expandedText, "OK"}));
}

