/*
 * Turns a stored connection string into its four fields, either taking the plain text after the
 * marker or deciphering it, and then requires a server address and a queue template.
 */
#include "messaging/VimoKomConnStrStore.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoCommonStringUtils.h"
#include "messaging/PwdUtils.h"

namespace {

const QString CPlainMarker = QStringLiteral("OKRYPTERAT");

// Blanks and control characters off both ends.
QString TrimControls(const QString &AText)
{
    qsizetype first = 0;
    qsizetype last = AText.size();
    // Every character up to and including space counts as blank, so tabs and line breaks go too;
    // an all-blank text gives an empty string.
    while (first < last && AText[first].unicode() <= ' ')
        ++first;
    while (last > first && AText[last - 1].unicode() <= ' ')
        --last;
    return AText.mid(first, last - first);
}

}  // namespace

TVimoKomConnStrStore::TVimoKomConnStrStore(const QString &ACryptedStr)
{
    // The marker test upper-cases the input, so the marker in any case selects the plain form.
    QString plain = ACryptedStr.toUpper().startsWith(CPlainMarker)
                        ? TrimControls(ACryptedStr.mid(CPlainMarker.size()))
                        : TPwdUtils::GetVimoKomStr(ACryptedStr, TCryptKind::ckDecrypt);
    for (QString &field : FStrs)
        SplitOffToken(plain, QLatin1Char(';'), field);
    // Only address and queue are required, and they are trimmed just for this test: stored fields
    // keep their blanks, and user name and password may be empty.
    if (TrimControls(GetServerDataString(TVimoKomConnectionStrings::acsServerAddr)).isEmpty()
        || TrimControls(GetServerDataString(TVimoKomConnectionStrings::acsServerQueue)).isEmpty())
        RaiseInfoInstr(QString::fromUtf8("Fel i anslutning"), QString::fromUtf8("Serverinformation saknas"));
}

QString TVimoKomConnStrStore::GetServerDataString(TVimoKomConnectionStrings AIndex) const
{
    return FStrs[size_t(AIndex)];
}
