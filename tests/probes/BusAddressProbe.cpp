// A program of the display's user that hands out bus addresses through the X server, as a
// desktop session does: it owns the selection by which dbus-launch finds the session bus of a
// user on this machine (and sets the address and process id on its window), and sets the
// accessibility bus's address on the root window. Whoever connects to the addresses it gives
// runs what they say. Prints "ready" once both are in place, and keeps them until its standard
// input closes.
//
//   BusAddressProbe <user> <machine id> <session bus address> <accessibility bus address>
#include "DisplayUserProbe.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void setText(Display *ADisplay, Window AWindow, const char *AName, const char *AText)
{
    XChangeProperty(ADisplay, AWindow, XInternAtom(ADisplay, AName, False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(AText), int(std::strlen(AText)));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <user> <machine id> <session address> <accessibility address>\n", argv[0]);
        return 2;
    }
    Display *display = vimo::probe::openDisplay();
    if (!display)
        return 1;
    const Window root = DefaultRootWindow(display);
    const Window owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    setText(display, owner, "_DBUS_SESSION_BUS_ADDRESS", argv[3]);
    const long pid = long(::getpid());
    XChangeProperty(display, owner, XInternAtom(display, "_DBUS_SESSION_BUS_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
    const std::string selection = std::string("_DBUS_SESSION_BUS_SELECTION_") + argv[1] + "_" + argv[2];
    const Atom selectionAtom = XInternAtom(display, selection.c_str(), False);
    XSetSelectionOwner(display, selectionAtom, owner, CurrentTime);
    setText(display, root, "AT_SPI_BUS", argv[4]);
    if (!vimo::probe::holdSelection(display, selectionAtom, owner))
        return 1;
    XDeleteProperty(display, root, XInternAtom(display, "AT_SPI_BUS", False));
    XCloseDisplay(display);
    return 0;
}
