#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

namespace vimo {

// A close as the window system asks for it (the title bar's close box, Alt+F4 through the
// window manager): the close event goes to the window itself, not through QWindow::close(),
// which ignores a close asked for while one is under way. True when the close was accepted.
inline bool closeAsTheWindowSystemDoes(QWindow *window)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

}  // namespace vimo
