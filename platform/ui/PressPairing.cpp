#include "platform/ui/PressPairing.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace vimo {

// A button or key that is down: the window that took it and, for a button, the widget that Qt
// chose for the press (the one under the pointer, as QWidgetWindow chooses it).
struct PressPairing::Press {
    QPointer<QWindow> window;
    QPointer<QWidget> widget;
    Qt::MouseButton button = Qt::NoButton;
    int key = 0;
    bool pressForgotten = false;  // Qt no longer knows which widget took the press
};

struct PressPairing::Release {
    Press press;
    std::unique_ptr<QEvent> event;
};

namespace {

QWidget *widgetOfWindow(const QObject *window)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window)
            return top;
    }
    return nullptr;
}

bool isWindowInput(const QObject *receiver, const QEvent *event)
{
    return receiver->isWindowType() && event->spontaneous();
}

bool isKeyStroke(const QEvent *event)
{
    return !static_cast<const QKeyEvent *>(event)->isAutoRepeat();
}

}  // namespace

PressPairing::PressPairing() = default;
PressPairing::~PressPairing() = default;

void PressPairing::follow(QObject *receiver, const QEvent *event)
{
    if (!isWindowInput(receiver, event))
        return;
    auto *window = static_cast<QWindow *>(receiver);
    const auto sameButton = [event](const Press &p) {
        return p.button != Qt::NoButton && p.button == static_cast<const QMouseEvent *>(event)->button();
    };
    const auto sameKey = [event](const Press &p) {
        return p.button == Qt::NoButton && p.key == static_cast<const QKeyEvent *>(event)->key();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (QWidget *top = widgetOfWindow(window)) {
            const auto *mouse = static_cast<const QMouseEvent *>(event);
            std::erase_if(FDown, sameButton);
            QWidget *under = top->childAt(mouse->position().toPoint());
            FDown.push_back({window, under ? under : top, mouse->button()});
        }
        break;
    case QEvent::MouseButtonRelease:
        std::erase_if(FDown, sameButton);
        break;
    case QEvent::KeyPress:
        if (isKeyStroke(event)) {
            std::erase_if(FDown, sameKey);
            FDown.push_back({window, nullptr, Qt::NoButton, static_cast<const QKeyEvent *>(event)->key()});
        }
        break;
    case QEvent::KeyRelease:
        if (isKeyStroke(event))
            std::erase_if(FDown, sameKey);
        break;
    default:
        break;
    }
}

void PressPairing::spanBegins()
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    for (Press &press : std::exchange(FDown, {})) {
        if (press.button == Qt::NoButton || (buttons & press.button))
            FPending.push_back(std::move(press));
    }
}

bool PressPairing::holdRelease(QObject *receiver, const QEvent *event)
{
    if (!isWindowInput(receiver, event))
        return false;
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonRelease;
    if (!mouse && !(type == QEvent::KeyRelease && isKeyStroke(event)))
        return false;
    const auto pending = std::find_if(FPending.begin(), FPending.end(), [&](const Press &p) {
        return mouse ? p.button == static_cast<const QMouseEvent *>(event)->button()
                     : p.button == Qt::NoButton && p.key == static_cast<const QKeyEvent *>(event)->key();
    });
    if (pending == FPending.end())
        return false;
    // A key let go in a dialog of the span still ends the key pressed in the span's window.
    std::unique_ptr<QEvent> release(event->clone());
    FHeld.push_back(std::make_shared<Release>(Release{std::move(*pending), std::move(release)}));
    FPending.erase(pending);
    return true;
}

void PressPairing::windowBlocked(QObject *window)
{
    for (Press &press : FPending) {
        if (press.window == window)
            press.pressForgotten = true;
    }
    for (const auto &held : FHeld) {
        if (held->press.window == window)
            held->press.pressForgotten = true;
    }
}

void PressPairing::dialogGone() { releaseMissedPresses(); }

// Qt drops the input of a window that a dialog blocks, so a button let go while the dialog was
// up left no release behind: it is made where the pointer is now.
void PressPairing::releaseMissedPresses()
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    for (auto press = FPending.begin(); press != FPending.end();) {
        if (press->button == Qt::NoButton || (buttons & press->button) || !press->window) {
            ++press;
            continue;
        }
        const QPointF global = QCursor::pos(press->window->screen());
        const QPointF local = press->window->mapFromGlobal(global);
        auto release = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, local, local, global, press->button,
                                                     buttons, QGuiApplication::keyboardModifiers());
        FHeld.push_back(std::make_shared<Release>(Release{std::move(*press), std::move(release)}));
        press = FPending.erase(press);
    }
}

void PressPairing::spanEnded(QObject *context)
{
    releaseMissedPresses();
    FPending.clear();
    for (std::shared_ptr<Release> &held : std::exchange(FHeld, {})) {
        QMetaObject::invokeMethod(
            context, [this, held] { handOver(*held); }, Qt::QueuedConnection);
    }
}

// Through the window, Qt pairs the release with its record of the pressed widget and ends that
// record. Where a dialog made Qt forget it, the release goes to the pressed widget itself.
void PressPairing::handOver(Release &release)
{
    if (!release.press.window)
        return;
    FHandingOver = true;
    if (release.press.button == Qt::NoButton || !release.press.pressForgotten) {
        QCoreApplication::sendEvent(release.press.window, release.event.get());
    } else if (QWidget *widget = release.press.widget) {
        const auto *mouse = static_cast<const QMouseEvent *>(release.event.get());
        const QPointF local = widget->mapFromGlobal(mouse->globalPosition());
        QMouseEvent toWidget(QEvent::MouseButtonRelease, local, mouse->scenePosition(), mouse->globalPosition(),
                             mouse->button(), mouse->buttons(), mouse->modifiers());
        QCoreApplication::sendEvent(widget, &toWidget);
    }
    FHandingOver = false;
}

}  // namespace vimo
