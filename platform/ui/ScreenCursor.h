#pragma once

#include <QtCore/qnamespace.h>

namespace vimo {

// The one screen cursor of the application, like the original platform's Screen.Cursor: setting
// it replaces whatever was shown (no stack), and Qt::ArrowCursor means "no override".
// Main thread only.
Qt::CursorShape screenCursor();
void setScreenCursor(Qt::CursorShape shape);

}  // namespace vimo
