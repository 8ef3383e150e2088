#pragma once

#include <QString>

namespace vimo {

// The path with exactly one trailing '/' (an empty path stays empty, as nothing names a folder).
QString includeTrailingDelimiter(const QString &path);
// The path without trailing '/' (the root "/" stays as it is).
QString excludeTrailingDelimiter(const QString &path);

}  // namespace vimo
