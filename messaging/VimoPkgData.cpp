/*
 * Maps each package data class to its package name and description, turns response status codes
 * into texts and exceptions, and lists each package's JSON members for the mapper. The Visit
 * templates hold each member list once. WriteFields instantiates them with a const object and the
 * writer, and ReadFields with the object and the reader, so each member's JSON name and order are
 * shared by both directions.
 */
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
    // The default locale's rules do the upper-casing, because the letter class also takes å, ä and
    // ö.
    return QLocale().toUpper(match.captured(1));
}

QString PkgDataDescrOfClass(const QString &AClassName)
{
    // For a base class the package name part is empty, because PkgDataNameOfClass finds no match.
    return vimo::Format(QString::fromUtf8("Paketdata \"%s\" i klassen \"%s\""),
                        PkgDataNameOfClass(AClassName), AClassName);
}

QString TVimoPkgDataRespBase::GetStatusMsg(int AStatusCode)
{
    // The text for code -2 fits the case where TVimoPkgMgrSend raises a response time-out with
    // that same code.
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
    // Any other code, positive ones included, has no text, so the exception built from it gets an
    // empty message.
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

// Each package's JSON members are listed once and serve both writing (a const package and the
// writer) and reading (the package and the reader), so the two directions cannot drift apart.
namespace {

template <class TPkg, class TFields>
void VisitAdm101(TPkg &APkg, TFields &AFields)
{
    // The quoted string is the JSON member name in both directions, so renaming it changes both
    // what is sent and what is accepted.
    AFields.Field("PingDb", APkg.PingDb);
}

template <class TPkg, class TFields>
void VisitAdm201(TPkg &APkg, TFields &AFields)
{
    AFields.Field("PingDb", APkg.PingDb);
    AFields.Field("PingTime", APkg.PingTime);
}

template <class TKomp, class TFields>
void VisitWebDlKomp(TKomp &AKomp, TFields &AFields)
{
    AFields.Field("Beskrivning", AKomp.Beskrivning);
    AFields.Field("Version", AKomp.Version);
    AFields.Field("Storlek", AKomp.Storlek);
    AFields.Field("Start", AKomp.Start);
    AFields.Field("Slut", AKomp.Slut);
    AFields.Field("Lyckades", AKomp.Lyckades);
    AFields.Field("FileNumber", AKomp.FileNumber);
}

template <class TPkg, class TFields>
void VisitKwd103(TPkg &APkg, TFields &AFields)
{
    AFields.Field("SessionUnr", APkg.SessionUnr);
    AFields.Field("WebDlKomp", APkg.WebDlKomp);
}

}  // namespace

void TVimoPkgDataAdm101::WriteFields(TVimoJsonWriter &AWriter) const { VisitAdm101(*this, AWriter); }

void TVimoPkgDataAdm101::ReadFields(TVimoJsonReader &AReader) { VisitAdm101(*this, AReader); }

QString TVimoPkgDataAdm201::GetPkgDataDescr()
{
    return QString::fromUtf8("Svar på begäran av PING svar från server");
}

void TVimoPkgDataAdm201::WriteFields(TVimoJsonWriter &AWriter) const { VisitAdm201(*this, AWriter); }

void TVimoPkgDataAdm201::ReadFields(TVimoJsonReader &AReader) { VisitAdm201(*this, AReader); }

void TWebDlKomp::WriteFields(TVimoJsonWriter &AWriter) const { VisitWebDlKomp(*this, AWriter); }

void TWebDlKomp::ReadFields(TVimoJsonReader &AReader) { VisitWebDlKomp(*this, AReader); }

QString TVimoPkgDataKwd103::GetPkgDataDescr()
{
    return QString::fromUtf8("Begäran av SPARA WEBDOWNLOAD UTFALL i server, ny version");
}

void TVimoPkgDataKwd103::WriteFields(TVimoJsonWriter &AWriter) const { VisitKwd103(*this, AWriter); }

void TVimoPkgDataKwd103::ReadFields(TVimoJsonReader &AReader) { VisitKwd103(*this, AReader); }
