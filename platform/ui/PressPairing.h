#pragma once

#include <QPointer>

#include <memory>
#include <vector>

class QEvent;
class QObject;
class QWidget;
class QWindow;

namespace vimo {

// Ends the presses made before a busy span as Qt would have ended them had the span not held
// the user's input back. A mouse button or key that was down when the span began is released
// after the span, where Qt sends a release:
// - a mouse release goes to the widget that took the press, at the position where the button
//   was let go, so a release off a button clicks nothing and a release over another widget does
//   not act on that one. Qt's own record of the pressed widget is ended with it, so the window
//   hovers again;
// - a release made while a dialog of the span was up, which Qt drops for the blocked window,
//   is made where the pointer is when the dialog has gone;
// - a key release goes to the window's focus widget, as a key release does.
// Main thread only; the busy span's input gate drives it.
class PressPairing {
public:
    PressPairing();
    ~PressPairing();
    PressPairing(const PressPairing &) = delete;
    PressPairing &operator=(const PressPairing &) = delete;

    // Follows what the window system presses and releases while no span holds the windows.
    void follow(QObject *receiver, const QEvent *event);
    // The outermost span begins: the buttons and keys down now are its to end.
    void spanBegins();
    // During the span: the release of a press made before it is kept for the span's end.
    // Answers whether it was such a release.
    bool holdRelease(QObject *receiver, const QEvent *event);
    // Qt has forgotten which widget of the window was pressed: a dialog blocks the window.
    void windowBlocked(QObject *window);
    // A dialog of the span has gone: a button let go meanwhile reached no window of the span.
    void dialogGone();
    // The outermost span is over: the releases go out once the events being delivered now,
    // the press that began the span among them, have been.
    void spanEnded(QObject *context);
    // Whether a release of a span is being delivered now: the gate lets it through.
    bool isHandingOver() const { return FHandingOver; }

private:
    struct Press;
    struct Release;

    void releaseMissedPresses();
    void handOver(Release &release);

    std::vector<Press> FDown;
    std::vector<Press> FPending;
    std::vector<std::shared_ptr<Release>> FHeld;
    bool FHandingOver = false;
};

}  // namespace vimo
