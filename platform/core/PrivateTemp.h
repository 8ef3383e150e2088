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

}  // namespace vimo
