#include "foundation/BaseSettings.h"

#include "foundation/ShellUtils.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoVariantUtils.h"
#include "platform/core/Format.h"
#include "platform/folders/FileLock.h"
#include "platform/folders/Paths.h"

#include "platform/ini/IniText.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const char *const SProgramDirectory = "Kestrova/%s/";
const char *const SSettingsSubDir = "Settings/";
const char *const SSettingsFileName = "%s%sSettings.ini";
const char *const SProgramSettingsSection = "ProgramSettings";
const char *const SUseInRDS = "UseInRDS";
const char *const SCannotOpenInstr = "Kunde inte öppna ini-fil";
const char *const SNothingWritten = "Ingenting har skrivits";
const char *const SLineBreakMark = " // ";

QString MakeFolder(const QString &APath)
{
    // A folder that cannot be made shows later: reads find no file, writes fail on the lock.
    if (!APath.isEmpty())
        QDir().mkpath(APath);
    return APath;
}

// Delphi's Trim: every character up to the blank counts as white space.
QString TrimControl(const QString &AText)
{
    qsizetype first = 0;
    qsizetype last = AText.size();
    while (first < last && AText.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && AText.at(last - 1).unicode() <= 0x20)
        --last;
    return AText.mid(first, last - first);
}

// A value is one line of the file: a line break inside it would start a new line that reads
// as another key or as garbage. CR LF, CR and LF alike become the list separator " // ".
QString OneLine(QString AValue)
{
    AValue.replace(QLatin1String("\r\n"), QLatin1String(SLineBreakMark));
    AValue.replace(QLatin1Char('\r'), QLatin1String(SLineBreakMark));
    AValue.replace(QLatin1Char('\n'), QLatin1String(SLineBreakMark));
    return AValue;
}

// Files written on Windows are in the ANSI code page; ours are UTF-8. Both read back. The
// whole file must be valid UTF-8, an unfinished sequence at its very end included: a
// Windows-1252 file ending in "å" is no UTF-8 file.
QString DecodeSettingsText(const QByteArray &AData)
{
    if (QByteArrayView(AData).isValidUtf8())
        return QString::fromUtf8(AData);
    QStringDecoder ansi("windows-1252");
    return ansi.isValid() ? QString(ansi.decode(AData)) : QString::fromLatin1(AData);
}

// Made for the owner alone: the file can hold SQL Server passwords.
constexpr QFileDevice::Permissions SNewFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

// ---------------------------------------------------------------------------------------------

QString TSettingsFileName::GetProgramDataPath() { return TShellUtilObj::GetProgramDataPath(); }

QString TSettingsFileName::GetProgramDirectory(const QString &AProgramName)
{
    return vimo::Format(QString::fromUtf8(SProgramDirectory), AProgramName);
}

QString TSettingsFileName::GetSettingsDirectory(const QString &AProgramName)
{
    return GetSettingsDirectory(GetProgramDataPath(), AProgramName);
}

QString TSettingsFileName::GetSettingsDirectory(const QString &ASettingsPath,
                                                const QString &AProgramName)
{
    // Without a root the folder would land in the current directory: better none at all.
    if (ASettingsPath.isEmpty())
        return QString();
    return MakeFolder(ASettingsPath + GetProgramDirectory(AProgramName) +
                      QLatin1String(SSettingsSubDir));
}

QString TSettingsFileName::GetSettingsFileName(const QString &AProgramName,
                                               const QString &AFileName)
{
    const QString folder = GetSettingsDirectory(AProgramName);
    return folder.isEmpty() ? QString() : folder + AFileName;
}

QString TSettingsFileName::GetSettingsFileName(const QString &ASettingsPath,
                                               const QString &AProgramName,
                                               const QString &AFileName)
{
    const QString folder = GetSettingsDirectory(ASettingsPath, AProgramName);
    return folder.isEmpty() ? QString() : folder + AFileName;
}

// ---------------------------------------------------------------------------------------------

struct TBaseSettings::TIniFile {
    vimo::IniText Ini;
    std::unique_ptr<vimo::FileLock> Lock;  // held only while writing
};

// Closes the store on every way out of an operation.
class TBaseSettings::TOpenGuard {
public:
    explicit TOpenGuard(TBaseSettings &ASettings) : FSettings(ASettings) {}
    ~TOpenGuard() { FSettings.Close(); }

private:
    TBaseSettings &FSettings;
};

TBaseSettings::TBaseSettings(const QString &AProgramName) : TBaseSettings(AProgramName, QString())
{
}

TBaseSettings::TBaseSettings(const QString &AProgramName, const QString &AIniFilePath)
    : FIniFilePath(AIniFilePath), FProgramName(AProgramName)
{
    FSettingsFileName =
        vimo::Format(QString::fromUtf8(SSettingsFileName), FProgramName, FFileNamePrefix);
}

TBaseSettings::~TBaseSettings() = default;

QString TBaseSettings::SettingsFolder()
{
    if (!FIniFilePath.isEmpty())
        return MakeFolder(vimo::includeTrailingDelimiter(FIniFilePath));
    return TSettingsFileName::GetSettingsDirectory(FProgramName);
}

QString TBaseSettings::SettingsFileName()
{
    const QString folder = SettingsFolder();
    return folder.isEmpty() ? QString() : folder + FSettingsFileName;
}

bool TBaseSettings::Open(bool AWriting)
{
    Close();
    const QString fileName = SettingsFileName();
    if (fileName.isEmpty())
        return false;
    auto iniFile = std::make_unique<TIniFile>();
    if (AWriting) {
        iniFile->Lock = std::make_unique<vimo::FileLock>(fileName + QStringLiteral(".lock"));
        if (!iniFile->Lock->lockExclusive())
            return false;
    }
    QFile file(fileName);
    if (file.exists()) {
        // A file that is there but cannot be read must not be replaced by an empty one.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        if (!iniFile->Ini.load(DecodeSettingsText(file.readAll())))
            return false;
    } else if (!AWriting) {
        return false;
    }
    FIniFile = std::move(iniFile);
    return true;
}

void TBaseSettings::Close() { FIniFile.reset(); }

void TBaseSettings::RaiseNotWritten()
{
    RaiseInfoInstr(QString::fromUtf8(SCannotOpenInstr), QString::fromUtf8(SNothingWritten));
}

void TBaseSettings::Save()
{
    const QByteArray text = FIniFile->Ini.text().toUtf8();
    const QString fileName = SettingsFileName();
    const bool isNew = !QFile::exists(fileName);
    QSaveFile file(fileName);
    // A new file is narrowed before anything is written into it; an existing one keeps the
    // permissions its owner gave it.
    if (!file.open(QIODevice::WriteOnly) || (isNew && !file.setPermissions(SNewFilePermissions)) ||
        file.write(text) != text.size() || !file.commit())
        RaiseNotWritten();
}

QStringList TBaseSettings::GetSettingsFromSection(const QString &ASectionName)
{
    QStringList result;
    TOpenGuard guard(*this);
    if (!Open(false))
        return result;
    for (const QString &key : FIniFile->Ini.keys(ASectionName))
        result << key + QLatin1Char('=') + FIniFile->Ini.value(ASectionName, key).value_or(QString());
    return result;
}

QString TBaseSettings::GetValue(const QString &ASection, const QString &AKey,
                                const QString &ADefault)
{
    TOpenGuard guard(*this);
    if (!Open(false))
        return ADefault;
    return TrimControl(FIniFile->Ini.value(ASection, AKey).value_or(ADefault));
}

QString TBaseSettings::ProgramPath()
{
    const QString programData = TSettingsFileName::GetProgramDataPath();
    if (programData.isEmpty())
        return QString();
    return MakeFolder(programData + TSettingsFileName::GetProgramDirectory(FProgramName));
}

QString TBaseSettings::SettingsPath() { return SettingsFolder(); }

void TBaseSettings::SetValue(const QString &ASection, const QString &AKey, const QString &AValue)
{
    TOpenGuard guard(*this);
    if (!Open(true))
        RaiseNotWritten();
    FIniFile->Ini.setValue(ASection, AKey, OneLine(AValue));
    Save();
}

bool TBaseSettings::ValueExists(const QString &ASection, const QString &AKey)
{
    TOpenGuard guard(*this);
    if (!Open(false))
        return false;
    return FIniFile->Ini.value(ASection, AKey).has_value();
}

void TBaseSettings::WriteStringsToSection(const QString &ASection, const QStringList &AStrings)
{
    TOpenGuard guard(*this);
    if (!Open(true))
        RaiseNotWritten();
    FIniFile->Ini.removeSection(ASection);
    for (qsizetype i = 0; i < AStrings.size(); ++i)
        FIniFile->Ini.setValue(ASection, QString::number(i), OneLine(AStrings.at(i)));
    Save();
}

bool TBaseSettings::IsRunningOnRDS()
{
    const QString value =
        GetValue(QString::fromUtf8(SProgramSettingsSection), QString::fromUtf8(SUseInRDS), QString());
    return TVimoVariantUtils::VarToIntDef(QVariant(value), 0) != 0;
}
