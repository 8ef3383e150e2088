/*
 * Shows alert windows and keeps them in a manager's list. show sizes a new window, places it in
 * the chosen corner of the primary screen's work area, pushes it along the edge past open windows,
 * records it and shows it. Each window runs a single-shot timer for the manager's display time
 * from when it is shown or unpinned. The timeout or its close button calls hideAlert, which
 * removes it from the list and closes it, which deletes it. The list holds guarded pointers, so
 * deleted windows drop out of windows(), and the manager deletes those still open when it is
 * destroyed.
 */
#include "platform/ui/AlertWindow.h"

#include "platform/ui/TaskDialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace vimo {

// ---- AlertWindow ----------------------------------------------------------------------------

AlertWindow::AlertWindow(AlertWindowManager &manager, const QString &caption,
                         const QString &text, const QPixmap &picture)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      FManager(manager),
      FPicture(new QLabel(this)),
      FCaption(new QLabel(caption, this)),
      FText(new QLabel(displayText(text), this)),
      FClose(new QToolButton(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    // alphaBlend runs from 0 to 255; 191, for instance, gives an opacity of about 0.75.
    setWindowOpacity(manager.alphaBlend() / 255.0);
    setMinimumHeight(manager.minHeight());

    FPicture->setPixmap(picture);
    FPicture->setAlignment(Qt::AlignTop);
    FCaption->setFont(manager.captionFont());
    FCaption->setObjectName(QStringLiteral("caption"));
    FText->setFont(manager.textFont());
    FText->setObjectName(QStringLiteral("text"));
    FText->setTextFormat(Qt::PlainText);
    FClose->setAutoRaise(true);
    FClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    FClose->setIconSize(QSize(10, 10));
    FClose->setFocusPolicy(Qt::NoFocus);
    connect(FClose, &QToolButton::clicked, this, &AlertWindow::hideAlert);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 6, 8);
    layout->setHorizontalSpacing(8);
    layout->addWidget(FPicture, 0, 0, 2, 1);
    layout->addWidget(FCaption, 0, 1);
    layout->addWidget(FClose, 0, 2, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(FText, 1, 1, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    // The window takes its content's size, which adjustSize in show settles before placeFor reads
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FClosingTimer.setSingleShot(true);
    connect(&FClosingTimer, &QTimer::timeout, this, &AlertWindow::hideAlert);
}

QString AlertWindow::caption() const { return FCaption->text(); }

QString AlertWindow::text() const { return FText->text(); }

void AlertWindow::setPinned(bool pinned)
{
    FPinned = pinned;
    // Pinning stops the timer; unpinning starts the full display time again.
    restartClosingTimer();
}

bool AlertWindow::hasCaptionButtons() const { return !FClose->isHidden(); }

void AlertWindow::setCaptionButtonsVisible(bool visible) { FClose->setVisible(visible); }

void AlertWindow::hideAlert()
{
    // Stopping first keeps a pending timeout from calling this again; forgetting before close
    // drops the window from placement at once, and WA_DeleteOnClose then deletes it.
    FClosingTimer.stop();
    FManager.forget(this);
    close();
}

void AlertWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const auto &background = FManager.backgroundPainter();
    // With no painter, or one that answers false, the palette's window colour fills the
    // background.
    if (!background || !background(painter, rect()))
        painter.fillRect(rect(), palette().window());
    QWidget::paintEvent(event);
}

void AlertWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer starts here rather than in the constructor, because restartClosingTimer only
    // starts it for a visible window.
    restartClosingTimer();
}

void AlertWindow::restartClosingTimer()
{
    FClosingTimer.stop();
    // A display time of 0 or less keeps the window until it is closed.
    if (!FPinned && FManager.displayTime() > 0 && isVisible())
        FClosingTimer.start(FManager.displayTime());
}

// ---- AlertWindowManager ---------------------------------------------------------------------

AlertWindowManager::AlertWindowManager(QObject *parent) : QObject(parent) {}

AlertWindowManager::~AlertWindowManager()
{
    // Entries for windows already deleted are null, and deleting null does nothing.
    for (const QPointer<AlertWindow> &window : FWindows)
        delete window.data();
}

AlertWindow *AlertWindowManager::show(const QString &caption, const QString &text,
                                      const QPixmap &picture)
{
    auto *window = new AlertWindow(*this, caption, text, picture);
    window->adjustSize();
    window->move(placeFor(*window));
    // The window is listed only after it is placed, so placeFor weighs only the windows already
    // open.
    FWindows << window;
    window->show();
    return window;
}

QList<AlertWindow *> AlertWindowManager::windows() const
{
    QList<AlertWindow *> open;
    for (const QPointer<AlertWindow> &window : FWindows) {
        if (window)
            open << window.data();
    }
    return open;
}

void AlertWindowManager::forget(AlertWindow *window)
{
    // A window forgotten twice finds no entry, and nothing changes.
    const qsizetype index = FWindows.indexOf(window);
    if (index >= 0)
        FWindows.removeAt(index);
}

QPoint AlertWindowManager::placeFor(const AlertWindow &window) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an 800 by 600 area is used.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const WindowPosition corner =
        FPosition == WindowPosition::Automatic ? WindowPosition::BottomRight : FPosition;
    const bool top = corner == WindowPosition::TopLeft || corner == WindowPosition::TopRight;
    const bool left = corner == WindowPosition::TopLeft || corner == WindowPosition::BottomLeft;
    const QSize size = window.size();
    // For BottomRight in a 1920 by 1040 area, a 300 by 80 window starts at (1620, 960).
    QRect place(QPoint(left ? area.left() : area.left() + area.width() - size.width(),
                       top ? area.top() : area.top() + area.height() - size.height()),
                size);
    // Open windows in the way push the new one further along the edge, so none is covered.
    for (bool moved = true; moved;) {
        moved = false;
        for (const AlertWindow *other : windows()) {
            const QRect taken = other->geometry();
            if (other == &window || !taken.intersects(place))
                continue;
            // Bottom corners move the place up, above the window in the way; top corners move it
            // down, below it. With an open window at top 960, the new one moves to 880. Passes
            // repeat until one finds no overlap.
            place.moveTop(top ? taken.top() + taken.height() : taken.top() - size.height());
            moved = true;
        }
    }
    return place.topLeft();
}

}  // namespace vimo
