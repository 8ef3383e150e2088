/*
 * Gives a test its own VIMO_ROOT inside a temporary folder for the object's lifetime, and reads
 * and writes the settings file under that root as raw bytes.
 */
#include "tests/support/DuxSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vimo {

DuxSettingsFile::DuxSettingsFile()
    : FPreviousRoot(qgetenv("VIMO_ROOT")), FHadRoot(qEnvironmentVariableIsSet("VIMO_ROOT"))
{
    qputenv("VIMO_ROOT", FRoot.path().toUtf8());
}

DuxSettingsFile::~DuxSettingsFile()
{
    // An empty previous value is put back as set rather than unset, because FHadRoot decides, not
    // the saved bytes.
    if (FHadRoot)
        qputenv("VIMO_ROOT", FPreviousRoot);
    else
        qunsetenv("VIMO_ROOT");
}

QString DuxSettingsFile::fileName() const
{
    return FRoot.path() + QStringLiteral("/ProgramData/Kestrova/Dux/Settings/DuxSettings.ini");
}

void DuxSettingsFile::write(const QByteArray &iniText) const
{
    QDir().mkpath(QFileInfo(fileName()).path());
    QFile file(fileName());
    if (file.open(QIODevice::WriteOnly))
        file.write(iniText);
}

QByteArray DuxSettingsFile::read() const
{
    QFile file(fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace vimo
