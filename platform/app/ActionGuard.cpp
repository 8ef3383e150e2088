/*
 * Routes errors from guarded slots to one process-wide exception handler, or to the default error
 * box when none is set, and builds the guarded connections for actions, timers, buttons and window
 * closes. The handler lives in a global behind a mutex; it is copied out under the lock and called
 * outside it, so a handler that sets a new handler does not deadlock on the non-recursive mutex.
 */
#include "platform/app/ActionGuard.h"

#include "platform/app/DefaultErrorBox.h"
#include "platform/core/Exception.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace vimo {

namespace {

std::mutex handlerMutex;
ExceptionHandler applicationHandler;

ExceptionHandler currentHandler()
{
    std::lock_guard lock(handlerMutex);
    return applicationHandler;
}

void deliver(const std::exception &error)
{
    if (ExceptionHandler handler = currentHandler()) {
        handler(error);
        return;
    }
    // With no handler set, the platform's own Exception shows its Message(); any other
    // std::exception shows what(), read in the local 8-bit encoding.
    const auto *own = dynamic_cast<const Exception *>(&error);
    showDefaultErrorBox(own ? own->Message() : QString::fromLocal8Bit(error.what()));
}

}  // namespace

void setApplicationExceptionHandler(ExceptionHandler handler)
{
    std::lock_guard lock(handlerMutex);
    applicationHandler = std::move(handler);
}

bool hasApplicationExceptionHandler()
{
    std::lock_guard lock(handlerMutex);
    return bool(applicationHandler);
}

void handleException(const std::exception &error) noexcept
{
    // An EAbort is a silent abort: it reaches neither the handler nor the box.
    if (dynamic_cast<const EAbort *>(&error))
        return;
    try {
        deliver(error);
    } catch (const std::exception &failure) {
        // The handler itself failed: the default box still tells the user, and Qt never sees it.
        const auto *own = dynamic_cast<const Exception *>(&failure);
        showDefaultErrorBox(own ? own->Message() : QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        showDefaultErrorBox(QStringLiteral("Okänt fel"));
    }
}

void handleCurrentException() noexcept
{
    try {
        // Rethrows the exception in flight, so this must be called inside a catch block; a throw
        // that is no std::exception becomes an Exception reading "Okänt fel".
        throw;
    } catch (const std::exception &error) {
        handleException(error);
    } catch (...) {
        handleException(Exception(QStringLiteral("Okänt fel")));
    }
}

QMetaObject::Connection onTriggered(QAction *action, std::function<void()> fn)
{
    return connectGuarded(action, &QAction::triggered, action, std::move(fn));
}

QMetaObject::Connection onTimeout(QTimer *timer, std::function<void()> fn)
{
    return connectGuarded(timer, &QTimer::timeout, timer, std::move(fn));
}

QMetaObject::Connection onClicked(QAbstractButton *button, std::function<void()> fn)
{
    return connectGuarded(button, &QAbstractButton::clicked, button, std::move(fn));
}

QMetaObject::Connection closeOnTriggered(QAction *action, QWidget *window)
{
    // Unlike onTriggered, the close runs through guarded() but not command(), so a busy span never
    // refuses it.
    return QObject::connect(action, &QAction::triggered, window, guarded([window] { window->close(); }));
}

QMetaObject::Connection closeOnClicked(QAbstractButton *button)
{
    return QObject::connect(button, &QAbstractButton::clicked, button, guarded([button] {
                                if (QWidget *window = button->window())
                                    window->close();
                            }));
}

}  // namespace vimo
