#pragma once

#include <functional>

namespace vimo {

// The display can go at any moment: the user logs out of the desktop the program shows on, the
// X server crashes, the ssh link that carried it drops. Qt's xcb platform then writes "The X11
// connection broke" and ends the process (exit status 1) at once, on the main thread, from
// whichever event loop runs there: the main loop, a dialog's, a wait for a server. What that
// thread was doing cannot be resumed from there; work that must not be cut runs on another
// thread, and the handler set here lets it finish before the process ends.
class DisplayLoss {
public:
    DisplayLoss() = delete;

    // From now on Qt's word on the broken connection, once written, calls the handler on the
    // main thread. When the handler returns, Qt ends the process as before. Main thread, after
    // the application object is made (its watch on the display's reach has ended).
    static void install();

    // What the loss calls; it may wait for work on other threads (nothing of the window can run
    // any more) and end the process itself. Empty: Qt ends the process at once. Main thread.
    static void setHandler(std::function<void()> handler);
};

}  // namespace vimo
