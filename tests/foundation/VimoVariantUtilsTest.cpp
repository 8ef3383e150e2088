/*
 * Checks the variant helpers of TVimoVariantUtils with table-driven cases. It covers conversion of
 * text and numbers to int, int64 and bool with a fallback default, the useful-value and
 * numeric-kind tests, and clearing an array of variants. Each row feeds one call, and the failure
 * message prints the variant so a broken row can be found.
 */
#include "foundation/VimoVariantUtils.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(VimoVariantUtilsTest, VarToIntDefConvertsTextAndFallsBack)
{
    struct Case { QVariant value; int expected; };
    // The fallback 7 is expected for invalid, empty, non-numeric, fractional, out-of-int-range and
    // trailing-garbage text. "$1F" and "0x10" are read as hexadecimal, giving 31 and 16, and a
    // space before the sign is accepted.
    const Case cases[] = {
        {QVariant(), 7},          {QVariant("12"), 12},       {QVariant(" -3"), -3},
        {QVariant("$1F"), 31},    {QVariant("0x10"), 16},     {QVariant(""), 7},
        {QVariant("yes"), 7},     {QVariant("1.5"), 7},       {QVariant("3000000000"), 7},
        {QVariant(42), 42},       {QVariant(qint64(5)), 5},   {QVariant("12abc"), 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVimoVariantUtils::VarToIntDef(c.value, 7), c.expected) << c.value.toString().toStdString();
    // The text that overflowed int above, 3000000000, fits the 64-bit conversion, so the earlier
    // fallback came from its range and not its format.
    EXPECT_EQ(TVimoVariantUtils::VarToInt64Def(QVariant("3000000000"), 0), 3000000000LL);
}

TEST(VimoVariantUtilsTest, VarToBoolDef)
{
    struct Case { QVariant value; bool def; bool expected; };
    // Text is matched without regard to case ("True" gives true), "-1" counts as true, and text
    // that cannot be read keeps the given default.
    const Case cases[] = {
        {QVariant(), true, true}, {QVariant("True"), false, true}, {QVariant("false"), true, false},
        {QVariant("0"), true, false}, {QVariant("-1"), false, true}, {QVariant("kanske"), true, true},
        {QVariant(false), true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVimoVariantUtils::VarToBoolDef(c.value, c.def), c.expected) << c.value.toString().toStdString();
}

TEST(VimoVariantUtilsTest, UsefulAndNumericKinds)
{
    struct Case { QVariant value; bool useful; bool numeric; };
    // Only non-zero whole numbers, non-empty text and true count as useful. The double -2.5 is
    // numeric but not useful, while qulonglong 4 is useful yet not counted as numeric, and a
    // date-time value is neither.
    const Case cases[] = {
        {QVariant(), false, false},           {QVariant(0), false, true},
        {QVariant(3), true, true},            {QVariant(-2.5), false, true},
        {QVariant(qulonglong(4)), true, false}, {QVariant(QString()), false, false},
        {QVariant("x"), true, false},         {QVariant(true), true, false},
        {QVariant(false), false, false},      {QVariant(QDateTime::currentDateTime()), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TVimoVariantUtils::VarHasUsefulValue(c.value), c.useful) << c.value.typeName();
        EXPECT_EQ(TVimoVariantUtils::VariantIsNumeric(c.value), c.numeric) << c.value.typeName();
    }
    QVariant values[2] = {1, "a"};
    // Every slot is reset, which is why both entries, an int and a text, end up invalid.
    TVimoVariantUtils::NullVariantArray(values);
    EXPECT_FALSE(values[0].isValid());
    EXPECT_FALSE(values[1].isValid());
}

}  // namespace
