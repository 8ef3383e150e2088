// A program of its own for the display's verdict: a test binary already owns its application
// object. Makes a QGuiApplication under the watch and says on which platform Qt made it.
// Arguments: the answer time in milliseconds, and how long to run on once the object is made.
#include "platform/app/DisplayReach.h"

#include <QGuiApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int answerMs = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runOnMs = argc > 2 ? std::atoi(argv[2]) : 0;
    int qtArgc = 1;
    vimo::DisplayReach display("probe: no display", 3, std::chrono::milliseconds(answerMs));
    QGuiApplication application(qtArgc, argv);
    display.reached();
    // Past the answer time: the watch is over and must not end the program.
    QThread::msleep(ulong(runOnMs));
    std::printf("made on %s\n", qPrintable(QGuiApplication::platformName()));
    return 0;
}
