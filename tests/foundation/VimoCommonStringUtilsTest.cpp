#include "foundation/VimoCommonStringUtils.h"

#include "foundation/VimoBaseExceptions.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

TEST(AddToString, DividerStandsOnlyBetweenTwoNonEmptyParts)
{
    struct Case {
        QString oldPart, newPart, divider, expected;
    };
    const Case cases[] = {
        {"", "", ";", ""},
        {"", "", "\r\r", ""},
        {"", "b", ";", "b"},
        {"a", "", ";", "a"},
        {"a", "b", ";", "a;b"},
        {"a", "b", "", "ab"},
        {"a\rb", "c", "\r\r", "a\rb\r\rc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVimoStrObj::AddToString(c.oldPart, c.newPart, c.divider), c.expected)
            << c.oldPart.toStdString() << " + " << c.newPart.toStdString();
}

TEST(AddToString, BuildsAListStepByStep)
{
    QString text;
    for (const QString &part : {QString("x"), QString(), QString("y"), QString("z")})
        text = TVimoStrObj::AddToString(text, part, "; ");
    EXPECT_EQ(text, "x; y; z");
}

namespace {

QStringList walk(QString text, QChar delimiter, int calls)
{
    QStringList tokens;
    for (int i = 0; i < calls; ++i) {
        QString token = "garbage";
        SplitOffToken(text, delimiter, token);
        tokens << token;
    }
    EXPECT_TRUE(text.isEmpty());
    return tokens;
}

}  // namespace

TEST(SplitOffToken, WalksADelimitedTextFromLeftToRight)
{
    struct Case {
        QString text;
        QChar delimiter;
        QStringList expected;
    };
    const Case cases[] = {
        {"8.0.0.608", '.', {"8", "0", "0", "608", "", ""}},
        {"a;;b", ';', {"a", "", "b", ""}},
        {"abc", ';', {"abc", ""}},
        {"a;", ';', {"a", ""}},
        {";a", ';', {"", "a"}},
        {"", ';', {"", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(walk(c.text, c.delimiter, int(c.expected.size())), c.expected)
            << c.text.toStdString();
}

TEST(SplitOffToken, LeavesTheRestAfterTheFirstDelimiter)
{
    QString text = "Server=x;Queue=y;";
    QString token;
    SplitOffToken(text, ';', token);
    EXPECT_EQ(token, "Server=x");
    EXPECT_EQ(text, "Queue=y;");
}

TEST(NewGuidAnsi, IsABracedUpperCaseGuidThatDiffersEachCall)
{
    const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray guid = NewGuidAnsi();
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(form.match(QString::fromLatin1(guid)).hasMatch()) << guid.constData();
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(FormatDateByKind, WritesTwoDigitMonthAndDayAndIgnoresTheTime)
{
    const QDateTime march5(QDate(2024, 3, 5), QTime(23, 59, 58));
    EXPECT_EQ(FormatDateByKind(0, march5), "2024-03-05");
    EXPECT_EQ(FormatDateByKind(1, march5), "20240305");
    const QDateTime dec31(QDate(1999, 12, 31), QTime(0, 0));
    EXPECT_EQ(FormatDateByKind(0, dec31), "1999-12-31");
    EXPECT_EQ(FormatDateByKind(1, dec31), "19991231");
}

TEST(FormatDateByKind, UnknownKindIsRefusedRatherThanGuessed)
{
    EXPECT_THROW(FormatDateByKind(2, QDateTime(QDate(2024, 1, 1), QTime())), EVimoInternalError);
}
