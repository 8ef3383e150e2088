#pragma once

#include <QStringList>

// The tool writes folders that the whole machine shares: the program data (settings, reports),
// the program files of the Dux programs and the all-users desktop entries. Without the right to
// write them it would start with default settings and fail on the first save. What counts is
// whether those folders can be written, not whether the user is root, so a private VIMO_ROOT
// reaches both outcomes.

// The machine folders this process may not write (nor make); empty when it may write them all.
QStringList UnwritableMachineFolders();

// True when every machine folder can be written. Otherwise says in a window that the tool needs
// administrator rights, naming the folders, why it has none when the vimoduxverktyg command says
// so (VIMO_ELEVATION: "refused", "unavailable") and how to start it with them, and answers
// false: the start ends there, before anything is written.
bool CheckMachineFolderRights();
