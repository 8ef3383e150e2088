#include "platform/ui/BusySpan.h"

#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ScreenCursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace vimo;

namespace {

void deliverPending()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A window with a field, a command button, a close button and a shortcut, that notes what the
// user's input did to it and whether a span held the window then.
class BusyWindow : public QWidget {
public:
    BusyWindow()
    {
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        save = new QPushButton(QStringLiteral("&Spara"), this);
        closeButton = new QPushButton(QStringLiteral("S&täng"), this);
        info = new QLabel(QStringLiteral("Ej ansluten"), this);
        info->setMinimumHeight(30);
        info->setMouseTracking(true);
        info->installEventFilter(this);
        layout->addWidget(field);
        layout->addWidget(save);
        layout->addWidget(closeButton);
        layout->addWidget(info);
        auto *shortcut = new QAction(this);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        addAction(shortcut);
        QObject::connect(save, &QPushButton::clicked, [this] { note(QStringLiteral("save")); });
        QObject::connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
        QObject::connect(shortcut, &QAction::triggered, [this] { note(QStringLiteral("shortcut")); });
        QObject::connect(field, &QLineEdit::textEdited, [this] { note(QStringLiteral("typed")); });
        resize(240, 200);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        activateWindow();
        deliverPending();
    }

    void note(const QString &AWhat)
    {
        log << AWhat + (BusySpan::isActive() ? QStringLiteral(" while busy") : QString());
    }

    QPoint centreOf(QWidget *AChild) const { return AChild->mapTo(this, AChild->rect().center()); }

    QLineEdit *field = nullptr;
    QPushButton *save = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *info = nullptr;  // acts on a release, like the connection label
    QStringList log;
    int infoHovered = 0;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched == info && AEvent->type() == QEvent::MouseButtonRelease)
            note(QStringLiteral("info released"));
        if (AWatched == info && AEvent->type() == QEvent::MouseMove)
            ++infoHovered;
        return QWidget::eventFilter(AWatched, AEvent);
    }

    void closeEvent(QCloseEvent *AEvent) override
    {
        note(QStringLiteral("close asked"));
        AEvent->ignore();
    }
};

// Runs AStep once for each step of a wait on the main thread, until AStep answers false.
void waitWhile(const std::function<bool(int)> &AStep)
{
    QTimer user;
    BusyWait::keepRunningDuringWaits(&user);
    int step = 0;
    bool more = true;
    QObject::connect(&user, &QTimer::timeout, [&] { more = AStep(++step); });
    user.start(10);
    BusyWait::until([&] { return !more; });
}

// What the user clicks or types while the window is busy is ignored, as a window blocked by a
// modal dialog ignores it: not held and carried out after the wait, in another state of the
// window. This holds in a wait, and between two waits of one command where it lets events run.
TEST(BusySpan, InputMadeWhileBusyIsIgnoredAndNeverCarriedOutLater)
{
    struct Case {
        const char *name;
        std::function<void(BusyWindow &)> input;
    };
    const Case cases[] = {
        {"click through the window system",
         [](BusyWindow &w) { QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.centreOf(w.save)); }},
        {"click sent to the button", [](BusyWindow &w) { QTest::mouseClick(w.save, Qt::LeftButton); }},
        {"shortcut through the window system",
         [](BusyWindow &w) { QTest::keyClick(w.windowHandle(), Qt::Key_K, Qt::ControlModifier); }},
        {"letter of a button", [](BusyWindow &w) { QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::AltModifier); }},
        {"typing into the field", [](BusyWindow &w) { QTest::keyClicks(w.field, QStringLiteral("x")); }},
        {"space on the focused button", [](BusyWindow &w) {
             w.save->setFocus();
             QTest::keyClick(w.save, Qt::Key_Space);
         }},
        {"posted key, still queued when the span ends", [](BusyWindow &w) {
             QCoreApplication::postEvent(w.field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusyWindow window;
        waitWhile([&](int AStep) {
            if (AStep == 1)
                c.input(window);
            return AStep < 3;
        });
        {
            const BusySpan command;
            c.input(window);
            BusySpan::processEvents();
            c.input(window);
        }
        deliverPending();
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "");
        EXPECT_TRUE(window.field->text().isEmpty());

        // Once the window is no longer busy, the same input works as usual.
        window.field->setFocus();
        QTest::keyClicks(window.field, QStringLiteral("z"));
        QTest::mouseClick(window.save, Qt::LeftButton);
        deliverPending();
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "typed, save");
    }
}

// A field hands its value on as it loses the focus to the button pressed, and that waits: the
// wait begins inside the press, before the button has it. The release the user made meanwhile
// completes that click once the wait is over, so the command behind the button runs, once;
// also when a dialog (the question a close asks) came and went during the wait.
TEST(BusySpan, TheClickWhosePressBeganTheSpanCompletesAfterIt)
{
    for (const bool withDialog : {false, true}) {
        SCOPED_TRACE(withDialog ? "a dialog meanwhile" : "no dialog");
        BusyWindow window;
        window.field->setFocus();
        QTest::keyClicks(window.field, QStringLiteral("server"));
        window.log.clear();
        QTimer answer;
        BusyWait::keepRunningDuringWaits(&answer);
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (QWidget *dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible())
                QTest::keyClick(dialog, Qt::Key_N);
        });
        QObject::connect(window.field, &QLineEdit::editingFinished, [&] {
            window.note(QStringLiteral("handed on"));
            waitWhile([&](int AStep) {
                if (AStep == 2)
                    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, window.centreOf(window.save));
                if (AStep == 3)  // a second click meanwhile is the user's new input: ignored
                    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.centreOf(window.field));
                if (AStep == 4 && withDialog) {
                    TaskDialogDesc question;
                    question.instruction = QStringLiteral("Vill du avsluta ändå?");
                    question.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
                    answer.start(50);
                    ModalDialogPresenter().present(question);
                    answer.stop();
                }
                return AStep < 6;
            });
            window.note(QStringLiteral("wait over"));
        });

        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, window.centreOf(window.save));
        deliverPending();
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "handed on, wait over, save");
        EXPECT_FALSE(window.save->isDown());
    }
}

// The field hands its value on as it loses the focus to the pressed button, and waits; AStep
// runs at each step of that wait, as what the user does meanwhile.
void HandOnWaitsAtPress(BusyWindow &AWindow, const std::function<void(int)> &AStep)
{
    AWindow.field->setFocus();
    QTest::keyClicks(AWindow.field, QStringLiteral("server"));
    AWindow.log.clear();
    QObject::connect(AWindow.field, &QLineEdit::editingFinished, &AWindow, [&AWindow, AStep] {
        AWindow.note(QStringLiteral("handed on"));
        waitWhile([&](int AStepNo) {
            AStep(AStepNo);
            return AStepNo < 5;
        });
    });
}

// Shows a question, as a close does during a wait, and runs AMeanwhile while it is up; the
// question is then answered N.
void WhileADialogIsUp(const std::function<void()> &AMeanwhile)
{
    QTimer user;
    BusyWait::keepRunningDuringWaits(&user);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        user.stop();
        AMeanwhile();
        QTest::keyClick(dialog, Qt::Key_N);
    });
    QTimer giveUp;  // a question that takes no input is closed after a while, and the test fails
    BusyWait::keepRunningDuringWaits(&giveUp);
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        ADD_FAILURE() << "the question did not take N";
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    TaskDialogDesc question;
    question.instruction = QStringLiteral("Vill du avsluta ändå?");
    question.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    user.start(20);
    giveUp.start(3000);
    ModalDialogPresenter().present(question);
}

// The press that began the span ends as Qt ends a press: its release goes to the widget that
// took the press, at the release's position, so a release off the button clicks nothing and a
// release over another widget does not act on that one. No button is left down, and the window
// hovers again afterwards: Qt no longer thinks a widget is pressed.
TEST(BusySpan, TheReleaseOfThePressThatBeganTheSpanGoesWhereQtSendsIt)
{
    struct Case {
        const char *name;
        bool releaseOnTheButton;
        bool dialogMeanwhile;
        const char *expected;
    };
    const Case cases[] = {
        {"released on the button", true, false, "handed on, save"},
        {"released over the label", false, false, "handed on"},
        {"released on the button, a dialog meanwhile", true, true, "handed on, save"},
        {"released over the label, a dialog meanwhile", false, true, "handed on"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusyWindow window;
        const QPoint at = window.centreOf(c.releaseOnTheButton ? static_cast<QWidget *>(window.save) : window.info);
        HandOnWaitsAtPress(window, [&](int AStep) {
            if (AStep == 2 && !c.dialogMeanwhile)
                QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, at);
            if (AStep == 2 && c.dialogMeanwhile)
                WhileADialogIsUp([&] {
                    QCursor::setPos(window.mapToGlobal(at));
                    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, at);
                });
        });
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, window.centreOf(window.save));
        deliverPending();
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), c.expected);
        EXPECT_FALSE(window.save->isDown());

        window.infoHovered = 0;
        QTest::mouseMove(window.windowHandle(), window.centreOf(window.info) + QPoint(2, 0));
        QTest::mouseMove(window.windowHandle(), window.centreOf(window.info));
        deliverPending();
        EXPECT_GT(window.infoHovered, 0) << "the window still takes a widget for pressed";
    }
}

// A key pressed before a span and released during it ends as Qt ends it: Space on a button
// clicks it once, after the span, and leaves it up.
TEST(BusySpan, AKeyPressedBeforeTheSpanIsReleasedAfterIt)
{
    BusyWindow window;
    window.save->setFocus();
    QTest::keyPress(window.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(window.save->isDown());
    waitWhile([&](int AStep) {
        if (AStep == 2)
            QTest::keyRelease(window.windowHandle(), Qt::Key_Space);
        return AStep < 4;
    });
    deliverPending();
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "save");
    EXPECT_FALSE(window.save->isDown());
}

// Only a command makes the window busy. A paint-now outside one asks no question and drops no
// input: what the user does meanwhile is handled as usual.
TEST(BusySpan, APaintOutsideACommandIsNoCommand)
{
    BusyWindow window;
    BusySpan::watchCloseRequests(&window, window.closeButton);
    window.field->setFocus();
    QMetaObject::invokeMethod(
        &window,
        [&] {
            QTest::keyClick(window.windowHandle(), Qt::Key_X);
            window.windowHandle()->close();
        },
        Qt::QueuedConnection);
    BusySpan::processEvents();
    deliverPending();
    EXPECT_EQ(window.field->text().toStdString(), "x");
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "typed, close asked");
    BusySpan::watchCloseRequests(nullptr, nullptr);
}

// A close that comes as a command ends, its result already shown, is answered the usual way
// once the command is over, not by the question a busy window asks.
TEST(BusySpan, ACloseAsTheCommandEndsIsAnsweredAfterIt)
{
    BusyWindow window;
    BusySpan::watchCloseRequests(&window, window.closeButton);
    {
        const BusySpan command;
        QMetaObject::invokeMethod(&window, [&] { window.windowHandle()->close(); }, Qt::QueuedConnection);
    }
    deliverPending();
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "close asked");
    BusySpan::watchCloseRequests(nullptr, nullptr);
}

// A dialog shown while a command waits answers the user as soon as it is visible, and the wait
// goes on meanwhile; the window behind it gets nothing.
TEST(BusySpan, ADialogShownDuringAWaitAnswersAtOnce)
{
    BusyWindow window;
    int answer = -1;
    bool answeredWhileWaiting = false;
    QTimer user;
    BusyWait::keepRunningDuringWaits(&user);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.centreOf(window.save));
        QTest::keyClick(dialog, Qt::Key_N);
    });
    QTimer giveUp;  // a dialog that takes no input is closed after a while, and the test fails
    BusyWait::keepRunningDuringWaits(&giveUp);
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });

    ModalDialogPresenter presenter;
    waitWhile([&](int AStep) {
        if (AStep == 1) {
            user.start(20);
            giveUp.start(3000);
            TaskDialogDesc question;
            question.instruction = QStringLiteral("Vill du avsluta ändå?");
            question.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
            question.defaultButton = TaskDialogResult::Yes;
            answer = presenter.present(question).result;
            answeredWhileWaiting = BusyWait::isWaiting() && giveUp.isActive();
            user.stop();
            giveUp.stop();
        }
        return AStep < 2;
    });
    deliverPending();
    EXPECT_EQ(answer, int(TaskDialogResult::No));
    EXPECT_TRUE(answeredWhileWaiting);
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "");
}

// While busy, the window that watches for closes hears of every way the user asks for one at
// once, during the span and only then; another window refuses a title-bar close, then as later.
TEST(BusySpan, CloseRequestsReachTheWatchingWindowAtOnceAndNoOtherWindowCloses)
{
    struct Case {
        const char *name;
        std::function<void(BusyWindow &)> request;
    };
    const Case cases[] = {
        {"title bar", [](BusyWindow &w) { w.windowHandle()->close(); }},
        {"click on the close button through the window system",
         [](BusyWindow &w) { QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.centreOf(w.closeButton)); }},
        {"click sent to the close button", [](BusyWindow &w) { QTest::mouseClick(w.closeButton, Qt::LeftButton); }},
        {"the close button's letter", [](BusyWindow &w) { QTest::keyClick(w.windowHandle(), Qt::Key_T, Qt::AltModifier); }},
        {"space on the focused close button", [](BusyWindow &w) {
             w.closeButton->setFocus();
             QTest::keyClick(w.windowHandle(), Qt::Key_Space);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusyWindow window;
        BusyWindow other;
        BusySpan::watchCloseRequests(&window, window.closeButton);
        waitWhile([&](int AStep) {
            if (AStep == 1) {
                c.request(window);
                other.windowHandle()->close();
            }
            return AStep < 3;
        });
        deliverPending();
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "close asked while busy");
        EXPECT_EQ(other.log.join(QStringLiteral(", ")).toStdString(), "");
        EXPECT_TRUE(other.isVisible());

        // A disabled close button asks nothing, busy or not; the title bar still does.
        window.log.clear();
        window.closeButton->setEnabled(false);
        waitWhile([&](int AStep) {
            if (AStep == 1)
                c.request(window);
            return AStep < 3;
        });
        deliverPending();
        const bool titleBar = std::string(c.name) == "title bar";
        EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), titleBar ? "close asked while busy" : "");
        BusySpan::watchCloseRequests(nullptr, nullptr);
    }
}

// The application's own posted events (a posted reconnect, say) start work of their own: they
// wait until the command is over, also through its waits, the events it lets run between them,
// and a dialog it shows, and then come in their order.
TEST(BusySpan, OwnPostedEventsWaitUntilTheCommandIsOver)
{
    class Receiver : public QObject {
    public:
        QStringList log;

    protected:
        bool event(QEvent *AEvent) override
        {
            if (AEvent->type() < QEvent::User)
                return QObject::event(AEvent);
            log << QString::number(AEvent->type() - QEvent::User) + (BusySpan::isActive() ? QStringLiteral(" while busy") : QString());
            return true;
        }
    } receiver;
    {
        const BusySpan command;
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 1)));
        BusySpan::processEvents();
        waitWhile([&](int AStep) {
            if (AStep == 1)
                QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 2)));
            return AStep < 3;
        });
        const BusySpan::Pause dialog;
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 3)));
        QCoreApplication::processEvents();
        receiver.log << QStringLiteral("command over");
    }
    deliverPending();
    EXPECT_EQ(receiver.log.join(QStringLiteral(", ")).toStdString(), "command over, 1, 2, 3");
}

// The busy cursor shows from the span's start to its end, between its waits too, and a dialog
// shown meanwhile has the cursor the window had before.
TEST(BusySpan, BusyCursorCoversTheWholeSpanButNotItsDialogs)
{
    setScreenCursor(Qt::PointingHandCursor);
    QStringList seen;
    {
        const BusySpan command;
        seen << QString::number(screenCursor());
        waitWhile([](int AStep) { return AStep < 2; });
        seen << QString::number(screenCursor());
        {
            const BusySpan::Pause dialog;
            seen << QString::number(screenCursor());
            EXPECT_FALSE(BusySpan::isActive());
        }
        seen << QString::number(screenCursor());
    }
    seen << QString::number(screenCursor());
    const auto busy = QString::number(Qt::WaitCursor);
    const auto before = QString::number(Qt::PointingHandCursor);
    EXPECT_EQ(seen, (QStringList{busy, busy, before, busy, before}));
    setScreenCursor(Qt::ArrowCursor);
}

}  // namespace
