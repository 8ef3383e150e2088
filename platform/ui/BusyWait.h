#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

namespace vimo {

// Waiting on the main thread without freezing the window. A blocking call (a database login, a
// query, an HTTP answer) is waited for in a local event loop that keeps repainting and shows the
// busy cursor, while nothing that could start a second call meanwhile gets to run:
// - user input waits: input from the window system, and input events posted or sent during
//   the wait, are delivered after it, in their order; while they are delivered,
//   isDeliveringHeldInput() answers true, so a command that must not act on what the user did
//   while the window was busy (closing it, above all) can tell;
// - the application's own posted events (types from QEvent::User on, such as a posted
//   reconnect) are delivered after the wait, in their order;
// - closing a window by its title bar is refused, as a busy window refuses it, and is not asked
//   again: the user closes the window once it is no longer busy;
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
    // Whether the main thread is delivering input that was held back by a wait (and handling
    // whatever that input started).
    static bool isDeliveringHeldInput();

    // The timer goes on firing while the main thread waits (a time-out of the wait itself).
    static void keepRunningDuringWaits(QObject *timer);

private:
    static void runErased(const std::function<void()> &work);
};

}  // namespace vimo
