#pragma once

#include <QRegion>
#include <QWidget>

class QLabel;

// The splash window shown from before the container is built until the main window's first
// showing has ended. At most one exists; the class operations create and destroy it. It lies
// above every other window (the window manager does not handle it), so it steps aside while a
// dialog of the tool is shown and comes back when the last one has gone.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    // Creates the window (without owner) when none exists, shows it and paints it at once.
    static void ShowSplash();
    // Hides and destroys the window when it is shown; otherwise does nothing.
    static void HideSplash();
    // The current splash window, or nullptr.
    static TSplashForm *Current();

    QLabel *SplashImage = nullptr;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    TSplashForm();
    void FormCreate();
    void FollowDialogs();
};

// The window's outline: the 331 x 180 picture plus a two-pixel shadow strip along the right and
// bottom edges, set 4 pixels in from the corners.
QRegion CreateSplashRegion();
