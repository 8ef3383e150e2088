#pragma once

#include <QString>

namespace vimo {

// The path with exactly one trailing '/' (an empty path stays empty, as nothing names a folder).
QString includeTrailingDelimiter(const QString &path);
// The path without trailing '/' (the root "/" stays as it is).
QString excludeTrailingDelimiter(const QString &path);

// base joined with relative ('/'-separated), where each part of relative may take the spelling
// of an existing entry that differs from it only in letter case. Windows names are
// case-insensitive, so "Kestrova/DUX" and "Kestrova/Dux" are one folder there: this finds the
// one that is here. Of several spellings, the first under which the whole path exists wins (the
// exact one before the others, those in name order); else the one that exists furthest; parts
// without any existing spelling keep their own.
QString resolvePathCase(const QString &base, const QString &relative);

}  // namespace vimo
