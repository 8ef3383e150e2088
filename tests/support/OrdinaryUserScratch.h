#pragma once

#include <QString>

namespace vimo {

// The folder under which a test makes scratch folders that an ordinary user must reach: the
// tests that run a check or a program with the ids of "nobody". That is the temporary folder when
// every folder on its path lets others through; a private temporary folder (TMPDIR a 0700
// folder) shuts them out, and /tmp, open to every user by its nature, stands in then. Empty when
// neither is open, and the test then has no place to run.
QString ordinaryUserScratchRoot();

}  // namespace vimo
