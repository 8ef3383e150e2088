#pragma once

#include "platform/ui/BusySpan.h"

#include <QtCore/qnamespace.h>

#include <memory>

// Shows a busy cursor for as long as a reference to the guard is held; releasing the last
// reference brings back the arrow. Main thread only: it changes the screen cursor and lets the
// application process pending events so that the change shows at once. The window is busy
// meanwhile: what the user clicks or types is ignored (BusySpan), so no command starts inside
// the work the cursor stands for.
class IVimoWaitCursor {
public:
    virtual ~IVimoWaitCursor() = default;
    virtual Qt::CursorShape GetCursor() = 0;
    virtual void Restore() = 0;
    virtual void SetCursor(Qt::CursorShape Value) = 0;
};

class TVimoWaitCursor : public IVimoWaitCursor {
public:
    explicit TVimoWaitCursor(Qt::CursorShape ACursor = Qt::WaitCursor);
    ~TVimoWaitCursor() override;
    TVimoWaitCursor(const TVimoWaitCursor &) = delete;
    TVimoWaitCursor &operator=(const TVimoWaitCursor &) = delete;

    Qt::CursorShape GetCursor() override { return FCursorCur; }
    void Restore() override;
    void SetCursor(Qt::CursorShape Value) override;

    static std::shared_ptr<IVimoWaitCursor> Create(Qt::CursorShape ACursor = Qt::WaitCursor);

private:
    // Declared first: it is in place before the cursor's first events run and after its last.
    vimo::BusySpan FBusy{vimo::BusySpan::Cursor::Unchanged};
    Qt::CursorShape FCursorCur;
};
