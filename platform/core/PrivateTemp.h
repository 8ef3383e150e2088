#pragma once

#include <QString>

namespace vimo {

// A temporary folder that belongs to the current user alone (mode 0700, owned by us, not a
// link), so that work folders created below it cannot be replaced by another user's link
// between our checks and our writes. The known Temp folder (TMPDIR, /tmp; below VIMO_ROOT when
// that is set) is only its parent. Its name holds the user id and the invoking session
// (InvokingSession.h), so two administrators running the tool through pkexec never share it.
// Created on first use; answers the path without a trailing delimiter. Raises vimo::Exception
// when the folder cannot be made safe.
QString privateTempFolder();

// The path privateTempFolder answers, without making or checking anything: for messages.
QString privateTempFolderPath();

// Removes the private temporary folder with all it holds, when it is still the folder that
// privateTempFolder made or checked in this process: a real folder of ours, not a link. Inside
// it no link is followed: a link is removed, never what it points to. When in doubt it removes
// nothing. Never raises; safe to call while the process is ending.
void removePrivateTempFolder() noexcept;

}  // namespace vimo
