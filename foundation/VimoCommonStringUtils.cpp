#include "foundation/VimoCommonStringUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"

#include <QUuid>

QString TVimoStrObj::AddToString(const QString &AOldPart, const QString &ANewPart,
                                 const QString &ADivider)
{
    QString result = AOldPart;
    if (!ANewPart.isEmpty()) {
        if (!result.isEmpty())
            result += ADivider;
        result += ANewPart;
    }
    return result;
}

void SplitOffToken(QString &AText, QChar ADelimiter, QString &AToken)
{
    const qsizetype pos = AText.indexOf(ADelimiter);
    if (pos < 0) {
        AToken = AText;
        AText.clear();
        return;
    }
    AToken = AText.left(pos);
    AText = AText.mid(pos + 1);
}

QByteArray NewGuidAnsi()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toLatin1();
}

QString FormatDateByKind(quint8 AKind, const QDateTime &ADate)
{
    switch (AKind) {
    case 0:
        return ADate.date().toString(QStringLiteral("yyyy-MM-dd"));
    case 1:
        return ADate.date().toString(QStringLiteral("yyyyMMdd"));
    default:
        RaiseInternalClassError(vimo::Format(QStringLiteral("Okänd datumtyp %d"), int(AKind)),
                                QStringLiteral("FormatDateByKind"));
    }
}
