/*
 * Builds the addresses of the maker's version pages from one host held in a function-local static,
 * fetches them through TVimoGetWebContent, and picks mark values out of the version page. The two
 * dates are then parsed with the user's short locale formats. SetWebHost has to run before any
 * fetch, since the host stays empty until it does. Each call fetches its page again, and nothing
 * is cached.
 */
#include "update/WebInfoFetching.h"

#include "update/VimoGetWebContent.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QLocale>
#include <QStringList>

namespace {

const char *const CInfoPath = "/DUX/VimoInfoDUXv8/VimoDuxInfo.html";
const char *const CVersionPath = "/DUX/VimoInfoDUXv8/VimoDuxInfoDatum.html";
const char *const CJsonMenuPath = "/DUX/VimoInfoDUXv8/LinkMenu.json";

// Each mark is matched as literal text, and its value is the first double-quoted text that follows
// it on the page.
const char *const CShortVersionTag = "<meta ZORBVersion";
const char *const CVersionDateTag = "<meta DUXVersionDate";
const char *const CLongVersionTag = "<meta DUXVersionFull";
const char *const CWebInfoDateTag = "<meta ZORBDatum";

// Set at start-up from the build's download host; empty until then, so nothing is fetched
// from a guessed address.
QString &Host()
{
    static QString host;
    return host;
}

QString PageUrl(const char *APath)
{
    return QStringLiteral("http://") + Host() + QLatin1String(APath);
}

// The locale's formats accept one-digit days and months too, as typed dates often have them.
QString Lenient(QString AFormat)
{
    // For example, "dd.MM.yyyy" becomes "d.M.yyyy", which reads both "05.03.2024" and "5.3.2024".
    return AFormat.replace(QLatin1String("dd"), QLatin1String("d"))
        .replace(QLatin1String("MM"), QLatin1String("M"))
        .replace(QLatin1String("HH"), QLatin1String("H"))
        .replace(QLatin1String("hh"), QLatin1String("h"));
}

// A two-digit year lies within fifty years back from now, as the Windows date settings read
// it; Qt alone would put "26" in 1926.
QDateTime WithinCenturyWindow(const QDateTime &AValue, const QString &AFormat)
{
    // A four-digit year is taken as written.
    if (AFormat.contains(QLatin1String("yyyy")))
        return AValue;
    // In 2025 the earliest year is 1975, so "26" read as 1926 moves on to 2026, while "80" read as
    // 1980 stays.
    const int earliest = QDate::currentDate().year() - 50;
    QDateTime value = AValue;
    while (value.date().year() < earliest)
        value = value.addYears(100);
    return value;
}

QDateTime DateValue(const char *ATag)
{
    // An empty text (no page, or no mark) gives a null date without parsing, so only a present but
    // malformed value raises.
    const QString text = TVimoWebFetcher::GetWebInfoTagValue(QLatin1String(ATag));
    return text.isEmpty() ? QDateTime() : TVimoWebFetcher::StrToDateTime(text);
}

}  // namespace

QString TVimoWebFetcher::WebHost()
{
    return Host();
}

void TVimoWebFetcher::SetWebHost(const QString &AHost)
{
    Host() = AHost;
}

QString TVimoWebFetcher::GetVimoInfoUrl()
{
    return PageUrl(CInfoPath);
}

QString TVimoWebFetcher::GetVimoVersionUrl()
{
    return PageUrl(CVersionPath);
}

QString TVimoWebFetcher::GetVimoJsonMenuUrl()
{
    return PageUrl(CJsonMenuPath);
}

QString TVimoWebFetcher::GetVimoJsonMenuText()
{
    return TVimoGetWebContent::GetWebContent(GetVimoJsonMenuUrl());
}

QString TVimoWebFetcher::GetWebInfoTagValue(const QString &ATag)
{
    return TVimoGetWebContent::GetWebDataStr(GetVimoVersionUrl(), ATag);
}

QString TVimoWebFetcher::GetVimoShortVersion()
{
    return GetWebInfoTagValue(QLatin1String(CShortVersionTag));
}

QString TVimoWebFetcher::GetVimoLongVersion()
{
    return GetWebInfoTagValue(QLatin1String(CLongVersionTag));
}

QDateTime TVimoWebFetcher::GetVimoVersionDate()
{
    return DateValue(CVersionDateTag);
}

QDateTime TVimoWebFetcher::GetLastWebInfoDate()
{
    return DateValue(CWebInfoDateTag);
}

QDateTime TVimoWebFetcher::StrToDateTime(const QString &AText)
{
    const QLocale locale;
    const QString date = Lenient(locale.dateFormat(QLocale::ShortFormat));
    const QString time = Lenient(locale.timeFormat(QLocale::ShortFormat));
    // The formats are tried in this order and the first valid reading wins: with seconds only if
    // the plain time fails, the date alone last.
    const QStringList formats = {date + QLatin1Char(' ') + time,
                                 date + QLatin1Char(' ') + time + QLatin1String(":s"), date};
    const QString text = AText.trimmed();
    for (const QString &format : formats) {
        const QDateTime value = locale.toDateTime(text, format);
        if (value.isValid())
            return WithinCenturyWindow(value, format);
    }
    throw vimo::Exception(vimo::Format("'%s' is not a valid date and time", AText));
}
