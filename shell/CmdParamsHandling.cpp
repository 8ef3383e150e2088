/*
 * Turns the tool's command-line switches into a TAutoUpdateSet and keeps the result in file-scope
 * state. GetUpdateSet parses on first use, and ShouldRunWithoutUI and UseTestDownload both read
 * from it. SetParameterSource and ResetParameterSource swap the input and clear the cached set and
 * the parsed flag, so the next read parses again.
 */
#include "shell/CmdParamsHandling.h"

#include "platform/app/ProcessArguments.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QLocale>

#include <optional>

namespace {

TAutoUpdateSet GUpdateSet;
bool GParsed = false;
// When this holds a value, it replaces the process's command line as the source of parameters.
std::optional<QStringList> GParameterSource;

QStringList CommandLineParameters()
{
    if (GParameterSource)
        return *GParameterSource;
    // What the user typed, Qt's own options included: they are no switches of this tool.
    return vimo::processArguments().mid(1);
}

}  // namespace

TAutoUpdateSet TCmdParamsHandling::ParseParameters(const QStringList &AParams)
{
    TAutoUpdateSet result;
    for (const QString &param : AParams) {
        // Upper-casing uses the current locale, so "test" and "Test" both match. The comparison
        // covers the whole text, so "TESTX" is rejected.
        const QString upper = QLocale().toUpper(param);
        if (upper == QLatin1String("UPDATELOCAL"))
            result.Include(TAutoUpdate::Files);
        else if (upper == QLatin1String("TEST"))
            result.Include(TAutoUpdate::TestVersion);
        else
            throw vimo::Exception(vimo::Format(QStringLiteral("Parameter %s okänd"), upper));
    }
    return result;
}

void TCmdParamsHandling::ParseCommandLine()
{
    // The set is cleared first, so a parse that throws leaves an empty set rather than the result
    // of an earlier parse.
    GUpdateSet = TAutoUpdateSet();
    GUpdateSet = ParseParameters(CommandLineParameters());
}

TAutoUpdateSet TCmdParamsHandling::GetUpdateSet()
{
    if (!GParsed) {
        ParseCommandLine();
        // Marked only after a parse that raised nothing: a failed parse is repeated.
        GParsed = true;
    }
    return GUpdateSet;
}

bool TCmdParamsHandling::ShouldRunWithoutUI()
{
    TAutoUpdateSet set = GetUpdateSet();
    // ParseParameters never adds Dbu, so for now this is true only when UPDATELOCAL was given.
    return set.Contains(TAutoUpdate::Files) || set.Contains(TAutoUpdate::Dbu);
}

bool TCmdParamsHandling::UseTestDownload()
{
    return GetUpdateSet().Contains(TAutoUpdate::TestVersion);
}

void TCmdParamsHandling::SetParameterSource(const QStringList &AParams)
{
    GParameterSource = AParams;
    GParsed = false;
    GUpdateSet = TAutoUpdateSet();
}

void TCmdParamsHandling::ResetParameterSource()
{
    GParameterSource.reset();
    GParsed = false;
    GUpdateSet = TAutoUpdateSet();
}
