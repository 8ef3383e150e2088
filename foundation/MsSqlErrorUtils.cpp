#include "foundation/MsSqlErrorUtils.h"

#include "foundation/VimoCommonStringUtils.h"

QString TMsSqlErrorUtil::GetPrefix()
{
    // A tag at the very start means there is no heading of the tool's own before the driver's.
    const qsizetype pos = FValue.indexOf(QLatin1Char('['));
    return pos >= 1 ? FValue.left(pos) : QString();
}

QString TMsSqlErrorUtil::GetMessageText()
{
    // A "]" within the first two characters cannot close a tag; the text is then taken whole.
    const qsizetype pos = FValue.lastIndexOf(QLatin1Char(']'));
    return pos >= 2 ? FValue.mid(pos + 1) : FValue;
}

QString TMsSqlErrorUtil::GetDisplayText()
{
    return TVimoStrObj::AddToString(GetPrefix(), GetMessageText(), QStringLiteral("\r"));
}
