/*
 * Answers questions about the running system from one snapshot, built lazily by a function-local
 * static, so the kernel version and CPU architecture are read once per process and every
 * TVimoWinInfo query sees the same values. The terminal-server decision is cached separately in an
 * atomic flag. TTSUtils reads the administrator override from the registry, and only when the
 * program is left to decide does it fall back to the suite-mask rule on the snapshot. The
 * raw-number maps and the .NET folder lookup stand apart from the snapshot.
 */
#include "foundation/VimoOsInfo.h"

#include "platform/core/Format.h"
#include "platform/folders/Paths.h"

#include <QSysInfo>

#include <atomic>

namespace {

const char *const STerminalServerKey = "\\SOFTWARE\\Kestrova\\TerminalServer";
const char *const SForced = "Forced";
const char *const SDotNetKey = "\\SOFTWARE\\Microsoft\\.NETFramework";
const char *const SInstallRoot = "InstallRoot";
const char *const SUnableToLoad = "Unable to Load %s";
const char *const SMscoree = "mscoree.dll";
const char *const SDotNetVersionDir = "v%d.0";
const char *const SDotNetNotInstalled = ".NET %d is not installed on this machine";

constexpr quint16 VER_SUITE_TERMINAL = 0x0010;
constexpr quint16 VER_SUITE_SINGLEUSERTS = 0x0100;

struct TSnapshot {
    TVimoWinInfoVer Version;
    TVimoWinInfoProcArchType Arch = TVimoWinInfoProcArchType::wipaUnknown;
    bool Win32Bit = true;
    bool Win64Bit = false;
};

// The kernel version stands in for the Windows one ("6.1.0-18-amd64" gives 6, 1, 0).
TVimoWinInfoVer TakeVersion()
{
    TVimoWinInfoVer version;
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    // A missing part gives 0, and only the text before a dash counts, so a kernel version of 6.8
    // gives build 0.
    auto number = [&](int i) {
        return i < parts.size() ? parts.at(i).section(QLatin1Char('-'), 0, 0).toUInt() : 0u;
    };
    version.cMajor = number(0);
    version.cMinor = number(1);
    version.cBuild = number(2);
    return version;
}

TSnapshot TakeSnapshot()
{
    TSnapshot snapshot;
    snapshot.Version = TakeVersion();
    const QString arch = QSysInfo::currentCpuArchitecture();
    // Any other architecture name leaves the architecture unknown.
    if (arch == QLatin1String("x86_64"))
        snapshot.Arch = TVimoWinInfoProcArchType::wipaAmd64;
    else if (arch == QLatin1String("i386"))
        snapshot.Arch = TVimoWinInfoProcArchType::wipaIntel;
    else if (arch == QLatin1String("ia64"))
        snapshot.Arch = TVimoWinInfoProcArchType::wipaItanium64;
    // Bitness is judged by the name alone: arm64 gives Win64Bit true while the architecture stays
    // wipaUnknown.
    const bool is64 = arch.contains(QLatin1String("64"));
    snapshot.Win64Bit = is64;
    snapshot.Win32Bit = !is64;
    return snapshot;
}

const TSnapshot &Snapshot()
{
    // The language initialises a function-local static once, even across threads; later calls
    // return the same object.
    static const TSnapshot snapshot = TakeSnapshot();
    return snapshot;
}

// TakeSnapshot never fills the suite mask, so every IsSuite* query and
// TVimoWinInfo::IsTerminalServer return false here.
bool SuiteBit(quint16 ABit) { return (Snapshot().Version.wSuiteMask & ABit) != 0; }

// Holds 1 or 0 once decided. ReloadTerminalServerSettings overwrites it, so a later registry
// change shows only after another reload.
std::atomic<int> GTerminalServer{-1};  // -1: not decided yet

}  // namespace

// --- TVimoWinInfo -------------------------------------------------------------------------------

void TVimoWinInfo::GetWindowsVersion(TVimoWinInfoVer &AVersionInfo)
{
    AVersionInfo = Snapshot().Version;
}

double TVimoWinInfo::GetVersion()
{
    // The minor number counts as tenths: version 6.1 gives 6 + 1 / 10.0 = 6.1.
    return Snapshot().Version.cMajor + Snapshot().Version.cMinor / 10.0;
}

double TVimoWinInfo::GetVersionServicePack()
{
    // The snapshot leaves both service-pack numbers at 0, so this gives 0.0.
    return Snapshot().Version.cServicePackMajor + Snapshot().Version.cServicePackMinor / 10.0;
}

bool TVimoWinInfo::CheckPlatformType(TVimoWinInfoPlatformType AType)
{
    return Snapshot().Version.ePlatformType == AType;
}

bool TVimoWinInfo::CheckProductType(TVimoWinInfoProductType AType)
{
    return Snapshot().Version.eProductType == AType;
}

bool TVimoWinInfo::CheckProcArchType(TVimoWinInfoProcArchType AType)
{
    return Snapshot().Arch == AType;
}

TVimoWinInfoProcArchType TVimoWinInfo::GetProcArchType() { return Snapshot().Arch; }
bool TVimoWinInfo::IsWin32Bit() { return Snapshot().Win32Bit; }
bool TVimoWinInfo::IsWin64Bit() { return Snapshot().Win64Bit; }

bool TVimoWinInfo::IsTerminalServer()
{
    return IsTerminalServerSuite(Snapshot().Version.wSuiteMask);
}

bool TVimoWinInfo::IsTerminalServerSuite(quint16 ASuiteMask)
{
    // For example, mask 0x0010 gives true, while 0x0110 gives false because the single-user bit
    // vetoes it.
    return (ASuiteMask & VER_SUITE_TERMINAL) != 0 && (ASuiteMask & VER_SUITE_SINGLEUSERTS) == 0;
}

bool TVimoWinInfo::IsSuiteSmallbusiness() { return SuiteBit(0x0001); }
bool TVimoWinInfo::IsSuiteEnterprise() { return SuiteBit(0x0002); }
bool TVimoWinInfo::IsSuiteBackoffice() { return SuiteBit(0x0004); }
bool TVimoWinInfo::IsSuiteCommunications() { return SuiteBit(0x0008); }
bool TVimoWinInfo::IsSuiteTerminalServer() { return SuiteBit(0x0010); }
bool TVimoWinInfo::IsSuiteSmallbusinessRestricted() { return SuiteBit(0x0020); }
bool TVimoWinInfo::IsSuiteEmbeddedNT() { return SuiteBit(0x0040); }
bool TVimoWinInfo::IsSuiteDatacenter() { return SuiteBit(0x0080); }
bool TVimoWinInfo::IsSuiteSingleuserTerminalServer() { return SuiteBit(0x0100); }
bool TVimoWinInfo::IsSuitePersonal() { return SuiteBit(0x0200); }
bool TVimoWinInfo::IsSuiteBlade() { return SuiteBit(0x0400); }
bool TVimoWinInfo::IsSuiteEmbeddedRestricted() { return SuiteBit(0x0800); }
bool TVimoWinInfo::IsSuiteSecurityAppliance() { return SuiteBit(0x1000); }

TVimoWinInfoPlatformType TVimoWinInfo::PlatformTypeOf(quint32 APlatformId)
{
    // Raw values 0 to 3 map by position onto wiplWin32s to wiplWinCE; anything above is unknown.
    return APlatformId <= 3 ? static_cast<TVimoWinInfoPlatformType>(APlatformId)
                            : TVimoWinInfoPlatformType::wiplUnknown;
}

TVimoWinInfoProductType TVimoWinInfo::ProductTypeOf(quint32 AProductType)
{
    // Raw values 1, 2 and 3 map to workstation, domain controller and server by subtracting one; 0
    // and anything above 3 are unknown.
    return (AProductType >= 1 && AProductType <= 3)
               ? static_cast<TVimoWinInfoProductType>(AProductType - 1)
               : TVimoWinInfoProductType::wiprUnkown;
}

TVimoWinInfoProcArchType TVimoWinInfo::ProcArchTypeOf(quint32 AArchitecture)
{
    switch (AArchitecture) {
    case 0: return TVimoWinInfoProcArchType::wipaIntel;
    case 6: return TVimoWinInfoProcArchType::wipaItanium64;
    case 9: return TVimoWinInfoProcArchType::wipaAmd64;
    default: return TVimoWinInfoProcArchType::wipaUnknown;
    }
}

QString TVimoWinInfo::GetWindowsDotNetSystemDirectory()
{
    // Always raises, with the format text filled in with the library name.
    throw vimo::Exception(vimo::Format(QString::fromUtf8(SUnableToLoad), QString::fromUtf8(SMscoree)));
}

QString TVimoWinInfo::GetWindowsDotNetSystemDirectory(int AMajor)
{
    const QString notInstalled = vimo::Format(QString::fromUtf8(SDotNetNotInstalled), AMajor);
    vimo::Registry registry(vimo::RegistryHive::LocalMachine);
    if (!registry.openKeyReadOnly(QString::fromUtf8(SDotNetKey)))
        throw EWinDotNetVersionNotFound(notInstalled);
    const QString installRoot = registry.readString(QString::fromUtf8(SInstallRoot));
    const QString wanted = vimo::Format(QString::fromUtf8(SDotNetVersionDir), AMajor);
    // The first sub-key name that contains the wanted text wins. For AMajor 4 the wanted text is
    // v4.0, so a key v4.0.30319 gives InstallRoot, a delimiter, v4.0.30319 and a delimiter.
    for (const QString &name : registry.keyNames()) {
        if (name.contains(wanted))
            return vimo::includeTrailingDelimiter(installRoot) + vimo::includeTrailingDelimiter(name);
    }
    throw EWinDotNetVersionNotFound(notInstalled);
}

// --- TTSUtils -----------------------------------------------------------------------------------

bool TTSUtils::DecideTerminalServer(TRegistryReadUse AReadUse, quint16 ASuiteMask)
{
    switch (AReadUse) {
    case TRegistryReadUse::AlltidTS: return true;
    case TRegistryReadUse::AldrigTS: return false;
    case TRegistryReadUse::ProgramDecides: break;
    }
    // ProgramDecides, and any value outside the three enumerators, fall through to the suite-mask
    // rule.
    return TVimoWinInfo::IsTerminalServerSuite(ASuiteMask);
}

void TTSUtils::ReloadTerminalServerSettings()
{
    // Rereads the override on every call and stores the result for IsTerminalServer.
    GTerminalServer = DecideTerminalServer(RegistryPreventTS(), Snapshot().Version.wSuiteMask) ? 1 : 0;
}

bool TTSUtils::IsTerminalServer()
{
    // Decides on the first call; later calls use the stored answer.
    if (GTerminalServer < 0)
        ReloadTerminalServerSettings();
    return GTerminalServer == 1;
}

vimo::RegistryHive TTSUtils::GetHKLocalMachineID()
{
    // A terminal server means per-user settings, so the machine-wide hive is swapped for the
    // current user's.
    return IsTerminalServer() ? vimo::RegistryHive::CurrentUser : vimo::RegistryHive::LocalMachine;
}

TRegistryReadUse TTSUtils::RegistryPreventTS()
{
    // Only vimo::RegistryError is caught below; any other exception leaves this function.
    try {
        vimo::Registry registry(vimo::RegistryHive::LocalMachine);
        if (!registry.openKeyReadOnly(QString::fromUtf8(STerminalServerKey)))
            return TRegistryReadUse::ProgramDecides;
        const QString name = QString::fromUtf8(SForced);
        // Only a DWORD counts, so a string that reads like a number still gives ProgramDecides.
        if (registry.valueType(name) != vimo::RegistryValueType::DWord)
            return TRegistryReadUse::ProgramDecides;
        const int value = registry.readInteger(name);
        if (value < 0 || value > 2)
            return TRegistryReadUse::ProgramDecides;
        // The values 0, 1 and 2 cast straight to the enumerators, whose values match.
        return static_cast<TRegistryReadUse>(value);
    } catch (const vimo::RegistryError &) {
        return TRegistryReadUse::ProgramDecides;  // the start-up never fails on the registry
    }
}

void TTSUtils::WriteRegistryPreventsTS(TRegistryReadUse AReadUse)
{
    vimo::Registry registry(vimo::RegistryHive::LocalMachine);
    if (!registry.openKey(QString::fromUtf8(STerminalServerKey), true))
        return;
    // Stored as the enumerator's number, the form RegistryPreventTS reads back; the cached
    // decision stays as it is until ReloadTerminalServerSettings runs.
    registry.writeInteger(QString::fromUtf8(SForced), static_cast<int>(AReadUse));
}
