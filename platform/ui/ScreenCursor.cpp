#include "platform/ui/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace vimo {

Qt::CursorShape screenCursor()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

void setScreenCursor(Qt::CursorShape shape)
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (shape != Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

}  // namespace vimo
