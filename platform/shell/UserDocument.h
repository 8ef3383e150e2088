#pragma once

#include "platform/shell/OpenAsUser.h"

#include <QString>

namespace vimo {

// A file or folder that a program of the user's is to open, run as root: the user's program
// must be able to read it, and root's folders must stay closed to others on the way.
struct UserDocument {
    QString path;    // what to hand to the user's program; empty when there is nothing
    QString whyNot;  // for the user, when there is nothing: why the document cannot be shown
};

// The path itself when the user can read it (the user's own check, as the user). Otherwise,
// for a file, a copy that the user makes and owns, readable to nobody else, in a folder of its
// own below the user's runtime folder (/run/user/<uid>, where it is the user's) or else /tmp:
// named after this run of the tool, so that each later copy removes, as the user, the folders
// of runs that have ended. A folder or other file that the user cannot read gets no copy, nor
// does a file reached through a link (which may be the user's, pointing at a file of root's),
// and whyNot says so.
UserDocument documentForUser(const QString &path, const InvokingUser &user);

}  // namespace vimo
