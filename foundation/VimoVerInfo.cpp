/*
 * Reports a program file's version numbers and strings. They come from compiled-in constants for
 * the running program and from the file's PE version block for any other file. TVimoVerInfo loads
 * lazily: every getter calls LoadVersionInfo, which fills the mutable fields once and sets
 * FLoaded. TVimoVerUtils gives the same numbers without caching, returning zeros instead of
 * raising, and also formats and compares dotted texts. Each 32-bit word packs two 16-bit parts,
 * high part first.
 */
#include "foundation/VimoVerInfo.h"

#include "foundation/VimoCommonStringUtils.h"
#include "foundation/VimoOwnVersion.h"
#include "platform/core/Format.h"
#include "platform/pe/PeVersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Major 3 and minor 2 give 0x00030002, and the second word packs release and build the same way.
constexpr quint32 OwnMajorWord = (quint32(VIMO_OWN_VERSION_MAJOR) << 16) | VIMO_OWN_VERSION_MINOR;
constexpr quint32 OwnMinorWord = (quint32(VIMO_OWN_VERSION_RELEASE) << 16) | VIMO_OWN_VERSION_BUILD;

QString OwnFileName()
{
    return QCoreApplication::applicationFilePath();
}

// The running program is an ELF file: its version is the compiled-in one.
bool IsOwnFile(const QString &AFileName)
{
    const QString own = QFileInfo(OwnFileName()).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the own path must be
    // non-empty, or two missing files would compare equal.
    return !own.isEmpty() && QFileInfo(AFileName).canonicalFilePath() == own;
}

}  // namespace

// Only the name is fixed here; nothing is read until a getter runs.
TVimoVerInfo::TVimoVerInfo(const QString &AFileName)
    : FFileName(AFileName.isEmpty() ? OwnFileName() : AFileName)
{
}

quint32 TVimoVerInfo::GetIntByIndex(int AIndex) const
{
    LoadVersionInfo();
    // Any other index yields 0, just as GetStrByIndex yields empty text.
    switch (AIndex) {
    case 0: return FFileMajorVersion;
    case 1: return FFileMinorVersion;
    default: return 0;
    }
}

QString TVimoVerInfo::GetStrByIndex(int AIndex) const
{
    LoadVersionInfo();
    switch (AIndex) {
    case 0: return TVimoVerUtils::GetVersionStr(FFileMajorVersion, FFileMinorVersion);
    case 1: return FFileDescription;
    case 2: return FCompileDate;
    case 3: return FCopyright;
    default: return QString();
    }
}

void TVimoVerInfo::LoadOwnVersion() const
{
    FFileMajorVersion = OwnMajorWord;
    FFileMinorVersion = OwnMinorWord;
    FFileDescription = QStringLiteral(VIMO_OWN_FILE_DESCRIPTION);
    FCompileDate = QStringLiteral(VIMO_OWN_COMPILE_DATE);
    FCopyright = QStringLiteral(VIMO_OWN_LEGAL_COPYRIGHT);
    FLoaded = true;
}

void TVimoVerInfo::LoadVersionInfo() const
{
    // FLoaded is set only at the end of a successful load, so after a raise the next access reads
    // the file again and raises again.
    if (FLoaded)
        return;
    if (IsOwnFile(FFileName))
        return LoadOwnVersion();
    vimo::PeVersionInfo info;
    switch (vimo::PeVersionInfo::readFile(FFileName, info)) {
    case vimo::PeVersionInfo::Status::NoVersion:
        throw EVimoVerInfo(QStringLiteral("Versionsinformation saknas"));
    case vimo::PeVersionInfo::Status::Unreadable:
        throw EVimoVerInfo(QStringLiteral("Kunde inte läsa versionsinformationen"));
    case vimo::PeVersionInfo::Status::Ok:
        break;
    }
    if (info.translations().isEmpty())
        throw EVimoVerInfo(QStringLiteral("Kunde inte läsa translation-data"));
    const vimo::VersionTranslation first = info.translations().first();
    // The string keys are prefixed by the first translation's language and code page, each as four
    // hex digits: language 0x1 with code page 0x2 gives "StringFileInfo\00010002\".
    FBasStr = vimo::Format("StringFileInfo\\%.4x%.4x\\", uint(first.language), uint(first.codePage));
    if (!info.fixedInfo())
        throw EVimoVerInfo(QStringLiteral("Kunde inte läsa fix versionsdata"));
    FFileMajorVersion = info.fixedInfo()->fileVersionMS;
    FFileMinorVersion = info.fixedInfo()->fileVersionLS;
    const auto value = [&](const char *key) {
        // A missing key gives empty text instead of raising.
        return info.stringValue(FBasStr + QString::fromLatin1(key)).value_or(QString());
    };
    FFileDescription = value("FileDescription");
    FCompileDate = value("CompileDate");
    FCopyright = value("LegalCopyright");
    FLoaded = true;
}

bool TVimoVerUtils::GetVersionForFile(const QString &AFileName, quint32 &AVerMaj,
                                      quint32 &AVerMin)
{
    // Both words are zeroed first, so they are 0 on every false return.
    AVerMaj = 0;
    AVerMin = 0;
    if (IsOwnFile(AFileName)) {
        AVerMaj = OwnMajorWord;
        AVerMin = OwnMinorWord;
        return true;
    }
    vimo::PeVersionInfo info;
    if (vimo::PeVersionInfo::readFile(AFileName, info) != vimo::PeVersionInfo::Status::Ok
        || !info.fixedInfo())
        return false;
    AVerMaj = info.fixedInfo()->fileVersionMS;
    AVerMin = info.fixedInfo()->fileVersionLS;
    return true;
}

QString TVimoVerUtils::GetVersionStr(quint32 AVerMaj, quint32 AVerMin)
{
    return vimo::Format("%d.%d.%d.%d", uint(AVerMaj >> 16), uint(AVerMaj & 65535),
                        uint(AVerMin >> 16), uint(AVerMin & 65535));
}

QString TVimoVerUtils::GetVersionStrForFile(const QString &AFileName)
{
    quint32 major = 0, minor = 0;
    GetVersionForFile(AFileName, major, minor);
    return GetVersionStr(major, minor);
}

QString TVimoVerUtils::GetVersionStrForThisApp()
{
    return GetVersionStrForFile(OwnFileName());
}

int TVimoVerUtils::CompareVerStrings(const QString &ver1, const QString &ver2)
{
    QString rest1 = ver1, rest2 = ver2;
    int result = 0;
    // Runs until both texts are used up or a part differs. "1.10" against "1.9" gives 1 at the
    // second part, and "1.2" against "1.2.0" gives 0 because the missing part counts as 0.
    while ((!rest1.isEmpty() || !rest2.isEmpty()) && result == 0) {
        QString part1, part2;
        SplitOffToken(rest1, QLatin1Char('.'), part1);
        SplitOffToken(rest2, QLatin1Char('.'), part2);
        bool ok1 = false, ok2 = false;
        int n1 = part1.toInt(&ok1), n2 = part2.toInt(&ok2);
        n1 = ok1 ? n1 : 0;
        n2 = ok2 ? n2 : 0;
        if (n1 > n2)
            result = 1;
        else if (n1 < n2)
            result = -1;
    }
    return result;
}
