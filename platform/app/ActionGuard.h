#pragma once

#include "platform/ui/BusySpan.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QAbstractButton;
class QAction;
class QTimer;
class QWidget;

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

// A command of a window: what a button, an action, a timer, a click on a picture or a posted
// event of that window starts. Every such entry goes through command(): fn runs guarded, and
// only while a command may start (BusySpan::mayStartCommand). While a busy span runs, a command
// is refused, however it came (a button's letter through the button's own timer, auto-repeat,
// a timer, a queued call): it does nothing, as input ignored then does. context is the object
// whose window the command belongs to.
template <typename Fn>
auto command(const QObject *context, Fn fn)
{
    return [context = QPointer<const QObject>(context), fn = guarded(std::move(fn))](auto &&...args) mutable {
        if (BusySpan::mayStartCommand(context))
            fn(std::forward<decltype(args)>(args)...);
    };
}

// Connects a signal to a command that runs in context's thread.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, const QObject *context, Fn fn)
{
    return QObject::connect(sender, signal, context, command(context, std::move(fn)));
}

QMetaObject::Connection onTriggered(QAction *action, std::function<void()> fn);
QMetaObject::Connection onTimeout(QTimer *timer, std::function<void()> fn);
QMetaObject::Connection onClicked(QAbstractButton *button, std::function<void()> fn);

// A close is no command: it reaches the window's close handler whatever runs, and the handler
// decides (while a command waits, it asks whether to end the tool).
QMetaObject::Connection closeOnTriggered(QAction *action, QWidget *window);
// Closes the button's window.
QMetaObject::Connection closeOnClicked(QAbstractButton *button);

}  // namespace vimo
