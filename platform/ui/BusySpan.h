#pragma once

class QAbstractButton;
class QObject;
class QWidget;

namespace vimo {

// A command that waits for a server or for files is busy from its start until it shows its
// result: one wait, or a chain of them with work between. While a span runs on the main thread
// of a GUI application:
// - the tool's windows take no new input. What the user clicks or types is ignored, as a window
//   blocked by a modal dialog ignores it: never held and carried out later, in another state of
//   the window. Input still queued when the span ends is ignored too;
// - a mouse button or key that was down when the span began is released as Qt would release
//   it, when the span is over (PressPairing): the release goes to the widget that took the
//   press, at the position where it was let go, so the click whose press began the span (a
//   field handing its value on as it loses the focus) completes, and a release off the button
//   clicks nothing; also when the button was let go while a dialog of the span was up;
// - no command of a window starts (mayStartCommand), whatever the path: a button's letter
//   pressed through its own timer, auto-repeat, a timer, a queued call;
// - the busy cursor shows, unless the span was asked to leave the cursor alone;
// - the application's own posted events (types from QEvent::User on, such as a posted
//   reconnect) are delivered once the outermost span is over, dialogs shown in it included, in
//   their order: they start work of their own;
// - a window given to watchCloseRequests hears at once of a close asked for by its title bar,
//   and of a click or the letter of its close button (and, for a dialog, of Escape): its
//   closeEvent decides. A title-bar close of any other window is refused;
// - a window given to letInputThrough takes the user's input as usual: a message shown without
//   a loop of its own, which the user closes while the work goes on.
// A dialog shown meanwhile pauses the span (Pause): it answers the user as soon as it is
// visible, and the span goes on once the dialog is closed. A close that comes as the span ends,
// with the command's result already shown, is answered after the span, the usual way.
// Spans nest; off the main thread, or without a GUI application, a span does nothing.
// Whether the calling thread is the main thread of a GUI application: the one thread whose
// windows a span or a wait keeps busy.
bool onGuiThread();

class BusySpan {
public:
    enum class Cursor { Busy, Unchanged };

    explicit BusySpan(Cursor cursor = Cursor::Busy);
    ~BusySpan();
    BusySpan(const BusySpan &) = delete;
    BusySpan &operator=(const BusySpan &) = delete;

    // Whether a span holds the windows now (not paused by a dialog).
    static bool isActive();

    // Lets pending events run now, so a change is painted at once. Only a command makes the
    // window busy: inside a span this is part of it (input is ignored, a close is asked about).
    // Outside one, the window is not busy: no question is asked, and the user's input (and a
    // close) waits until this returns (ExcludeUserInputEvents: a few milliseconds) and is then
    // handled in the same state, so no command starts inside the caller; the application's own
    // posted events wait as well. maxTimeMs as for QCoreApplication::processEvents (-1: what is
    // pending).
    static void processEvents(int maxTimeMs = -1);

    // Whether a command of the window that context belongs to (a button, an action, a timer of
    // that window) may start now: not while a span runs or paints, except the commands of a
    // dialog that pauses it. Every way a window starts a command asks this (ActionGuard).
    static bool mayStartCommand(const QObject *context);

    // The close requests of window during a span reach its closeEvent (see above); clicks on
    // closeButton (may be null), its letter, and Space while it has the focus, are close
    // requests then, and so is Escape in a dialog. Several windows may be watched (the main
    // window, a dialog waiting for a server); a later call for the same window replaces its
    // button. A window is forgotten when it is destroyed.
    static void watchCloseRequests(QWidget *window, QAbstractButton *closeButton);

    // The user's input reaches window and its widgets during a span, as if none ran. For as
    // long as the window exists.
    static void letInputThrough(QWidget *window);

    // A dialog is being shown: the user answers it now. Main thread only.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        bool FEntered = false;
    };

private:
    // Paint-now outside a command: holds the application's own events and commands back.
    class Paint {
    public:
        Paint();
        ~Paint();
        Paint(const Paint &) = delete;
        Paint &operator=(const Paint &) = delete;
    };

    bool FEntered = false;
};

}  // namespace vimo
