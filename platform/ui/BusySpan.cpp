#include "platform/ui/BusySpan.h"

#include "platform/ui/ScreenCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vimo {

bool onGuiThread()
{
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isOwnPostedEvent(QEvent::Type type)
{
    return type >= QEvent::User && type <= QEvent::MaxUser;
}

// One level of the spans and pauses the main thread is in.
struct Frame {
    bool isPause = false;
    bool busyCursor = false;
};

// The application-wide filter that keeps the user's input away from windows that are busy.
class Gate : public QObject {
public:
    static Gate &instance()
    {
        static QPointer<Gate> gate;
        if (!gate) {
            gate = new Gate;
            gate->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(gate);
        }
        return *gate;
    }

    bool isActive() const { return !FFrames.empty() && !FFrames.back().isPause; }

    void enterSpan(bool busyCursor) { push({false, busyCursor}); }

    bool enterPause()
    {
        if (FFrames.empty())
            return false;
        push({true, false});
        return true;
    }

    void leave()
    {
        const bool wasActive = isActive();
        const bool wasBusy = showsBusy();
        const bool spanEnds = wasActive;
        if (wasActive && !(FFrames.size() > 1 && !FFrames[FFrames.size() - 2].isPause))
            ignoreQueuedInput();
        FFrames.pop_back();
        changed(wasActive, wasBusy, spanEnds);
        if (FFrames.empty())
            postHeldOwnEvents();
    }

    void watch(QWidget *window, QAbstractButton *closeButton)
    {
        forgetDestroyed(FWatched);
        for (Watched &watched : FWatched) {
            if (watched.window == window) {
                watched.closeButton = closeButton;
                return;
            }
        }
        FWatched.push_back({window, closeButton});
    }

    void letThrough(QWidget *window)
    {
        forgetDestroyed(FLetThrough);
        FLetThrough.emplace_back(window);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // The application's own posted events (a reconnect, say) start work of their own: they
        // wait until the command is over, dialogs and all.
        if (!FFrames.empty() && isOwnPostedEvent(type)) {
            FHeldOwnEvents.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
            return true;
        }
        if (!isActive() || isLetThrough(receiver))
            return false;
        if (type == QEvent::Close)
            return filterClose(receiver, event);
        // Taken as the focus widget's own, a key cannot trigger a shortcut; it then arrives as
        // the key press that is ignored below.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!isUserInput(type))
            return false;
        if (filterCloseButton(receiver, event))
            return true;
        if (type == QEvent::MouseButtonRelease)
            holdReleaseOfEarlierPress(receiver, static_cast<QMouseEvent *>(event));
        return true;
    }

private:
    struct Watched {
        QPointer<QWidget> window;
        QPointer<QAbstractButton> closeButton;
    };

    template <typename List>
    static void forgetDestroyed(List &list)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto &entry) { return !windowOf(entry); }),
                   list.end());
    }
    static QWidget *windowOf(const Watched &watched) { return watched.window; }
    static QWidget *windowOf(const QPointer<QWidget> &window) { return window; }

    // The top-level widget that receiver belongs to: its own window, or the widget of a window.
    static QWidget *topLevelOf(QObject *receiver)
    {
        if (receiver->isWidgetType())
            return static_cast<QWidget *>(receiver)->window();
        return receiver->isWindowType() ? widgetOfWindow(receiver) : nullptr;
    }

    bool isLetThrough(QObject *receiver) const
    {
        if (FLetThrough.empty())
            return false;
        QWidget *top = topLevelOf(receiver);
        return top && std::any_of(FLetThrough.begin(), FLetThrough.end(),
                                  [top](const QPointer<QWidget> &window) { return window == top; });
    }

    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    void postHeldOwnEvents()
    {
        for (HeldEvent &held : std::exchange(FHeldOwnEvents, {})) {
            if (held.receiver)
                QCoreApplication::postEvent(held.receiver, held.event.release());
        }
    }

    struct HeldRelease {
        QPointer<QWidget> receiver;
        std::unique_ptr<QMouseEvent> event;
    };

    void push(Frame frame)
    {
        const bool wasActive = isActive();
        const bool wasBusy = showsBusy();
        if (wasActive && frame.isPause)
            ignoreQueuedInput();
        FFrames.push_back(frame);
        changed(wasActive, wasBusy, false);
    }

    // The busy cursor shows while a span that asked for it holds the windows.
    bool showsBusy() const
    {
        for (auto frame = FFrames.rbegin(); frame != FFrames.rend() && !frame->isPause; ++frame) {
            if (frame->busyCursor)
                return true;
        }
        return false;
    }

    void changed(bool wasActive, bool wasBusy, bool spanEnded)
    {
        if (!wasActive && isActive()) {
            FButtonsDown = QGuiApplication::mouseButtons();
            FCloseButtonPressed = false;
        }
        // A pause keeps the releases it found: the dialog would not let them through.
        if (wasActive && !isActive() && spanEnded)
            handOverHeldReleases();
        const bool busy = showsBusy();
        if (!wasBusy && busy) {
            FSavedCursors.push_back(screenCursor());
            setScreenCursor(Qt::WaitCursor);
        } else if (wasBusy && !busy && !FSavedCursors.empty()) {
            setScreenCursor(FSavedCursors.back());
            FSavedCursors.pop_back();
        }
    }

    // Still active while it runs: what the window system queued meanwhile reaches the filter
    // and is ignored, instead of being carried out by whatever runs the event loop next.
    static void ignoreQueuedInput()
    {
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } catch (...) {
            // A handler's error has gone to the application's handler already.
        }
    }

    // The watched window that receiver (a window or a widget) belongs to, or none.
    const Watched *watchedOf(QObject *receiver) const
    {
        for (const Watched &watched : FWatched) {
            if (!watched.window)
                continue;
            if (receiver->isWindowType() ? watched.window->windowHandle() == receiver
                                         : receiver->isWidgetType()
                                               && static_cast<QWidget *>(receiver)->window() == watched.window)
                return &watched;
        }
        return nullptr;
    }

    bool isWatchedWindow(QObject *receiver) const
    {
        return receiver->isWindowType() && watchedOf(receiver);
    }

    // A title-bar close reaches the watched window at once, which asks the user; any other
    // window refuses it while it is busy, as its wait would otherwise end in a closed window.
    bool filterClose(QObject *receiver, QEvent *event) const
    {
        if (!event->spontaneous() || !receiver->isWindowType() || isWatchedWindow(receiver))
            return false;
        event->ignore();
        return true;
    }

    // The close button's own input, on the button itself or through its window: a click, its
    // letter or Space while it has the focus asks the window to close. A disabled button asks
    // nothing, as it does when the window is not busy.
    bool filterCloseButton(QObject *receiver, QEvent *event)
    {
        const Watched *watched = watchedOf(receiver);
        if (!watched)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress && isDialogEscape(*watched, *static_cast<QKeyEvent *>(event))) {
            requestClose(watched->window);
            return true;
        }
        QAbstractButton *button = watched->closeButton;
        if (!button || !button->isEnabled())
            return false;
        if (type == QEvent::KeyPress) {
            if (!isCloseKey(*watched, *static_cast<QKeyEvent *>(event)))
                return false;
            requestClose(watched->window);
            return true;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !isOnCloseButton(*watched, receiver, *mouse))
            return false;
        if (type == QEvent::MouseButtonPress) {
            FCloseButtonPressed = true;
            return true;
        }
        if (!FCloseButtonPressed)
            return false;
        FCloseButtonPressed = false;
        requestClose(watched->window);
        return true;
    }

    // Escape closes a dialog, as it does when the dialog is not busy.
    static bool isDialogEscape(const Watched &watched, const QKeyEvent &key)
    {
        return qobject_cast<QDialog *>(watched.window) && key.key() == Qt::Key_Escape
               && key.modifiers() == Qt::NoModifier;
    }

    // A button's letter works within its window, as a mnemonic does.
    static bool isCloseKey(const Watched &watched, const QKeyEvent &key)
    {
        if (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier)
            return watched.window->focusWidget() == watched.closeButton;
        const QKeySequence letter = QKeySequence::mnemonic(watched.closeButton->text());
        return !letter.isEmpty() && QKeySequence(key.keyCombination()) == letter;
    }

    static bool isOnCloseButton(const Watched &watched, QObject *receiver, const QMouseEvent &mouse)
    {
        QWidget *target = nullptr;
        if (receiver->isWindowType())
            target = watched.window->childAt(watched.window->mapFromGlobal(mouse.globalPosition().toPoint()));
        else if (receiver->isWidgetType())
            target = static_cast<QWidget *>(receiver);
        QAbstractButton *button = watched.closeButton;
        return target && (target == button || button->isAncestorOf(target));
    }

    static void requestClose(const QPointer<QWidget> &window)
    {
        if (window && window->isVisible())
            window->close();
    }

    // The release of a button that was down when the span began belongs to the click that
    // began it: it is handed over after the span, once that press has been delivered. It goes
    // to the widget under it, as a pressed widget gets its release: a window that was blocked
    // by a dialog meanwhile no longer knows which of its widgets was pressed.
    void holdReleaseOfEarlierPress(QObject *receiver, QMouseEvent *release)
    {
        if (!(FButtonsDown & release->button()))
            return;
        FButtonsDown &= ~release->button();
        QWidget *target = nullptr;
        QPointF local = release->position();
        if (receiver->isWidgetType()) {
            target = static_cast<QWidget *>(receiver);
        } else if (QWidget *top = widgetOfWindow(receiver)) {
            target = top->childAt(release->position().toPoint());
            target = target ? target : top;
            local = target->mapFrom(top, release->position());
        }
        if (!target)
            return;
        FHeldReleases.push_back(
            {target, std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, local, release->scenePosition(),
                                                   release->globalPosition(), release->button(),
                                                   release->buttons(), release->modifiers())});
    }

    static QWidget *widgetOfWindow(QObject *window)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window)
                return top;
        }
        return nullptr;
    }

    void handOverHeldReleases()
    {
        for (HeldRelease &held : std::exchange(FHeldReleases, {})) {
            QMetaObject::invokeMethod(
                this,
                [held = std::make_shared<HeldRelease>(std::move(held))] {
                    if (held->receiver)
                        QCoreApplication::sendEvent(held->receiver, held->event.get());
                },
                Qt::QueuedConnection);
        }
        FButtonsDown = Qt::NoButton;
    }

    std::vector<Frame> FFrames;
    std::vector<Qt::CursorShape> FSavedCursors;
    std::vector<HeldRelease> FHeldReleases;
    std::vector<HeldEvent> FHeldOwnEvents;
    Qt::MouseButtons FButtonsDown;
    bool FCloseButtonPressed = false;
    std::vector<Watched> FWatched;
    std::vector<QPointer<QWidget>> FLetThrough;
};

}  // namespace

BusySpan::BusySpan(Cursor cursor)
{
    if (!onGuiThread())
        return;
    Gate::instance().enterSpan(cursor == Cursor::Busy);
    FEntered = true;
}

BusySpan::~BusySpan()
{
    if (FEntered)
        Gate::instance().leave();
}

bool BusySpan::isActive()
{
    return onGuiThread() && Gate::instance().isActive();
}

void BusySpan::processEvents(int maxTimeMs)
{
    const BusySpan span(Cursor::Unchanged);
    if (maxTimeMs < 0)
        QCoreApplication::processEvents();
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents, maxTimeMs);
}

void BusySpan::watchCloseRequests(QWidget *window, QAbstractButton *closeButton)
{
    Gate::instance().watch(window, closeButton);
}

void BusySpan::letInputThrough(QWidget *window)
{
    Gate::instance().letThrough(window);
}

BusySpan::Pause::Pause()
{
    if (onGuiThread())
        FEntered = Gate::instance().enterPause();
}

BusySpan::Pause::~Pause()
{
    if (FEntered)
        Gate::instance().leave();
}

}  // namespace vimo
