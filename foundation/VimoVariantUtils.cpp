/*
 * Tests QVariant values and converts them, with fallbacks for null and unparsable input. A value
 * is null when it is invalid or null. Integer conversion takes int and long long variants directly
 * and parses everything else as text. VarToIntDef builds on VarToInt64Def and uses a sentinel to
 * detect failure.
 */
#include "foundation/VimoVariantUtils.h"

#include <limits>

namespace {

bool IsNull(const QVariant &AValue) { return !AValue.isValid() || AValue.isNull(); }

bool IsText(const QVariant &AValue)
{
    const int type = AValue.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray ||
           type == QMetaType::QChar;
}

// Delphi's integer text: blanks before, a sign, decimal digits or '$'/"0x" hexadecimal.
bool TextToInt64(QString AText, qint64 &AResult)
{
    AText = AText.trimmed();
    bool negative = false;
    // One leading sign is taken, and the digit check below rejects a second sign or a blank after
    // it, so "--5" and "- 5" fail.
    if (AText.startsWith(QLatin1Char('-')) || AText.startsWith(QLatin1Char('+'))) {
        negative = AText.startsWith(QLatin1Char('-'));
        AText.remove(0, 1);
    }
    int base = 10;
    // "$1F" gives 31 and "-0x10" gives -16.
    if (AText.startsWith(QLatin1Char('$'))) {
        base = 16;
        AText.remove(0, 1);
    } else if (AText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        AText.remove(0, 2);
    }
    if (AText.isEmpty() || !AText.at(0).isLetterOrNumber())
        return false;
    bool ok = false;
    const qint64 value = AText.toLongLong(&ok, base);
    if (!ok)
        return false;
    // The sign is applied after the magnitude has been parsed.
    AResult = negative ? -value : value;
    return true;
}

}  // namespace

QVariant TVimoVariantUtils::IfThen(bool AValue, const QVariant &ATrue, const QVariant &AFalse)
{
    // Both alternatives are built by the caller before the call, unlike with a conditional
    // expression.
    return AValue ? ATrue : AFalse;
}

void TVimoVariantUtils::NullVariantArray(std::span<QVariant> AVariantArray)
{
    // Each element becomes an invalid QVariant, which IsNull treats as null.
    for (QVariant &item : AVariantArray)
        item = QVariant();
}

bool TVimoVariantUtils::VariantIsNumeric(const QVariant &AVariant)
{
    // Bool, ULong and ULongLong are not in this list, and VarHasUsefulValue tests the unsigned
    // ones separately.
    switch (AVariant.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return false;  // unsigned 64-bit and dates included, as in the original
    }
}

bool TVimoVariantUtils::VarHasUsefulValue(const QVariant &AValue)
{
    if (IsNull(AValue))
        return false;
    if (VariantIsNumeric(AValue))
        return AValue.toDouble() > 0;
    if (AValue.typeId() == QMetaType::ULongLong || AValue.typeId() == QMetaType::ULong)
        return AValue.toULongLong() > 0;
    if (IsText(AValue))
        return !AValue.toString().isEmpty();
    if (AValue.typeId() == QMetaType::Bool)
        return AValue.toBool();
    return false;
}

bool TVimoVariantUtils::VarToBoolDef(const QVariant &AValue, bool ADefault)
{
    if (IsNull(AValue))
        return ADefault;
    if (AValue.typeId() == QMetaType::Bool)
        return AValue.toBool();
    // Non-bool values go through their text: "TRUE" gives true, "0" false, "2.5" true and "abc"
    // the default.
    const QString text = AValue.toString().trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number != 0 : ADefault;
}

qint64 TVimoVariantUtils::VarToInt64Def(const QVariant &AValue, qint64 ADefault)
{
    if (IsNull(AValue))
        return ADefault;
    // Only these two types are taken directly. A double 3.5 becomes the text "3.5", which fails to
    // parse and returns ADefault.
    if (AValue.typeId() == QMetaType::LongLong || AValue.typeId() == QMetaType::Int)
        return AValue.toLongLong();
    qint64 result = 0;
    return TextToInt64(AValue.toString(), result) ? result : ADefault;
}

int TVimoVariantUtils::VarToIntDef(const QVariant &AValue, int ADefault)
{
    // The smallest qint64 marks failure because it lies below the int range. A failed parse
    // therefore lands in the range check and yields ADefault, as does "3000000000".
    const qint64 value = VarToInt64Def(AValue, std::numeric_limits<qint64>::min());
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return ADefault;  // out of range, or no integer at all
    return int(value);
}
