#include "update/VimoGetWebContent.h"

#include "platform/codepage/Codepage.h"
#include "platform/http/HttpClient.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

// Web pages are UTF-8 today; older ones were written in the Windows code page. Text that is
// not valid UTF-8 is read as the latter, so no byte is lost either way.
QString PageText(const QByteArray &ABody)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(ABody);
    return utf8.hasError() ? vimo::ansiToUnicode(ABody) : text;
}

}  // namespace

bool TVimoGetWebContent::TryFetch(const QString &AURL, QString &AText)
{
    try {
        vimo::HttpClient client(CWebTimeoutMs);
        client.setFollowRedirects(true);
        AText = PageText(client.get(QUrl(AURL, QUrl::TolerantMode)));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString TVimoGetWebContent::GetWebContent(const QString &AURL)
{
    QString text;
    return TryFetch(AURL, text) ? text.trimmed() : QString();
}

QString TVimoGetWebContent::GetWebDataStr(const QString &AURL, const QString &ATagString)
{
    QString text;
    return TryFetch(AURL, text) ? ScanQuotedAfter(text, ATagString) : QString();
}

QString TVimoGetWebContent::ScanQuotedAfter(const QString &AText, const QString &ATagString)
{
    const qsizetype mark = AText.indexOf(ATagString);
    if (mark < 0)
        return {};
    const qsizetype open = AText.indexOf(QLatin1Char('"'), mark + ATagString.size());
    if (open < 0)
        return {};
    const qsizetype close = AText.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return {};
    return AText.mid(open + 1, close - open - 1);
}
