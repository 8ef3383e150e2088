#pragma once

#include <QtGlobal>

#include <chrono>

namespace vimo {

// Whether a Qt program reaches a display to show its windows on, as Qt itself finds out while
// the application object is made. Where it finds none, Qt ends the program with an abort and
// advice to reinstall it, after warnings that name its plugins; a program says instead in its own
// words that there is nowhere to show a window (a start over ssh, on a console) and ends with a
// status of its own. Which platform Qt picks, and how it reaches it, stays Qt's affair: a copy of
// those rules here would be wrong by the next Qt release.
//
// Made just before the application object, reached() just after it:
//   DisplayReach display(line, status);
//   QApplication app(argc, argv);
//   display.reached();
// While it watches, Qt's words about the platforms it tries are held back. Qt's fatal message
// after a platform that could not reach its display, or a display that takes the connection and
// then answers nothing within the time given, writes ALine (when there is one) on standard error
// and ends the process with AStatus at once: a failed start writes that line and nothing else.
// Where Qt could load no platform at all (none of the name asked for, a library that does not
// load), the display is not the matter: Qt's held words and its fatal message are written
// instead of the line, and the process ends with AStatus all the same. Once the application
// object is made, the held words are passed on.
class DisplayReach {
public:
    // How long the start may hear nothing from its display, counted from its last answer: a slow
    // display answers each of Qt's round trips late and is waited for however long they take
    // together. Long enough for one answer on a loaded machine or a slow network; short enough
    // that a start in a session whose display hangs ends with a word instead of waiting for ever.
    static constexpr std::chrono::seconds CAnswerTime{20};

    // AOnNoDisplay, when given, runs where the start ends for want of a display, just before the
    // line: the last word a program can give some other way. It runs on whichever thread found
    // out, while Qt's application object is half made.
    DisplayReach(const char *ALine, int AStatus, std::chrono::milliseconds AAnswerTime = CAnswerTime,
                 void (*AOnNoDisplay)() = nullptr);
    ~DisplayReach();
    DisplayReach(const DisplayReach &) = delete;
    DisplayReach &operator=(const DisplayReach &) = delete;

    // The application object is made: the watch ends and Qt's held messages go on.
    void reached();

private:
    QtMessageHandler FPrevious = nullptr;
    bool FWatching = true;
};

}  // namespace vimo
