// A Qt program that starts as the tool and the restart program start when run as root: it keeps
// off the desktop's choices before the application object, shows a window and sets on it every
// cursor shape Qt has, one after another, as the widgets of the tool may ask for them (a text
// field, a splitter, a drag). Each shape is looked up as it is set. Prints "shown" once all
// are, and ends.
#include "platform/app/ElevatedStart.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    vimo::keepRootOffDesktopsChoices();
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(64, 64);
    window.show();
    for (int shape = 0; shape <= Qt::LastCursor; ++shape)
        window.setCursor(QCursor(Qt::CursorShape(shape)));
    std::printf("shown\n");
    return 0;
}
