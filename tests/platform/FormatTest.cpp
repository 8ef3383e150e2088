/*
 * Checks that Format fills Delphi-style specifiers: width, left alignment, precision, upper-case
 * hex, %% and arguments picked by index. It also checks that Format raises vimo::Exception for a
 * wrong argument type, too few arguments or a trailing %.
 */
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <gtest/gtest.h>

using vimo::Format;

TEST(Format, FillsDelphiSpecifiers)
{
    struct Case { QString got; QString want; };
    // In the indexed case, an index also moves where plain specifiers go on: after %0:s the next
    // %s takes argument 1, giving "b a b".
    const Case cases[] = {
        {Format("Parameter %s okänd", QStringLiteral("/X")), QStringLiteral("Parameter /X okänd")},
        {Format("%d_%s_%s", 7, "Lab", "db"), QStringLiteral("7_Lab_db")},
        {Format("%s - %s - Inloggad: %s", "srv", "db", "sa"), QStringLiteral("srv - db - Inloggad: sa")},
        {Format("100%% %d", 5), QStringLiteral("100% 5")},
        {Format("[%5d|%-4s]", 42, "ab"), QStringLiteral("[   42|ab  ]")},
        {Format("%.3d", 7), QStringLiteral("007")},
        {Format("%.2f", 3.14159), QStringLiteral("3.14")},
        {Format("%x", 255), QStringLiteral("FF")},
        {Format("%1:s %0:s %s", "a", "b"), QStringLiteral("b a b")},
        {Format("a\rb %s", "c"), QStringLiteral("a\rb c")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, MismatchedOrMissingArgumentRaises)
{
    EXPECT_THROW(Format("%d", "text"), vimo::Exception);
    EXPECT_THROW(Format("%s %s", "only one"), vimo::Exception);
    EXPECT_THROW(Format("%s", 12), vimo::Exception);
    EXPECT_THROW(Format("trailing %", 1), vimo::Exception);
}
