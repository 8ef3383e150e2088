#pragma once

#include <QString>

namespace vimo {

// Shows the contents page of a compiled help file (.chm). Linux has no help system of its own,
// so a viewer program is started with the file: the program named by $VIMO_HELP_VIEWER, else
// the first of "xchm" and "kchmviewer" found on PATH. Raises vimo::Exception with a text for
// the user when there is no help file, no viewer, or the viewer does not start.
void showHelpContents(const QString &helpFile);

}  // namespace vimo
