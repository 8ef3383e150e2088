#pragma once

#include "platform/core/Exception.h"
#include "platform/registry/Registry.h"

#include <QString>

enum class TVimoWinInfoPlatformType { wiplWin32s, wiplWin32, wiplWinNT, wiplWinCE, wiplUnknown };
enum class TVimoWinInfoProductType { wiprWorkstation, wiprDomanController, wiprServer, wiprUnkown };
enum class TVimoWinInfoProcArchType { wipaIntel, wipaItanium64, wipaAmd64, wipaUnknown };
// The administrator's override of the terminal-server decision, stored as 0, 1, 2.
enum class TRegistryReadUse { ProgramDecides = 0, AlltidTS = 1, AldrigTS = 2 };

struct TVimoWinInfoVer {
    quint32 cMajor = 0;
    quint32 cMinor = 0;
    quint32 cBuild = 0;
    quint32 cServicePackMajor = 0;
    quint32 cServicePackMinor = 0;
    TVimoWinInfoPlatformType ePlatformType = TVimoWinInfoPlatformType::wiplUnknown;
    TVimoWinInfoProductType eProductType = TVimoWinInfoProductType::wiprUnkown;
    quint16 wSuiteMask = 0;
};

class EWinDotNetVersionNotFound : public vimo::Exception {
public:
    using vimo::Exception::Exception;
};

// A snapshot of the operating system, taken once on first use. On Linux the version numbers
// are the kernel's, the platform is none of the Windows ones and the suite mask is empty (no
// terminal-services edition), so the terminal-server decision rests on the registry override.
class TVimoWinInfo {
public:
    TVimoWinInfo() = delete;

    static void GetWindowsVersion(TVimoWinInfoVer &AVersionInfo);
    static double GetVersion();
    static double GetVersionServicePack();
    static bool CheckPlatformType(TVimoWinInfoPlatformType AType);
    static bool CheckProductType(TVimoWinInfoProductType AType);
    static bool CheckProcArchType(TVimoWinInfoProcArchType AType);
    static TVimoWinInfoProcArchType GetProcArchType();
    static bool IsWin32Bit();
    static bool IsWin64Bit();
    static bool IsTerminalServer();

    static bool IsSuiteSmallbusiness();
    static bool IsSuiteEnterprise();
    static bool IsSuiteBackoffice();
    static bool IsSuiteCommunications();
    static bool IsSuiteTerminalServer();
    static bool IsSuiteSmallbusinessRestricted();
    static bool IsSuiteEmbeddedNT();
    static bool IsSuiteDatacenter();
    static bool IsSuiteSingleuserTerminalServer();
    static bool IsSuitePersonal();
    static bool IsSuiteBlade();
    static bool IsSuiteEmbeddedRestricted();
    static bool IsSuiteSecurityAppliance();

    // There is no .NET runtime loader here: raises "Unable to Load mscoree.dll".
    static QString GetWindowsDotNetSystemDirectory();
    // The folder of .NET version AMajor as the registry records it (InstallRoot + sub-key).
    static QString GetWindowsDotNetSystemDirectory(int AMajor);

    // The terminal-server rule on a suite mask: terminal services, but not the single-user kind.
    static bool IsTerminalServerSuite(quint16 ASuiteMask);
    // Maps of the raw numbers the system reports.
    static TVimoWinInfoPlatformType PlatformTypeOf(quint32 APlatformId);
    static TVimoWinInfoProductType ProductTypeOf(quint32 AProductType);
    static TVimoWinInfoProcArchType ProcArchTypeOf(quint32 AArchitecture);
};

// Whether the program behaves as on a terminal server: per-user settings there, machine-wide
// ones elsewhere. Decided on first use (or by ReloadTerminalServerSettings, which the start-up
// calls) from the override in the registry, else from the version snapshot.
class TTSUtils {
public:
    TTSUtils() = delete;

    static void ReloadTerminalServerSettings();
    static bool IsTerminalServer();
    static vimo::RegistryHive GetHKLocalMachineID();
    // A missing key or value, a value that is no integer and an unknown number all give
    // ProgramDecides; so does an unreadable registry.
    static TRegistryReadUse RegistryPreventTS();
    // Does nothing when the key cannot be opened.
    static void WriteRegistryPreventsTS(TRegistryReadUse AReadUse);

    // The decision itself, for a given override and suite mask.
    static bool DecideTerminalServer(TRegistryReadUse AReadUse, quint16 ASuiteMask);
};
