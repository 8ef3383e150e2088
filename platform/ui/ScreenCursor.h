#pragma once

#include <QtCore/qnamespace.h>

namespace vimo {

// The one screen cursor of the application, like the original platform's Screen.Cursor: setting
// it replaces whatever was set (no stack), and Qt::ArrowCursor means "no override".
// While a busy command shows the busy cursor over it, a cursor set meanwhile is kept and shows
// once the command is over: a guard that ends inside a command does not take its busy cursor.
// Off the main thread (work a waiting command runs there) it shows nothing: the command's busy
// cursor is on the screen meanwhile.
Qt::CursorShape screenCursor();  // the cursor on the screen now
void setScreenCursor(Qt::CursorShape shape);
void showBusyCursor(bool busy);

}  // namespace vimo
