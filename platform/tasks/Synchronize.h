#pragma once

#include <functional>

namespace vimo {

// Runs work on the application's main thread and waits for it. An exception raised by the work
// is raised again in the calling thread. Called on the main thread, the work simply runs.
// The main thread must be running its event loop (or processing events), or the caller waits;
// while the main thread waits for a blocking call (BusyWait), the work runs after that wait.
void synchronize(const std::function<void()> &work);

}  // namespace vimo
