#pragma once

#include <QString>

namespace vimo {

// Shows the contents page of a compiled help file (.chm). Linux has no help system of its own,
// so a viewer program is started with the file: the program named by $VIMO_HELP_VIEWER, else
// the first of "xchm" and "kchmviewer" found on PATH. Run as root, the viewer runs as the user
// who started the tool, on a help file that user can read (ShellExecute.h). Raises
// vimo::Exception with a text for the user when there is no help file, none the user can read,
// no viewer, or the viewer does not start.
void showHelpContents(const QString &helpFile);

}  // namespace vimo
