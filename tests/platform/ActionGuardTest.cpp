/*
 * Tests the wrappers that guard the program's commands. A thrown error goes to the
 * application-wide exception handler, or to the default error box when none is set; abort and
 * plain return report nothing, and the wrapped call never throws. Guarded actions, buttons, timers
 * and signals get the same treatment. The default box shows its text as plain text. A command of a
 * window does nothing while a busy span runs, while a close still reaches the window's close
 * handler, and a paused span lets a dialog's own commands run. The handler is process-wide, so
 * each test sets or clears it.
 */
#include "platform/app/ActionGuard.h"

#include "platform/app/DefaultErrorBox.h"
#include "platform/core/Exception.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/BusyWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Installs a recording handler for one test and removes it afterwards.
class ActionGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the message of the program's own exception type and what() of any other, so a
        // std::runtime_error("bad") is recorded as "bad".
        vimo::setApplicationExceptionHandler([this](const std::exception &e) {
            const auto *own = dynamic_cast<const vimo::Exception *>(&e);
            handled << (own ? own->Message() : QString::fromUtf8(e.what()));
        });
    }
    // Clearing matters because the handler captures this fixture; left in place, it would write
    // into a destroyed list during the next test.
    void TearDown() override { vimo::setApplicationExceptionHandler(nullptr); }

    QStringList handled;
};

}  // namespace

TEST_F(ActionGuardTest, ErrorsReachTheHandlerAndAbortIsSilent)
{
    struct Case {
        const char *what;
        std::function<void()> body;
        QStringList expected;
    };
    // Shows how each kind of throw is recorded: a throw of a non-class value such as 42 appears as
    // the generic "Okänt fel", while abort and a normal return record nothing.
    const std::vector<Case> cases = {
        {"own error", [] { throw vimo::Exception(QStringLiteral("Fel i åtgärd")); },
         {QStringLiteral("Fel i åtgärd")}},
        {"standard error", [] { throw std::runtime_error("bad"); }, {QStringLiteral("bad")}},
        {"not an exception class", [] { throw 42; }, {QStringLiteral("Okänt fel")}},
        {"silent abort", [] { vimo::Abort(); }, {}},
        {"no error", [] {}, {}},
    };
    for (const auto &tc : cases) {
        // Emptied per case so each expectation covers only that case's call.
        handled.clear();
        auto fn = vimo::guarded(tc.body);
        EXPECT_NO_THROW(fn()) << tc.what;
        EXPECT_EQ(handled, tc.expected) << tc.what;
    }
}

TEST_F(ActionGuardTest, ConnectedActionTimerAndButtonAreGuarded)
{
    QAction action;
    QPushButton button;
    QTimer timer;
    vimo::onTriggered(&action, [] { throw vimo::Exception(QStringLiteral("action")); });
    vimo::onClicked(&button, [] { throw vimo::Exception(QStringLiteral("button")); });
    vimo::onTimeout(&timer, [] { throw vimo::Exception(QStringLiteral("timer")); });
    action.trigger();
    button.click();
    // Emits timeout synchronously without starting the timer, so the handler has run before the
    // next line checks.
    QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
    // Each emission runs its slot at once, so the order matches the order of the calls above.
    EXPECT_EQ(handled, (QStringList{"action", "button", "timer"}));

    // A slot that takes the signal's argument still receives it.
    bool checkedSeen = false;
    action.setCheckable(true);
    // Checks that the guarded wrapper passes the toggled bool on to the slot.
    vimo::connectGuarded(&action, &QAction::toggled, &action,
                         [&checkedSeen](bool checked) { checkedSeen = checked; });
    action.setChecked(true);
    EXPECT_TRUE(checkedSeen);
}

TEST_F(ActionGuardTest, AFailingHandlerFallsBackOnTheDefaultBox)
{
    // Replaces the fixture's recording handler with one that throws itself, so nothing reaches
    // handled.
    vimo::setApplicationExceptionHandler([](const std::exception &) {
        throw std::runtime_error("handler broke");
    });
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(vimo::guarded([] { throw std::runtime_error("first"); })());
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the handler's own error is checked on standard error, not the original "first".
    EXPECT_NE(err.find("handler broke"), std::string::npos) << err;
}

TEST(ActionGuardNoHandler, ErrorGoesToTheDefaultBoxOnStandardError)
{
    // A plain TEST has no fixture, so the handler is cleared here explicitly.
    vimo::setApplicationExceptionHandler(nullptr);
    ASSERT_FALSE(vimo::hasApplicationExceptionHandler());
    // Offscreen: no box can be answered, so none is shown; the text is on standard error.
    EXPECT_FALSE(vimo::hasInteractiveDisplay());
    testing::internal::CaptureStderr();
    vimo::guarded([] { throw vimo::Exception(QStringLiteral("Parameter /X okänd")); })();
    // Abort adds nothing, so standard error holds exactly the one line below.
    vimo::guarded([] { vimo::Abort(); })();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(QString::fromLocal8Bit(err.c_str()), QStringLiteral("Parameter /X okänd\n"));
}

// The default box is the last resort for an error before the program's own handler: its text
// may be a driver's or server's words, or the command line's, and is shown as written.
TEST(DefaultErrorBox, ShowsTheMessageAsWritten)
{
    const QString message = QStringLiteral("Parameter <B>X</B> okänd <a href=\"http://127.0.0.1:9/x\">här</a>");
    const std::unique_ptr<QMessageBox> box = vimo::createDefaultErrorBox(message);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // Looks up QMessageBox's internal text label by its object name; the assert stops the test
    // before a null dereference.
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), message);
}

namespace {

// A window with one entry of each kind, each noting that its command ran.
class CommandWindow : public QWidget {
public:
    CommandWindow()
    {
        // Each command writes one word to log, so a test can tell which ones ran and how often.
        vimo::onTriggered(action, [this] { log << QStringLiteral("action"); });
        vimo::onClicked(button, [this] { log << QStringLiteral("button"); });
        vimo::onTimeout(timer, [this] { log << QStringLiteral("timer"); });
        vimo::connectGuarded(this, &QObject::objectNameChanged, this, [this] { log << QStringLiteral("signal"); });
        // The close wrappers write nothing themselves; a close shows up only through closeEvent's
        // "close asked".
        vimo::closeOnTriggered(closeAction, this);
        vimo::closeOnClicked(closeButton);
    }

    // Member initialisers run before the constructor body, so these objects already exist when the
    // body connects them; each has the window as parent.
    QAction *action = new QAction(this);
    QPushButton *button = new QPushButton(QStringLiteral("&Spara"), this);
    QTimer *timer = new QTimer(this);
    QAction *closeAction = new QAction(this);
    QPushButton *closeButton = new QPushButton(QStringLiteral("S&täng"), this);
    QStringList log;

protected:
    void closeEvent(QCloseEvent *AEvent) override
    {
        log << QStringLiteral("close asked");
        // Ignoring keeps the window open, so one window can be asked to close several times.
        AEvent->ignore();
    }
};

struct Entry {
    const char *name;
    std::function<void(CommandWindow &)> start;
};

const Entry kEntries[] = {
    {"an action", [](CommandWindow &w) { w.action->trigger(); }},
    {"a button clicked", [](CommandWindow &w) { w.button->click(); }},
    {"a button's letter, through the button's own timer", [](CommandWindow &w) {
         w.button->animateClick();
         // Waits, still inside the span, until the delayed release has happened, at most 5000 ms,
         // so the click cannot complete after the span.
         EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.button->isDown(); }, 5000)) << "the button stayed down";
     }},
    {"a timer", [](CommandWindow &w) { QMetaObject::invokeMethod(w.timer, "timeout", Qt::DirectConnection); }},
    {"a signal", [](CommandWindow &w) { w.setObjectName(w.objectName() + QLatin1Char('x')); }},
    {"a queued call", [](CommandWindow &w) {
         QMetaObject::invokeMethod(w.button, "click", Qt::QueuedConnection);
         // Delivers the queued click while the span still holds.
         QCoreApplication::processEvents();
     }},
    {"a filter's command", [](CommandWindow &w) { vimo::command(&w, [&w] { w.log << QStringLiteral("filter"); })(); }},
};

}  // namespace

// No command of a window starts while a busy span runs, whatever way it comes; it does nothing.
// A close is no command: it reaches the close handler of a window that watches for closes,
// which decides.
TEST(CommandEntries, NoCommandStartsWhileABusySpanRunsButACloseIsAsked)
{
    for (const Entry &entry : kEntries) {
        SCOPED_TRACE(entry.name);
        CommandWindow window;
        window.show();
        {
            const vimo::BusySpan busy;
            entry.start(window);
        }
        // Delivers anything deferred during the span, so a command postponed until after it would
        // show in the log.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "");
        entry.start(window);
        QCoreApplication::processEvents();
        // Exactly one word: the command ran once, and nothing held back from the span ran as well.
        EXPECT_EQ(window.log.size(), 1) << "once the window is no longer busy, the command runs";
    }
    CommandWindow window;
    window.show();
    // Before any close watching, the close action simply asks the window and gets "close asked";
    // the "|" marks where the busy part starts.
    window.closeAction->trigger();
    window.log << QStringLiteral("|");
    vimo::BusySpan::watchCloseRequests(&window, nullptr);
    {
        const vimo::BusySpan busy;
        window.closeAction->trigger();
        window.closeButton->click();
    }
    // One ask before the marker, then one each from the close action and the close button during
    // the span.
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "close asked, |, close asked, close asked");
    // Stops the watch so no later test refers to this window after it is destroyed.
    vimo::BusySpan::watchCloseRequests(nullptr, nullptr);
}

// While a dialog pauses the span, the dialog's own commands run; the busy window's still wait.
TEST(CommandEntries, ADialogThatPausesTheSpanRunsItsOwnCommands)
{
    CommandWindow window;
    window.show();
    const vimo::BusySpan busy;
    CommandWindow dialog;
    // The pause is taken after the span, while the span object stays alive, so only the dialog's
    // action writes to its log.
    const vimo::BusySpan::Pause answering;
    dialog.show();
    dialog.action->trigger();
    window.action->trigger();
    EXPECT_EQ(dialog.log.join(QStringLiteral(", ")).toStdString(), "action");
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "");
}
