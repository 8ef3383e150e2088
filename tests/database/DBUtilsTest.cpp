#include "database/DBUtils.h"
#include "database/DbQuery.h"

#include "foundation/VimoBaseExceptions.h"
#include "tests/support/FakeMsSqlSession.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

const QString SSelectLabs = QStringLiteral("SELECT LabNr, LabName FROM Labs ORDER BY LabNr");

// A query opened over a fake session that answers with the given lab rows.
struct LabsQuery {
    FakeMsSqlSession session;
    TDbQuery query{session, SSelectLabs};

    explicit LabsQuery(const QVector<QVariantList> &rows)
    {
        session.expect(SSelectLabs).returnsRows({QStringLiteral("LabNr"), QStringLiteral("LabName")}, rows);
        query.Open();
    }
};

const QVector<QVariantList> SThreeLabs = {
    {1, QStringLiteral("Norr")}, {2, QStringLiteral("Syd")}, {3, QStringLiteral("Väst")}};

TEST(DBUtilsWalk, CallsOncePerRowInOrderAndEndsPastTheLastRow)
{
    struct Case {
        QVector<QVariantList> rows;
        QStringList expected;
    };
    const Case cases[] = {
        {{}, {}},
        {SThreeLabs, {QStringLiteral("Norr"), QStringLiteral("Syd"), QStringLiteral("Väst")}},
    };
    for (const Case &c : cases) {
        LabsQuery labs(c.rows);
        labs.query.Next();  // the walk starts from the first row wherever the query stands
        QStringList seen;
        TDBUtils::IterateDatasetNoResult(labs.query, [&] {
            seen << labs.query.FieldByName(QStringLiteral("LabName")).toString();
        });
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(labs.query.Eof());
    }
}

TEST(DBUtilsWalk, AnErrorOfTheProcedureEndsTheWalkOnItsRow)
{
    LabsQuery labs(SThreeLabs);
    int completed = 0;
    EXPECT_THROW(TDBUtils::IterateDatasetNoResult(labs.query,
                                                  [&] {
                                                      if (labs.query.RecNo() == 1)
                                                          RaiseBasError(QStringLiteral("trasig rad"));
                                                      ++completed;
                                                  }),
                 EVimoBasException);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(labs.query.FieldByName(QStringLiteral("LabNr")).toInt(), 2);
}

TEST(DBUtilsWalk, IterateDatasetStopsWhenTheFunctionSaysSo)
{
    LabsQuery labs(SThreeLabs);
    int calls = 0;
    EXPECT_EQ(TDBUtils::IterateDataset(labs.query, [&] { return ++calls > 5; }),
              TIterationResult::BrokenIteration);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(labs.query.RecNo(), 0);

    calls = 0;
    EXPECT_EQ(TDBUtils::IterateDataset(labs.query, [&] { return ++calls > 0; }),
              TIterationResult::FullyIterated);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(labs.query.Eof());
}

TEST(DBUtilsWalk, IndexedWalkPassesRowIndicesFromZero)
{
    LabsQuery labs(SThreeLabs);
    QList<int> indices;
    QList<int> labNrs;
    TDBUtils::IterateDatasetIndexed(labs.query, [&](int AIndex) {
        indices << AIndex;
        labNrs << labs.query.FieldByName(QStringLiteral("LabNr")).toInt();
    });
    EXPECT_EQ(indices, (QList<int>{0, 1, 2}));
    EXPECT_EQ(labNrs, (QList<int>{1, 2, 3}));
}

TEST(DBUtilsWalk, IsClosedOrEmpty)
{
    EXPECT_FALSE(TDBUtils::IsClosedOrEmpty<TDbQuery>(nullptr));
    LabsQuery full(SThreeLabs);
    EXPECT_FALSE(TDBUtils::IsClosedOrEmpty(&full.query));
    full.query.Close();
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&full.query));
    LabsQuery empty({});
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&empty.query));
}

TEST(DbQuery, ReadsParametersAndRefusesRowsItDoesNotHave)
{
    FakeMsSqlSession session;
    const QString sql = QStringLiteral("SELECT name FROM sys.databases WHERE name = :name");
    session.expect(sql).withParams({{QStringLiteral("name"), QStringLiteral("Lab1")}})
        .returnsRows({QStringLiteral("name")}, {{QStringLiteral("Lab1")}});
    TDbQuery query(session, sql);
    EXPECT_THROW(query.FieldByName(QStringLiteral("name")), Exception);  // not open yet
    query.SetParam(QStringLiteral("NAME"), QStringLiteral("Lab1"));
    query.Open();
    EXPECT_EQ(query.Fields(0).toString(), QStringLiteral("Lab1"));
    EXPECT_THROW(query.FieldByName(QStringLiteral("missing")), Exception);
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_THROW(query.Fields(0), Exception);
    session.verify();
}

TEST(DBUtilsParams, MissingParametersAreReportedByName)
{
    const DbParams src = {{QStringLiteral("LabNr"), 1}, {QStringLiteral("LabName"), QStringLiteral("Norr")}};
    const DbParams dest = {{QStringLiteral("LABNR"), 0}};
    try {
        TDBUtils::CheckMissingParamsInCopy(src, dest);
        FAIL() << "no error for the missing parameter";
    } catch (const EVimoInternalError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Parameter ej satt: LabName"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("TDBUtils.CheckParams")));
    }
    EXPECT_NO_THROW(TDBUtils::CheckMissingParamsInCopy(dest, src));

    DbParams params = dest;
    try {
        TDBUtils::SetParams(params, {QStringLiteral("LabNr"), QStringLiteral("DbName")},
                            {QMetaType::fromType<int>(), QMetaType::fromType<QString>()},
                            {5, QStringLiteral("Lab5")});
        FAIL() << "no error for the unknown name";
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Instr(), QStringLiteral("Fel i databasparameter"));
        EXPECT_EQ(e.Message(), QStringLiteral("Hittar inte parameternamn DbName"));
    }
    EXPECT_EQ(params.first().value.toInt(), 5);  // names before the unknown one are set

    DbParams unnamed = {{QStringLiteral("LabNr"), 0}, {QStringLiteral("Extra"), 0}};
    EXPECT_THROW(TDBUtils::SetParams(unnamed, {QStringLiteral("labnr")}, {QVariant(7)}), EVimoInfo);
}

TEST(DBUtilsParams, ValuesAreSetClearedAndComparedByName)
{
    DbParams params = TDBUtils::CreateParams({QStringLiteral("Nr"), QStringLiteral("Name")},
                                             {QMetaType::fromType<int>(), QMetaType::fromType<QString>()},
                                             {QStringLiteral("12")});
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params.at(0).value, QVariant(12));
    EXPECT_TRUE(params.at(1).value.isNull());
    EXPECT_EQ(params.at(1).value.metaType(), QMetaType::fromType<QString>());

    TDBUtils::SetParamValueIfExists(params, QStringLiteral("NAME"), QStringLiteral("Norr"));
    EXPECT_EQ(params.at(1).value.toString(), QStringLiteral("Norr"));
    TDBUtils::SetParamValueIfExists(params, QStringLiteral("name"), QString(""));
    EXPECT_TRUE(params.at(1).value.isNull());
    EXPECT_EQ(params.at(1).value.metaType(), QMetaType::fromType<QString>());
    TDBUtils::SetParamValueIfExists(params, QStringLiteral("Absent"), 3);
    EXPECT_EQ(params.size(), 2);

    EXPECT_TRUE(TDBUtils::AreEqualParamValuesIfExist(params, QStringLiteral("Absent"), 99));
    EXPECT_TRUE(TDBUtils::AreEqualParamValuesIfExist(params, QStringLiteral("nr"), 12));
    EXPECT_FALSE(TDBUtils::AreEqualParamValuesIfExist(params, QStringLiteral("nr"), 13));

    TDBUtils::SetParams(params, {QStringLiteral("name"), QStringLiteral("NR")}, {QStringLiteral("Syd"), 4});
    EXPECT_EQ(params.at(0).value.toInt(), 4);
    EXPECT_EQ(params.at(1).value.toString(), QStringLiteral("Syd"));
}

}  // namespace
