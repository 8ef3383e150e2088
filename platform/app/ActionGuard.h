#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QAbstractButton;
class QAction;
class QTimer;

namespace vimo {

// Every action and event handler of the main thread runs through one guard, so that no
// exception ever escapes into Qt. An escaping error goes to the application's exception handler
// (like an application-wide OnException event); a silent abort (vimo::EAbort) goes nowhere.
// Until a handler is set, errors go to the default error box.
using ExceptionHandler = std::function<void(const std::exception &error)>;

void setApplicationExceptionHandler(ExceptionHandler handler);
bool hasApplicationExceptionHandler();

// Hands the exception being handled (call inside a catch block) to the handler.
void handleCurrentException() noexcept;
// Hands one error to the handler; a vimo::EAbort is dropped.
void handleException(const std::exception &error) noexcept;

// Wraps fn so that calling the result never throws: any error goes to handleException.
// A slot that takes none of the signal's arguments is called without them.
template <typename Fn>
auto guarded(Fn fn)
{
    return [fn = std::move(fn)](auto &&...args) mutable {
        try {
            if constexpr (std::is_invocable_v<Fn &, decltype(args)...>)
                std::invoke(fn, std::forward<decltype(args)>(args)...);
            else
                std::invoke(fn);
        } catch (...) {
            handleCurrentException();
        }
    };
}

// Connects a signal to a guarded slot that runs in context's thread.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, const QObject *context, Fn fn)
{
    return QObject::connect(sender, signal, context, guarded(std::move(fn)));
}

QMetaObject::Connection onTriggered(QAction *action, std::function<void()> fn);
QMetaObject::Connection onTimeout(QTimer *timer, std::function<void()> fn);
QMetaObject::Connection onClicked(QAbstractButton *button, std::function<void()> fn);

}  // namespace vimo
