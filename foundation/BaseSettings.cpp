#include "foundation/BaseSettings.h"

#include "foundation/ShellUtils.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoVariantUtils.h"
#include "platform/core/Format.h"
#include "platform/folders/FileLock.h"
#include "platform/folders/Paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

// Debian's header keeps the template bodies behind this switch; the instances are inline.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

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

// Files written on Windows are in the ANSI code page; ours are UTF-8. Both read back.
std::string ToUtf8Text(const QByteArray &AData)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(AData);
    if (!utf8.hasError())
        return AData.toStdString();
    QStringDecoder ansi("windows-1252");
    const QString converted = ansi.isValid() ? QString(ansi.decode(AData)) : QString::fromLatin1(AData);
    return converted.toUtf8().toStdString();
}

std::string U8(const QString &AText) { return AText.toUtf8().toStdString(); }

QString FromU8(const char *AText) { return QString::fromUtf8(AText); }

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
    CSimpleIniA Ini{true, false, false};  // UTF-8, one value per key, no multi-line values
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
        const std::string text = ToUtf8Text(file.readAll());
        if (iniFile->Ini.LoadData(text) < 0)
            return false;
    } else if (!AWriting) {
        return false;
    }
    iniFile->Ini.SetSpaces(false);  // "key=value" as Windows writes it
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
    std::string text;
    if (FIniFile->Ini.Save(text, false) < 0)
        RaiseNotWritten();
    QSaveFile file(SettingsFileName());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        RaiseNotWritten();
}

QStringList TBaseSettings::GetSettingsFromSection(const QString &ASectionName)
{
    QStringList result;
    TOpenGuard guard(*this);
    if (!Open(false))
        return result;
    const std::string section = U8(ASectionName);
    CSimpleIniA::TNamesDepend keys;
    FIniFile->Ini.GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto &key : keys) {
        const char *value = FIniFile->Ini.GetValue(section.c_str(), key.pItem, "");
        result << FromU8(key.pItem) + QLatin1Char('=') + FromU8(value);
    }
    return result;
}

QString TBaseSettings::GetValue(const QString &ASection, const QString &AKey,
                                const QString &ADefault)
{
    TOpenGuard guard(*this);
    if (!Open(false))
        return ADefault;
    const char *value = FIniFile->Ini.GetValue(U8(ASection).c_str(), U8(AKey).c_str(), nullptr);
    return TrimControl(value ? FromU8(value) : ADefault);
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
    FIniFile->Ini.SetValue(U8(ASection).c_str(), U8(AKey).c_str(), U8(OneLine(AValue)).c_str());
    Save();
}

bool TBaseSettings::ValueExists(const QString &ASection, const QString &AKey)
{
    TOpenGuard guard(*this);
    if (!Open(false))
        return false;
    return FIniFile->Ini.GetValue(U8(ASection).c_str(), U8(AKey).c_str(), nullptr) != nullptr;
}

void TBaseSettings::WriteStringsToSection(const QString &ASection, const QStringList &AStrings)
{
    TOpenGuard guard(*this);
    if (!Open(true))
        RaiseNotWritten();
    const std::string section = U8(ASection);
    FIniFile->Ini.Delete(section.c_str(), nullptr);
    for (qsizetype i = 0; i < AStrings.size(); ++i)
        FIniFile->Ini.SetValue(section.c_str(), U8(QString::number(i)).c_str(),
                               U8(OneLine(AStrings.at(i))).c_str());
    Save();
}

bool TBaseSettings::IsRunningOnRDS()
{
    const QString value =
        GetValue(QString::fromUtf8(SProgramSettingsSection), QString::fromUtf8(SUseInRDS), QString());
    return TVimoVariantUtils::VarToIntDef(QVariant(value), 0) != 0;
}
