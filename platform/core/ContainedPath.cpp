/*
 * Turns an outside file name into a relative "/" path: splits on both separators, drops empty and
 * "." parts, and refuses the whole name on a leading separator, a drive or a ".." part.
 */
#include "platform/core/ContainedPath.h"

#include <QRegularExpression>
#include <QStringList>

namespace vimo {

QString containedRelativePath(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')))
        return QString();
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList kept;
    for (const QString &part : name.split(separators)) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // Only the first kept part can be a drive: "./C:x" answers null, while "a/C:x" keeps
        // "C:x".
        const bool drive = kept.isEmpty() && part.size() >= 2 && part.at(1) == QLatin1Char(':');
        if (part == QLatin1String("..") || drive)
            return QString();
        kept << part;
    }
    return kept.isEmpty() ? QString() : kept.join(QLatin1Char('/'));
}

}  // namespace vimo
