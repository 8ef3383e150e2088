// What the probes that play a program of the display's user share: they connect to the display,
// set what they hand out, say "ready" once the server has it all, and keep it until their
// standard input closes.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

namespace vimo::probe {

// The display of DISPLAY, or null after saying that there is none.
inline Display *openDisplay()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        std::fprintf(stderr, "no display\n");
    return display;
}

// Once ASelection is ADisplay's AOwner's: says "ready" and waits for the end of the input. False
// when someone else owns the selection.
inline bool holdSelection(Display *ADisplay, Atom ASelection, Window AOwner)
{
    // The server has it all before anyone is told.
    XSync(ADisplay, False);
    if (XGetSelectionOwner(ADisplay, ASelection) != AOwner) {
        std::fprintf(stderr, "selection not owned\n");
        return false;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return true;
}

}  // namespace vimo::probe
