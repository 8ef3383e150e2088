#include "platform/folders/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace vimo {

QString includeTrailingDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString excludeTrailingDelimiter(const QString &path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

namespace {

struct Resolved {
    QString path;
    bool exists = false;
};

// Entries of folder spelt like part but for letter case: the exact spelling first, then the
// others in name order.
QStringList caseVariants(const QString &folder, const QString &part)
{
    QStringList variants;
    if (QFileInfo::exists(folder + QLatin1Char('/') + part))
        variants << part;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry != part && entry.compare(part, Qt::CaseInsensitive) == 0)
            variants << entry;
    }
    return variants;
}

// The first spelling under which the whole rest exists; else the first that exists as far as
// it goes; else the parts as given.
Resolved resolveFrom(const QString &folder, QStringList parts)
{
    if (parts.isEmpty())
        return {folder, true};
    const QString part = parts.takeFirst();
    Resolved best{folder + QLatin1Char('/') + part + (parts.isEmpty() ? QString() : QLatin1Char('/') + parts.join(QLatin1Char('/'))),
                  false};
    bool haveBest = false;
    for (const QString &variant : caseVariants(folder, part)) {
        const QString next = folder + QLatin1Char('/') + variant;
        if (!parts.isEmpty() && !QFileInfo(next).isDir())
            continue;
        const Resolved resolved = resolveFrom(next, parts);
        if (resolved.exists)
            return resolved;
        if (!haveBest) {
            best = resolved;
            haveBest = true;
        }
    }
    return best;
}

}  // namespace

QString resolvePathCase(const QString &base, const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = resolveFrom(excludeTrailingDelimiter(base), parts).path;
    if (relative.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

}  // namespace vimo
