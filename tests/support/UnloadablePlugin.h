#pragma once

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QString>

namespace vimo {

// A plugin folder (for QT_PLUGIN_PATH, which Qt searches before its own) whose X platform plugin
// ("xcb") Qt finds but cannot load: a copy of the installed one that needs a library no machine
// has, as a plugin does whose library is missing. Qt reads the plugin's name from the file and
// fails when it loads it. False when there is no installed plugin to copy.
inline bool MakeUnloadableXcbPlugin(const QString &AFolder)
{
    const QString file = QStringLiteral("/libqxcb.so");
    QFile installed(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms") + file);
    if (!installed.open(QIODevice::ReadOnly) || !QDir().mkpath(AFolder + QStringLiteral("/platforms")))
        return false;
    QByteArray library = installed.readAll();
    // The name of a library it needs, changed in place to one of the same length that is nowhere.
    const QByteArray needed = "libQt6XcbQpa.so.6";
    const qsizetype at = library.indexOf(needed + '\0');
    if (at < 0)
        return false;
    library.replace(at, needed.size(), "libQt6VimoNone.so");
    QFile copy(AFolder + QStringLiteral("/platforms") + file);
    return copy.open(QIODevice::WriteOnly) && copy.write(library) == library.size();
}

}  // namespace vimo
