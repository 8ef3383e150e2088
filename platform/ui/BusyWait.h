#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

namespace vimo {

// Waiting on the main thread without freezing the window. A blocking call (a database login, a
// query, an HTTP answer) is waited for in a local event loop that keeps repainting, while nothing
// that could start a second call meanwhile gets to run:
// - each wait is a busy span (BusySpan): the busy cursor shows, the user's input is ignored, a
//   close asked for is answered at once by the window that watches for it, and the
//   application's own posted events (such as a posted reconnect) wait until the span is over;
// - QTimer timeouts wait and fire once the wait is over, except the timers of the wait itself
//   (keepRunningDuringWaits);
// - work handed to whenNotWaiting() during a wait runs after it, from the event loop.
// Waits nest; what they hold back is let go when the outermost one ends. This holds on the main
// thread of a GUI application; on other threads a wait is a plain local event loop.
class BusyWait {
public:
    // Runs work and gives back its result, or raises its exception unchanged. On the main thread
    // of a GUI application the work runs on a worker thread meanwhile (one piece at a time, in
    // the order given); anywhere else it simply runs in place.
    template <typename F>
    static auto run(F &&work) -> std::invoke_result_t<F &>
    {
        using R = std::invoke_result_t<F &>;
        if constexpr (std::is_void_v<R>) {
            runErased([&work] { work(); });
        } else {
            std::optional<R> result;
            runErased([&work, &result] { result.emplace(work()); });
            return std::move(*result);
        }
    }

    // Processes events until done() holds; done() is asked again after each round of events,
    // so whatever makes it true must arrive as an event or a signal.
    static void until(const std::function<bool()> &done);

    // Whether the main thread is waiting now.
    static bool isWaiting();
    // Runs work now, or, while the main thread waits, from the event loop once the wait is over.
    // Main thread only.
    static void whenNotWaiting(std::function<void()> work);
    // Whether the calling thread is running the work of a wait.
    static bool isWaitWork();

    // Blocks until the work handed to run() has ended, processing no events: for an end that no
    // event loop can wait for any more (the display has gone), so that work is not cut off.
    // Work that waits for the main thread meanwhile (synchronize) would wait for ever.
    static void finishWork();

    // The timer goes on firing while the main thread waits (a time-out of the wait itself).
    static void keepRunningDuringWaits(QObject *timer);

private:
    static void runErased(const std::function<void()> &work);
};

}  // namespace vimo
