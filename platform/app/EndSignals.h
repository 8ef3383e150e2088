#pragma once

#include <functional>

namespace vimo {

// The Unix signals that end a desktop program from outside, heard in the main thread's event
// loop instead of where they strike: SIGINT (Ctrl-C), SIGTERM (kill, the system's shutdown)
// and SIGHUP (its terminal has gone). A signal handler may do almost nothing safely, so it only
// writes the signal's number to a socket pair; a socket notifier in the event loop reads it and
// calls what the program set. A window that is changing something can then finish that first.
//
// - SIGINT and SIGTERM call the end handler. Without one (before the program's window exists,
//   or after it has gone) the process ends at once, as nothing of a window can be cut off then.
// - SIGHUP: the program goes on. The standard streams that were the terminal are pointed at
//   /dev/null, so what it writes later is dropped instead of failing.
// - SIGPIPE does not end it: a write to a pipe whose reader has gone (a program in the closed
//   terminal that read its output) fails instead.
// Handlers are installed, not "ignore": a program started from here gets the usual dispositions.
class EndSignals {
public:
    EndSignals() = delete;

    // Installs the handlers and makes the event loop hear of them; the application object must
    // exist. As soon as it does: a signal before it ends the process (nothing can be cut off
    // yet); one that comes while the start-up has not yet run the event loop is kept until it
    // does. Main thread, once per process.
    static void install();

    // What SIGINT and SIGTERM do from now on; an empty one ends the process at once. Main thread.
    static void setEndHandler(std::function<void()> handler);
};

}  // namespace vimo
