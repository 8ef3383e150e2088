#pragma once

#include <QDateTime>
#include <QString>

// The maker's published version information. Every operation fetches its page anew; a page that
// cannot be fetched answers empty texts and null dates.
class TVimoWebFetcher {
public:
    TVimoWebFetcher() = delete;

    // The web host that serves the pages: the download server's host, set at start-up (a
    // test's loopback server, "127.0.0.1:PORT"). Until it is set every fetch answers empty.
    static QString WebHost();
    static void SetWebHost(const QString &AHost);

    static QString GetVimoInfoUrl();
    static QString GetVimoVersionUrl();
    static QString GetVimoJsonMenuUrl();

    static QString GetVimoJsonMenuText();
    static QString GetVimoShortVersion();
    static QString GetVimoLongVersion();
    // The published dates, read with the user's date and time format. An empty or missing
    // value answers a null date-time (the original's zero date); a value that is not a date
    // raises the conversion error.
    static QDateTime GetVimoVersionDate();
    static QDateTime GetLastWebInfoDate();

    // The value of a mark on the version page.
    static QString GetWebInfoTagValue(const QString &ATag);
    // AText as a date, or a date and time, in the current locale's short formats.
    static QDateTime StrToDateTime(const QString &AText);
};
