#include "platform/dataset/MemDataSet.h"

#include "tests/support/ChildProcessCase.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace vimo;

namespace {

DataRow makeRow(const QVariantList &values)
{
    DataRow row;
    for (int i = 0; i < values.size(); ++i)
        row.setValue(i, values[i]);
    return row;
}

// Nr, Name, Done, Since, [Long name]
MemDataSet labs()
{
    MemDataSet ds({QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("Done"),
                   QStringLiteral("Since"), QStringLiteral("Long name")});
    ds.appendRow(makeRow({1, QStringLiteral("Norr"), true, QDate(2020, 1, 5), QStringLiteral("a")}));
    ds.appendRow(makeRow({2, QStringLiteral("Syd"), false, QDate(2021, 3, 1), QVariant()}));
    ds.appendRow(makeRow({3, QStringLiteral("Väst"), QVariant(), QVariant(), QStringLiteral("it's")}));
    ds.appendRow(makeRow({qlonglong(10), QStringLiteral("norr"), true, QDate(2019, 12, 31), QStringLiteral("b")}));
    ds.open();
    return ds;
}

QList<int> visibleNrs(MemDataSet &ds)
{
    QList<int> nrs;
    for (ds.first(); !ds.eof(); ds.next())
        nrs << ds.value(0).toInt();
    return nrs;
}

// count terms joined by op, e.g. "Nr = 0 or Nr = 0 or ...".
QString chain(const QString &term, const QString &op, int count)
{
    const QString joint = QLatin1Char(' ') + op + QLatin1Char(' ');
    QString text;
    text.reserve(qsizetype(count) * (term.size() + joint.size()));
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += joint;
        text += term;
    }
    return text;
}

// Run apart from the other cases: see LongAndOrChainsAreReadTestedAndDestroyed.
[[noreturn]] void testLongChainsInThisProcess()
{
    MemDataSet ds = labs();
    ds.setFiltered(true);
    ds.setFilter(chain(QStringLiteral("Nr = 0"), QStringLiteral("or"), 130000) + " or Nr = 3");
    CheckChild(visibleNrs(ds) == QList<int>({3}), "the long or-chain passed other rows");
    ds.setFilter(chain(QStringLiteral("Nr > 0"), QStringLiteral("AND"), 130000)
                 + " and Nr <> 3 or Nr = 3 and Nr = 3");
    CheckChild(visibleNrs(ds) == QList<int>({1, 2, 3, 10}), "the long and-chain passed other rows");
    ds.setFilter(QStringLiteral("not (") + chain(QStringLiteral("Done"), QStringLiteral("or"), 1000000)
                 + ")");
    CheckChild(visibleNrs(ds) == QList<int>({2, 3}), "the bracketed chain passed other rows");
    ds.setFilter(QString());  // the million-term filter is destroyed here
    FinishChild(visibleNrs(ds) == QList<int>({1, 2, 3, 10}), "the empty filter hid rows");
}

}  // namespace

TEST(DataRowTest, KeepsOnlyValuesInFieldOrder)
{
    DataRow row;
    row.setValue(7, 70);
    row.setValue(2, 20);
    row.append(9, 90);
    row.append(5, 50);  // out of order falls back to an ordered insert
    row.setValue(2, QVariant());
    ASSERT_EQ(row.entries().size(), 3u);
    EXPECT_EQ(row.entries()[0].first, 5);
    EXPECT_EQ(row.entries()[1].first, 7);
    EXPECT_EQ(row.entries()[2].first, 9);
    EXPECT_TRUE(row.value(2).isNull());
    EXPECT_EQ(row.value(9), QVariant(90));
}

// Filter texts as datasets take them, and which rows pass.
TEST(MemDataSetTest, FilterPassesTheRowsItNames)
{
    const struct {
        const char *filter;
        QList<int> nrs;
    } cases[] = {
        {"", {1, 2, 3, 10}},
        {"Nr = 2", {2}},
        {"nr >= 2 and NR < 10", {2, 3}},
        {"Nr <> 1", {2, 3, 10}},
        {"Name = 'Norr'", {1}},  // texts compare with regard to case
        {"Name = 'Väst' or Nr > 5", {3, 10}},
        {"not (Nr = 1 or Nr = 2)", {3, 10}},
        {"Done", {1, 10}},
        {"Done = false", {2}},
        {"Done is null", {3}},
        {"Since is not null and Since < '2020-06-01'", {1, 10}},
        {"Since = null", {3}},
        {"Since <> NULL", {1, 2, 10}},
        {"[Long name] = 'it''s'", {3}},
        {"Nr = '10'", {10}},
        {"Nr > -1 and Nr < 2.5", {1, 2}},
        {"Name > Nr", {}},  // text against number where the text is no number: no order
        {"Nr = 1 or Nr = 2 and Done or Nr = 10", {1, 10}},  // and binds closer than or
        {"not Done and Nr > 1 or Nr = 1", {1, 2, 3}},
        {"(Nr = 1 or Nr = 2) and (Done or Done is null) and (Nr < 5)", {1}},
        {"Nr = 1 or (Nr = 2 or (Nr = 3 or Nr = 99)) or NOT not (Nr = 10)", {1, 2, 3, 10}},
    };
    MemDataSet ds = labs();
    ds.setFiltered(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        ds.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(visibleNrs(ds), c.nrs);
        EXPECT_EQ(ds.recordCount(), c.nrs.size());
        EXPECT_EQ(ds.isEmpty(), c.nrs.isEmpty());
    }
    ds.setFiltered(false);
    EXPECT_EQ(visibleNrs(ds), QList<int>({1, 2, 3, 10}));
}

TEST(MemDataSetTest, FilterThatCannotBeReadIsRefusedAndTheOldOneStays)
{
    MemDataSet ds = labs();
    ds.setFilter(QStringLiteral("Nr = 2"));
    ds.setFiltered(true);
    for (const char *bad : {"Nr =", "Missing = 1", "Name = 'open", "(Nr = 1", "Nr = 1 Nr", "Nr ! 2",
                            "[Nr = 1", "Nr is 1", "= 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ds.setFilter(QString::fromUtf8(bad)), DataSetError);
        EXPECT_EQ(ds.filter(), QStringLiteral("Nr = 2"));
        EXPECT_EQ(visibleNrs(ds), QList<int>({2}));
    }
    EXPECT_THROW(ds.setFilter(QString(500, u'(') + "Nr = 1" + QString(500, u')')), DataSetError);
}

// Filters built by programs can be long: a chain of the same operator has no depth of its own,
// so it is read, tested and destroyed whatever its length. Run apart, so that an overflowing
// stack fails this case instead of ending the whole run.
TEST(MemDataSetTest, LongAndOrChainsAreReadTestedAndDestroyed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(testLongChainsInThisProcess(), ::testing::ExitedWithCode(0), "");
}

// Nesting that does take depth is refused with the filter's own error, whatever is nested and
// however large the input; so are texts and names that never end.
TEST(MemDataSetTest, DeepOrEndlessFiltersAreRefusedWithTheFiltersOwnError)
{
    QString mixed;
    for (int i = 0; i < 150; ++i)
        mixed += QStringLiteral("not (");
    mixed += QStringLiteral("Done") + QString(150, u')');
    const QString deep[] = {
        QString(1000000, u'('),
        chain(QStringLiteral("not"), QStringLiteral("not"), 500000) + " Done",
        mixed,  // 150 of each: only together do they pass the limit
        QStringLiteral("Name = '") + QString(1000000, u'x'),
        QStringLiteral("[") + QString(1000000, u'x'),
        QStringLiteral("Nr = ") + QString(1000000, u'9') + QStringLiteral("'"),
        chain(QStringLiteral("Nr = 1"), QStringLiteral("or"), 100000) + " or Nr =",
    };
    MemDataSet ds = labs();
    for (const QString &text : deep) {
        SCOPED_TRACE(text.left(20).toStdString());
        EXPECT_THROW(ds.setFilter(text), DataSetError);
    }
    // Long literals that do end are values like any other.
    const QString longName(100000, u'n');
    ds.setFilter(QStringLiteral("Name <> '") + longName + QStringLiteral("' and Nr < 100.") + QString(100000, u'0'));
    ds.setFiltered(true);
    EXPECT_EQ(visibleNrs(ds), QList<int>({1, 2, 3, 10}));
}

TEST(MemDataSetTest, NavigationSeesOnlyRowsThatPass)
{
    MemDataSet ds = labs();
    ds.setFilter(QStringLiteral("Nr <> 2"));
    ds.setFiltered(true);
    ds.first();
    EXPECT_TRUE(ds.bof());
    ds.next();
    EXPECT_EQ(ds.value(QStringLiteral("nr")).toInt(), 3);
    ds.next();
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.value(0).toInt(), 10);  // past the end it stays on the last row
    ds.prior();
    EXPECT_EQ(ds.value(0).toInt(), 3);
    ds.last();
    EXPECT_EQ(ds.value(0).toInt(), 10);
    EXPECT_EQ(ds.text(2), QStringLiteral("True"));
    EXPECT_EQ(ds.text(3), QStringLiteral("2019-12-31"));
}

TEST(MemDataSetTest, EditsGoThroughTheBufferUntilPosted)
{
    MemDataSet ds = labs();
    EXPECT_THROW(ds.setValue(1, QStringLiteral("x")), DataSetError);  // not in edit mode
    ds.next();
    ds.edit();
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("Söder"));
    EXPECT_EQ(ds.value(1).toString(), QStringLiteral("Söder"));
    ds.cancel();
    EXPECT_EQ(ds.value(1).toString(), QStringLiteral("Syd"));

    ds.edit();
    ds.setValue(1, QStringLiteral("Söder"));
    ds.next();  // moving posts
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    ds.prior();
    EXPECT_EQ(ds.value(1).toString(), QStringLiteral("Söder"));

    ds.insert();  // before the current row
    ds.setValue(0, 5);
    ds.post();
    EXPECT_EQ(visibleNrs(ds), QList<int>({1, 5, 2, 3, 10}));
    ds.append();
    ds.setValue(0, 11);
    ds.post();
    EXPECT_EQ(ds.value(0).toInt(), 11);
    ds.deleteRow();
    EXPECT_EQ(ds.value(0).toInt(), 10);  // the row before takes its place at the end
    EXPECT_EQ(visibleNrs(ds), QList<int>({1, 5, 2, 3, 10}));
}

TEST(MemDataSetTest, EditOfEmptyDatasetInsertsAndPostedRowHiddenByFilterGivesWay)
{
    MemDataSet empty({QStringLiteral("Nr")});
    empty.open();
    empty.edit();
    EXPECT_EQ(empty.state(), DataSetState::Insert);
    empty.setValue(0, 1);
    empty.post();
    EXPECT_EQ(empty.recordCount(), 1);

    MemDataSet ds = labs();
    ds.setFilter(QStringLiteral("Nr < 5"));
    ds.setFiltered(true);
    ds.edit();
    ds.setValue(0, 50);
    ds.post();
    EXPECT_EQ(ds.value(0).toInt(), 2);
    EXPECT_EQ(visibleNrs(ds), QList<int>({2, 3}));
}

TEST(MemDataSetTest, ClosedDatasetRefusesRowWorkAndCloseCancelsAnEdit)
{
    MemDataSet ds = labs();
    ds.edit();
    ds.setValue(0, 99);
    ds.close();
    EXPECT_FALSE(ds.active());
    EXPECT_THROW(ds.value(0), DataSetError);
    EXPECT_THROW(ds.first(), DataSetError);
    EXPECT_THROW(ds.edit(), DataSetError);
    ds.open();
    EXPECT_EQ(ds.value(0).toInt(), 1);
    EXPECT_THROW(ds.value(QStringLiteral("Missing")), DataSetError);
    EXPECT_THROW(ds.addField(QStringLiteral("nr")), DataSetError);
}

TEST(MemDataSetTest, BookmarksFollowRowsNotPositions)
{
    MemDataSet ds = labs();
    ds.next();
    ds.next();
    const auto mark = ds.bookmark();
    ASSERT_TRUE(mark);
    ds.first();
    ds.deleteRow();
    ds.gotoBookmark(*mark);
    EXPECT_EQ(ds.value(0).toInt(), 3);
    ds.setFilter(QStringLiteral("Nr <> 3"));
    ds.setFiltered(true);
    EXPECT_FALSE(ds.bookmarkValid(*mark));
    EXPECT_THROW(ds.gotoBookmark(*mark), DataSetError);
    ds.first();
    const auto shown = ds.bookmark();
    ASSERT_TRUE(shown);
    ds.close();
    EXPECT_FALSE(ds.bookmarkValid(*shown));  // a closed dataset has no row to go back to
}
