#pragma once

#include <sys/types.h>

namespace vimo {

// What the kernel shows of another process's signals (/proc/PID/status), for a test that must
// know a signal has been taken before it goes on, or that a program has set up its handler.

// Whether APid has a handler of its own for ASignal now.
bool catchesSignal(pid_t APid, int ASignal);

// Whether a signal sent to APid still waits to be taken. False once it has ended.
bool signalPending(pid_t APid);

}  // namespace vimo
