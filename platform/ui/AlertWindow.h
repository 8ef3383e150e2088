#pragma once

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QToolButton;

namespace vimo {

class AlertWindowManager;

// A small message window beside the work: a frameless tool window that stays on top, takes no
// focus and blocks nothing. It shows a picture, a bold caption with a close button and the
// text, and closes by itself after the manager's display time unless it is pinned.
class AlertWindow : public QWidget {
    Q_OBJECT
public:
    AlertWindow(AlertWindowManager &manager, const QString &caption, const QString &text,
                const QPixmap &picture);

    QString caption() const;
    QString text() const;
    // A pinned window stays until it is hidden; unpinning starts the display time afresh.
    bool isPinned() const { return FPinned; }
    void setPinned(bool pinned);
    bool hasCaptionButtons() const;
    void setCaptionButtonsVisible(bool visible);
    // Closes the window for good; the manager forgets it.
    void hideAlert();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restartClosingTimer();

    AlertWindowManager &FManager;
    QLabel *FPicture;
    QLabel *FCaption;
    QLabel *FText;
    QToolButton *FClose;
    QTimer FClosingTimer;
    bool FPinned = false;
};

// Shows alert windows and keeps track of those that are open.
class AlertWindowManager : public QObject {
    Q_OBJECT
public:
    // Where a new window appears on the primary screen's work area; Automatic is the bottom
    // right corner. A window that would cover an open one is moved along the edge past it.
    enum class WindowPosition { Automatic, TopLeft, TopRight, BottomLeft, BottomRight };
    // Paints a window's background into its rectangle; answers true when it painted all of it,
    // false to have the plain background drawn.
    using BackgroundPainter = std::function<bool(QPainter &painter, const QRect &rect)>;

    explicit AlertWindowManager(QObject *parent = nullptr);
    ~AlertWindowManager() override;

    AlertWindow *show(const QString &caption, const QString &text, const QPixmap &picture);
    // The open windows, oldest first.
    QList<AlertWindow *> windows() const;

    WindowPosition windowPosition() const { return FPosition; }
    void setWindowPosition(WindowPosition position) { FPosition = position; }
    // How long an unpinned window stays, in milliseconds; 0 keeps it until it is closed.
    int displayTime() const { return FDisplayTime; }
    void setDisplayTime(int milliseconds) { FDisplayTime = milliseconds; }
    // 255 is opaque.
    int alphaBlend() const { return FAlphaBlend; }
    void setAlphaBlend(int value) { FAlphaBlend = value; }
    QFont captionFont() const { return FCaptionFont; }
    void setCaptionFont(const QFont &font) { FCaptionFont = font; }
    QFont textFont() const { return FTextFont; }
    void setTextFont(const QFont &font) { FTextFont = font; }
    int minHeight() const { return FMinHeight; }
    void setMinHeight(int height) { FMinHeight = height; }
    void setBackgroundPainter(BackgroundPainter painter)
    {
        FBackgroundPainter = std::move(painter);
    }
    const BackgroundPainter &backgroundPainter() const { return FBackgroundPainter; }

private:
    friend class AlertWindow;
    void forget(AlertWindow *window);
    QPoint placeFor(const AlertWindow &window) const;

    QList<QPointer<AlertWindow>> FWindows;
    WindowPosition FPosition = WindowPosition::Automatic;
    int FDisplayTime = 3000;
    int FAlphaBlend = 255;
    int FMinHeight = 50;
    QFont FCaptionFont;
    QFont FTextFont;
    BackgroundPainter FBackgroundPainter;
};

}  // namespace vimo
