#pragma once

#include <QString>

// Reads the maker's web pages. Nothing here raises: a page that cannot be fetched (no network,
// an error status, a server that stays silent past the time-out) answers an empty text, so a
// window that shows web information opens without it.
class TVimoGetWebContent {
public:
    TVimoGetWebContent() = delete;

    // Longest silence of the web server before a fetch gives up.
    static constexpr int CWebTimeoutMs = 15000;

    // The page's text with blanks and line breaks removed at both ends.
    static QString GetWebContent(const QString &AURL);
    // The first text between two double quotes after the first occurrence of ATagString in the
    // page; empty when the mark, or a closed pair of quotes after it, is missing.
    static QString GetWebDataStr(const QString &AURL, const QString &ATagString);
    // The same scan over a text already at hand.
    static QString ScanQuotedAfter(const QString &AText, const QString &ATagString);

private:
    static bool TryFetch(const QString &AURL, QString &AText);
};
