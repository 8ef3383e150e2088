#pragma once

#include <QString>

namespace vimo {

// A file name from outside (a cabinet, a server's list) as a relative path with "/" separators
// that stays below whatever folder it is joined to: "\" and "/" both separate, "." and empty
// parts are dropped. Answers a null QString when the name is empty, absolute, starts with a
// drive ("C:") or has a ".." part.
QString containedRelativePath(const QString &name);

}  // namespace vimo
