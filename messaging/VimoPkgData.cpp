#include "messaging/VimoPkgData.h"

#include "platform/core/Format.h"

#include <QLocale>
#include <QRegularExpression>

QString PkgDataNameOfClass(const QString &AClassName)
{
    // Only the start is anchored: characters after the digits are not part of the name.
    static const QRegularExpression re(
        QString::fromUtf8("^TVimoPkgData([a-zåäöA-ZÅÄÖ]{1,5}[0-9]{1,5})"));
    const QRegularExpressionMatch match = re.match(AClassName);
    if (!match.hasMatch())
        return QString();
    return QLocale().toUpper(match.captured(1));
}

QString PkgDataDescrOfClass(const QString &AClassName)
{
    return vimo::Format(QString::fromUtf8("Paketdata \"%s\" i klassen \"%s\""),
                        PkgDataNameOfClass(AClassName), AClassName);
}

QString TVimoPkgDataRespBase::GetStatusMsg(int AStatusCode)
{
    switch (AStatusCode) {
    case 0:
        return QStringLiteral("OK");
    case -1:
        return QString::fromUtf8("Ogiltigt paketinnehåll i meddelande.");
    case -2:
        return QString::fromUtf8("Inget svar mottaget från motparten.");
    case -3:
        return QString::fromUtf8("Allmänt systemfel har inträffat.");
    case -4:
        return QString::fromUtf8("Funktionen är inte implementerad.");
    default:
        return QString();
    }
}

EVimoStatusException TVimoPkgDataRespBase::CreateStatusException(int AStatusCode)
{
    return EVimoStatusException(AStatusCode, GetStatusMsg(AStatusCode));
}

void TVimoPkgDataRespBase::RaiseStatusException(int AStatusCode)
{
    throw CreateStatusException(AStatusCode);
}

QString TVimoPkgDataAdm101::GetPkgDataDescr()
{
    return QString::fromUtf8("Begäran av PING svar från server");
}

void TVimoPkgDataAdm101::WriteFields(TVimoJsonWriter &AWriter) const { AWriter.Field("PingDb", PingDb); }

void TVimoPkgDataAdm101::ReadFields(TVimoJsonReader &AReader) { AReader.Field("PingDb", PingDb); }

QString TVimoPkgDataAdm201::GetPkgDataDescr()
{
    return QString::fromUtf8("Svar på begäran av PING svar från server");
}

void TVimoPkgDataAdm201::WriteFields(TVimoJsonWriter &AWriter) const
{
    AWriter.Field("PingDb", PingDb);
    AWriter.Field("PingTime", PingTime);
}

void TVimoPkgDataAdm201::ReadFields(TVimoJsonReader &AReader)
{
    AReader.Field("PingDb", PingDb);
    AReader.Field("PingTime", PingTime);
}

void TWebDlKomp::WriteFields(TVimoJsonWriter &AWriter) const
{
    AWriter.Field("Beskrivning", Beskrivning);
    AWriter.Field("Version", Version);
    AWriter.Field("Storlek", Storlek);
    AWriter.Field("Start", Start);
    AWriter.Field("Slut", Slut);
    AWriter.Field("Lyckades", Lyckades);
    AWriter.Field("FileNumber", FileNumber);
}

void TWebDlKomp::ReadFields(TVimoJsonReader &AReader)
{
    AReader.Field("Beskrivning", Beskrivning);
    AReader.Field("Version", Version);
    AReader.Field("Storlek", Storlek);
    AReader.Field("Start", Start);
    AReader.Field("Slut", Slut);
    AReader.Field("Lyckades", Lyckades);
    AReader.Field("FileNumber", FileNumber);
}

QString TVimoPkgDataKwd103::GetPkgDataDescr()
{
    return QString::fromUtf8("Begäran av SPARA WEBDOWNLOAD UTFALL i server, ny version");
}

void TVimoPkgDataKwd103::WriteFields(TVimoJsonWriter &AWriter) const
{
    AWriter.Field("SessionUnr", SessionUnr);
    AWriter.Field("WebDlKomp", WebDlKomp);
}

void TVimoPkgDataKwd103::ReadFields(TVimoJsonReader &AReader)
{
    AReader.Field("SessionUnr", SessionUnr);
    AReader.Field("WebDlKomp", WebDlKomp);
}
