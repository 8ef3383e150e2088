#pragma once

#include <QVariant>

#include <span>

// Small functions on variants (QVariant standing in for the Delphi variant: an invalid or null
// QVariant is Null).
class TVimoVariantUtils {
public:
    TVimoVariantUtils() = delete;

    static QVariant IfThen(bool AValue, const QVariant &ATrue, const QVariant &AFalse);
    static void NullVariantArray(std::span<QVariant> AVariantArray);
    // Numbers above 0, non-empty texts and true count as useful; everything else does not.
    static bool VarHasUsefulValue(const QVariant &AValue);
    static bool VariantIsNumeric(const QVariant &AVariant);
    static bool VarToBoolDef(const QVariant &AValue, bool ADefault);
    static qint64 VarToInt64Def(const QVariant &AValue, qint64 ADefault);
    static int VarToIntDef(const QVariant &AValue, int ADefault);
};
