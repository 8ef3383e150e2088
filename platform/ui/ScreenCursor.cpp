/*
 * Holds the cursor a caller set apart from the busy cursor and shows whichever wins as Qt's
 * override cursor, reduced to a single level. Both setters do nothing when onGuiThread() is false.
 */
#include "platform/ui/ScreenCursor.h"

#include "platform/ui/BusySpan.h"

#include <QCursor>
#include <QGuiApplication>

namespace vimo {

namespace {

Qt::CursorShape setCursor = Qt::ArrowCursor;
bool busyOver = false;

void show(Qt::CursorShape shape)
{
    // Pops every stacked override level, including ones pushed elsewhere, so at most one override
    // is ever on the screen.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (shape != Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

}  // namespace

Qt::CursorShape screenCursor()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

void setScreenCursor(Qt::CursorShape shape)
{
    // Work that a waiting command runs on another thread: the command shows the busy cursor.
    if (!onGuiThread())
        return;
    setCursor = shape;
    show(busyOver ? Qt::WaitCursor : shape);
}

void showBusyCursor(bool busy)
{
    if (!onGuiThread())
        return;
    busyOver = busy;
    show(busy ? Qt::WaitCursor : setCursor);
}

}  // namespace vimo
