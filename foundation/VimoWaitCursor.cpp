#include "foundation/VimoWaitCursor.h"

#include "platform/ui/ScreenCursor.h"

#include <QCoreApplication>

namespace {

void ShowCursor(Qt::CursorShape AShape)
{
    vimo::setScreenCursor(AShape);
    QCoreApplication::processEvents();
}

}  // namespace

TVimoWaitCursor::TVimoWaitCursor(Qt::CursorShape ACursor) : FCursorCur(ACursor)
{
    ShowCursor(FCursorCur);
}

TVimoWaitCursor::~TVimoWaitCursor()
{
    // Always back to the arrow, not to whatever was shown before: guards do not nest. Inside a
    // busy command the busy cursor stays over it until the command's end.
    ShowCursor(Qt::ArrowCursor);
}

void TVimoWaitCursor::Restore() { ShowCursor(FCursorCur); }

void TVimoWaitCursor::SetCursor(Qt::CursorShape Value)
{
    FCursorCur = Value;
    ShowCursor(FCursorCur);
}

std::shared_ptr<IVimoWaitCursor> TVimoWaitCursor::Create(Qt::CursorShape ACursor)
{
    return std::make_shared<TVimoWaitCursor>(ACursor);
}
