/*
 * Tests TDBUtils and TDbQuery: SQL queries are answered by a FakeMsSqlSession, and in-memory
 * MemDataSet tables stand in for tables. Both fixtures hold the same three labs, Nr 1 to 3, so
 * cursor positions and counts can be checked against known rows. The tests cover several areas:
 * the dataset walks and where they leave the cursor; parameter lists matched by name without
 * regard to case; filter switching and how the old filter comes back, including after an error;
 * field and record copying; operations on lists of datasets; and argument conversion and datasets
 * read from the program's resources.
 */
#include "database/DBUtils.h"
#include "database/DbQuery.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoUtilObj.h"
#include "tests/support/FakeMsSqlSession.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

// One text serves as both the fake session's expectation and the query's SQL, so the two always
// match when Open runs.
const QString SSelectLabs = QStringLiteral("SELECT LabNr, LabName FROM Labs ORDER BY LabNr");

// A query opened over a fake session that answers with the given lab rows.
struct LabsQuery {
    // Declared before query on purpose: members are built in declaration order, and the query's
    // initializer needs a constructed session.
    FakeMsSqlSession session;
    TDbQuery query{session, SSelectLabs};

    // The expectation must be registered before Open. After construction the query is open on its
    // first row, and tests read fields without moving it.
    explicit LabsQuery(const QVector<QVariantList> &rows)
    {
        session.expect(SSelectLabs).returnsRows({QStringLiteral("LabNr"), QStringLiteral("LabName")}, rows);
        query.Open();
    }
};

// Each row gives LabNr then LabName, in the column order that LabsQuery registers.
const QVector<QVariantList> SThreeLabs = {
    {1, QStringLiteral("Norr")}, {2, QStringLiteral("Syd")}, {3, QStringLiteral("Väst")}};

TEST(DBUtilsWalk, CallsOncePerRowInOrderAndEndsPastTheLastRow)
{
    // The empty case checks two things: the procedure is never called, and the query still ends at
    // Eof.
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
        // Moving to row two first proves the walk rewinds, because "Norr" from row one is still
        // expected in the result.
        labs.query.Next();  // the walk starts from the first row wherever the query stands
        QStringList seen;
        TDBUtils::IterateDatasetNoResult(labs.query, [&] {
            seen << labs.query.FieldByName(QStringLiteral("LabName")).toString();
        });
        EXPECT_EQ(seen, c.expected);
        // After a full walk the cursor is past the last row, not on it.
        EXPECT_TRUE(labs.query.Eof());
    }
}

TEST(DBUtilsWalk, AnErrorOfTheProcedureEndsTheWalkOnItsRow)
{
    // RecNo counts from zero. The procedure completes on RecNo 0, then raises on RecNo 1, the lab
    // with LabNr 2.
    LabsQuery labs(SThreeLabs);
    int completed = 0;
    EXPECT_THROW(TDBUtils::IterateDatasetNoResult(labs.query,
                                                  [&] {
                                                      if (labs.query.RecNo() == 1)
                                                          RaiseBasError(QStringLiteral("trasig rad"));
                                                      ++completed;
                                                  }),
                 EVimoBasException);
    // The error ends the walk at once. It reaches the caller unchanged and leaves the cursor on
    // the failing row, as the next check shows.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(labs.query.FieldByName(QStringLiteral("LabNr")).toInt(), 2);
}

TEST(DBUtilsWalk, IterateDatasetStopsWhenTheFunctionSaysSo)
{
    LabsQuery labs(SThreeLabs);
    int calls = 0;
    // A function result of false stops the walk: 1 > 5 is false on the first call, so the walk
    // breaks on row 0.
    EXPECT_EQ(TDBUtils::IterateDataset(labs.query, [&] { return ++calls > 5; }),
              TIterationResult::BrokenIteration);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(labs.query.RecNo(), 0);

    calls = 0;
    // Returning true keeps the walk going, so all three rows are visited and the result reports a
    // full iteration.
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
    // The index is a counter of calls, starting at zero, and it runs in step with the rows: index
    // 0 goes with LabNr 1.
    TDBUtils::IterateDatasetIndexed(labs.query, [&](int AIndex) {
        indices << AIndex;
        labNrs << labs.query.FieldByName(QStringLiteral("LabNr")).toInt();
    });
    EXPECT_EQ(indices, (QList<int>{0, 1, 2}));
    EXPECT_EQ(labNrs, (QList<int>{1, 2, 3}));
}

TEST(DBUtilsWalk, IsClosedOrEmpty)
{
    // The explicit template argument is needed because a bare nullptr gives no type to deduce. A
    // null pointer counts as neither closed nor empty.
    EXPECT_FALSE(TDBUtils::IsClosedOrEmpty<TDbQuery>(nullptr));
    LabsQuery full(SThreeLabs);
    EXPECT_FALSE(TDBUtils::IsClosedOrEmpty(&full.query));
    full.query.Close();
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&full.query));
    LabsQuery empty({});
    // An open dataset with no rows counts the same as a closed one.
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&empty.query));
}

TEST(DbQuery, ReadsParametersAndRefusesRowsItDoesNotHave)
{
    FakeMsSqlSession session;
    const QString sql = QStringLiteral("SELECT name FROM sys.databases WHERE name = :name");
    session.expect(sql).withParams({{QStringLiteral("name"), QStringLiteral("Lab1")}})
        .returnsRows({QStringLiteral("name")}, {{QStringLiteral("Lab1")}});
    TDbQuery query(session, sql);
    // Reading a field before Open throws instead of returning an empty value.
    EXPECT_THROW(query.FieldByName(QStringLiteral("name")), Exception);  // not open yet
    // "NAME" still reaches the ":name" parameter that the expectation lists, so parameter names
    // match without regard to case.
    query.SetParam(QStringLiteral("NAME"), QStringLiteral("Lab1"));
    query.Open();
    // Fields reads by column position, while FieldByName reads by column name.
    EXPECT_EQ(query.Fields(0).toString(), QStringLiteral("Lab1"));
    EXPECT_THROW(query.FieldByName(QStringLiteral("missing")), Exception);
    query.Next();
    EXPECT_TRUE(query.Eof());
    // At Eof the query has no current row, so positional access throws too.
    EXPECT_THROW(query.Fields(0), Exception);
    // verify checks that the expected statement was actually run with the listed parameters.
    session.verify();
}

TEST(DBUtilsParams, MissingParametersAreReportedByName)
{
    const DbParams src = {{QStringLiteral("LabNr"), 1}, {QStringLiteral("LabName"), QStringLiteral("Norr")}};
    const DbParams dest = {{QStringLiteral("LABNR"), 0}};
    try {
        // LabNr finds LABNR without regard to case. LabName has no counterpart in dest, so it is
        // the name reported.
        TDBUtils::CheckMissingParamsInCopy(src, dest);
        FAIL() << "no error for the missing parameter";
    } catch (const EVimoInternalError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Parameter ej satt: LabName"))) << e.Message().toStdString();
        // The message also names the check routine it came from.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("TDBUtils.CheckParams")));
    }
    // The check runs one way only: every name in dest (just LABNR) exists in src, so no error is
    // raised.
    EXPECT_NO_THROW(TDBUtils::CheckMissingParamsInCopy(dest, src));

    DbParams params = dest;
    try {
        // SetParams works through the names in order. LabNr is set before DbName fails, and
        // nothing is rolled back.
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
    // Here "labnr" matches, but Extra gets no name, and the test expects EVimoInfo for that.
    EXPECT_THROW(TDBUtils::SetParams(unnamed, {QStringLiteral("labnr")}, {QVariant(7)}), EVimoInfo);
}

TEST(DBUtilsParams, ValuesAreSetClearedAndComparedByName)
{
    // There are fewer values than names. "12" is converted to int through the declared type, and
    // Name gets a null value that still keeps its QString type.
    DbParams params = TDBUtils::CreateParams({QStringLiteral("Nr"), QStringLiteral("Name")},
                                             {QMetaType::fromType<int>(), QMetaType::fromType<QString>()},
                                             {QStringLiteral("12")});
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params.at(0).value, QVariant(12));
    EXPECT_TRUE(params.at(1).value.isNull());
    EXPECT_EQ(params.at(1).value.metaType(), QMetaType::fromType<QString>());

    TDBUtils::SetParamValueIfExists(params, QStringLiteral("NAME"), QStringLiteral("Norr"));
    EXPECT_EQ(params.at(1).value.toString(), QStringLiteral("Norr"));
    // An empty string does not store "": it nulls the value and keeps the type.
    TDBUtils::SetParamValueIfExists(params, QStringLiteral("name"), QString(""));
    EXPECT_TRUE(params.at(1).value.isNull());
    EXPECT_EQ(params.at(1).value.metaType(), QMetaType::fromType<QString>());
    // An absent name is ignored; no parameter is added.
    TDBUtils::SetParamValueIfExists(params, QStringLiteral("Absent"), 3);
    EXPECT_EQ(params.size(), 2);

    // With no parameter of that name there is nothing to compare, so the answer is true whatever
    // the value.
    EXPECT_TRUE(TDBUtils::AreEqualParamValuesIfExist(params, QStringLiteral("Absent"), 99));
    EXPECT_TRUE(TDBUtils::AreEqualParamValuesIfExist(params, QStringLiteral("nr"), 12));
    EXPECT_FALSE(TDBUtils::AreEqualParamValuesIfExist(params, QStringLiteral("nr"), 13));

    // Names are matched, not positions: "name" comes first here but sets the second parameter.
    TDBUtils::SetParams(params, {QStringLiteral("name"), QStringLiteral("NR")}, {QStringLiteral("Syd"), 4});
    EXPECT_EQ(params.at(0).value.toInt(), 4);
    EXPECT_EQ(params.at(1).value.toString(), QStringLiteral("Syd"));
}

}  // namespace

namespace {

// Nr, Name, Note
struct Labs {
    // The constructor never sets Note, so it is null on every row. Later tests depend on this,
    // such as the filter "Note is null" and copying a null Note.
    MemDataSet ds{{QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("Note")}};

    Labs()
    {
        // The name literals are UTF-8 chars, hence fromUtf8, which keeps "Väst" intact.
        for (const auto &[nr, name] : {std::pair(1, "Norr"), std::pair(2, "Syd"), std::pair(3, "Väst")}) {
            DataRow row;
            row.setValue(0, nr);
            row.setValue(1, QString::fromUtf8(name));
            ds.appendRow(row);
        }
        // Rows are appended before open, so the dataset starts active on its first row, Nr 1.
        ds.open();
    }
};

}  // namespace

TEST(DBUtilsFilter, FiltererPutsTheOldFilterBackUnlessTheNewOneIsKept)
{
    Labs labs;
    TDBUtils::SetFilter(labs.ds, QStringLiteral("Nr > 1"));
    EXPECT_TRUE(labs.ds.filtered());
    {
        // With keep set to false, the new filter holds only while the filterer lives. On
        // destruction the filter "Nr > 1" comes back with its two rows.
        const TDSFilterer filterer(labs.ds, QStringLiteral("Nr = 3"), false);
        EXPECT_EQ(labs.ds.recordCount(), 1);
    }
    EXPECT_EQ(labs.ds.filter(), QStringLiteral("Nr > 1"));
    EXPECT_EQ(labs.ds.recordCount(), 2);
    {
        // ClearCreate removes the filter for as long as the returned pointer is held. Once the
        // pointer goes out of scope, filtered is true again.
        const std::shared_ptr<IDSFilterer> cleared = TDSFilterer::ClearCreate(labs.ds);
        EXPECT_FALSE(labs.ds.filtered());
        EXPECT_EQ(labs.ds.recordCount(), 3);
    }
    EXPECT_TRUE(labs.ds.filtered());
    { const TDSFilterer kept(labs.ds, QStringLiteral("Nr = 1"), true); }
    EXPECT_EQ(labs.ds.filter(), QStringLiteral("Nr = 1"));
    // A filter that cannot be read changes nothing.
    EXPECT_THROW(TDSFilterer(labs.ds, QStringLiteral("Nr ="), false), DataSetError);
    EXPECT_EQ(labs.ds.filter(), QStringLiteral("Nr = 1"));
    TDBUtils::RemoveFilter(labs.ds);
    EXPECT_TRUE(labs.ds.filter().isEmpty());
    EXPECT_FALSE(labs.ds.filtered());
    // An empty filter text leaves the dataset unfiltered instead of filtered by nothing.
    TDBUtils::SetFilter(labs.ds, QString());
    EXPECT_FALSE(labs.ds.filtered());
}

TEST(DBUtilsFilter, QuestionsUnderAnotherFilterLeaveTheFilterAsItWas)
{
    Labs labs;
    TDBUtils::SetFilter(labs.ds, QStringLiteral("Nr = 1"));
    // The question is put to all rows, not only those passing "Nr = 1": "Syd" is found even though
    // the current filter hides it.
    EXPECT_TRUE(TDBUtils::HasFilteredValue(labs.ds, QStringLiteral("Name = 'Syd'"), false));
    EXPECT_FALSE(TDBUtils::HasFilteredValue(labs.ds, QStringLiteral("Name = 'Öst'"), false));
    EXPECT_EQ(labs.ds.filter(), QStringLiteral("Nr = 1"));
    // With keep set to true, the question's filter stays in place afterwards.
    EXPECT_TRUE(TDBUtils::HasFilteredValue(labs.ds, QStringLiteral("Nr = 3"), true));
    EXPECT_EQ(labs.ds.filter(), QStringLiteral("Nr = 3"));

    TDBUtils::SetFilter(labs.ds, QStringLiteral("Nr = 7"));
    EXPECT_TRUE(labs.ds.isEmpty());
    // The filter "Nr = 7" hides every row, but three rows exist underneath, so the dataset is not
    // empty when unfiltered. The check also leaves the filter on.
    EXPECT_FALSE(TDBUtils::IsDSEmptyUnfiltered(labs.ds));
    EXPECT_TRUE(labs.ds.filtered());
    MemDataSet none({QStringLiteral("Nr")});
    none.open();
    EXPECT_TRUE(TDBUtils::IsDSEmptyUnfiltered(none));
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&none));
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&labs.ds));  // no row passes its filter
    // The cast gives the template its type. A null pointer is false here as well.
    EXPECT_FALSE(TDBUtils::IsClosedOrEmpty(static_cast<const MemDataSet *>(nullptr)));
}

TEST(DBUtilsFilter, ProceduresRunUnderTheirFilterAndTheOldOneComesBackAfterAnError)
{
    Labs labs;
    TDBUtils::SetFilter(labs.ds, QStringLiteral("Nr = 2"));
    int seen = 0;
    // The procedure sees "Nr >= 2" in place of "Nr = 2", which gives two rows.
    TDBUtils::ExecProcOnChangedFilter(labs.ds, QStringLiteral("Nr >= 2"), [&] { seen = labs.ds.recordCount(); });
    EXPECT_EQ(seen, 2);
    EXPECT_THROW(TDBUtils::ExecProcOnChangedFilter(labs.ds, QStringLiteral("Nr = 1"),
                                                   [] { throw vimo::Exception(QStringLiteral("x")); }),
                 vimo::Exception);
    // Although the procedure raised, the old filter and its single row are back.
    EXPECT_EQ(labs.ds.filter(), QStringLiteral("Nr = 2"));
    EXPECT_EQ(labs.ds.recordCount(), 1);

    // The current row is found again after the procedure walked the unfiltered rows.
    EXPECT_EQ(labs.ds.value(0).toInt(), 2);
    // While the procedure runs, the filter is off and controls are disabled. Moving to the last
    // row inside it does not move the caller's row.
    TDBUtils::ExecProcOnRemovedFilter(labs.ds, [&] {
        EXPECT_TRUE(labs.ds.controlsDisabled());
        EXPECT_EQ(labs.ds.recordCount(), 3);
        labs.ds.last();
    });
    EXPECT_FALSE(labs.ds.controlsDisabled());
    EXPECT_TRUE(labs.ds.filtered());
    EXPECT_EQ(labs.ds.value(0).toInt(), 2);
    // A row that is gone is not returned to; an error still restores everything.
    EXPECT_THROW(TDBUtils::ExecProcOnRemovedFilter(labs.ds, [&] {
                     labs.ds.first();
                     labs.ds.next();
                     // Under "Nr = 2" this deletes the caller's current row, Nr 2. Afterwards the
                     // filter remains, no row passes it, and there is no row to return to.
                     labs.ds.deleteRow();
                     throw vimo::Exception(QStringLiteral("x"));
                 }),
                 vimo::Exception);
    EXPECT_FALSE(labs.ds.controlsDisabled());
    EXPECT_TRUE(labs.ds.filtered());
    EXPECT_TRUE(labs.ds.isEmpty());
}

// A procedure may close the dataset or reopen it: the filter switch comes back in any case, the
// row only when the open dataset still has it, and the procedure's own error is the one raised.
TEST(DBUtilsFilter, RemovedFilterRestoresOnlyWhatStillExists)
{
    // Each case starts on Nr 3, the last row that passes "Nr >= 2".
    const struct {
        const char *what;
        std::function<void(MemDataSet &)> proc;
        QString error;  // what the call raises
        int row;        // the current row's Nr afterwards, 0 for a closed dataset
    } cases[] = {
        {"closes", [](MemDataSet &ds) { ds.close(); }, {}, 0},
        {"closes and raises",
         [](MemDataSet &ds) {
             ds.close();
             throw vimo::Exception(QStringLiteral("stängde"));
         },
         QStringLiteral("stängde"), 0},
        {"closes while editing",
         [](MemDataSet &ds) {
             ds.edit();
             ds.close();
         },
         {}, 0},
        {"reopens on another row",
         [](MemDataSet &ds) {
             ds.close();
             ds.open();
         },
         {}, 3},
    };
    // A fresh Labs for each case keeps the procedures from affecting one another.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Labs labs;
        TDBUtils::SetFilter(labs.ds, QStringLiteral("Nr >= 2"));
        labs.ds.last();
        QString error;
        try {
            // Only vimo::Exception is caught, so the message of the procedure's own error reaches
            // the check. Without an error, the message stays empty.
            TDBUtils::ExecProcOnRemovedFilter(labs.ds, [&] { c.proc(labs.ds); });
        } catch (const vimo::Exception &E) {
            error = E.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(labs.ds.controlsDisabled());
        EXPECT_TRUE(labs.ds.filtered());
        // The dataset is active only in the reopen case. Closing inside the procedure is not
        // undone, but the filter is still restored.
        EXPECT_EQ(labs.ds.active(), c.row != 0);
        if (labs.ds.active()) {
            // After the reopen, the cursor returns to Nr 3, the row it was on before the call.
            EXPECT_EQ(labs.ds.value(0).toInt(), c.row);
        }
    }
}

TEST(DBUtilsRecords, FieldValuesChangeOnlyWhenTheyDiffer)
{
    Labs labs;
    // Field names are found without regard to case: "name" finds Name.
    const DataSetField name = labs.ds.fieldByName(QStringLiteral("name"));
    // Setting the same value is a no-op and never calls edit.
    TDBUtils::SetFieldValue(name, QStringLiteral("Norr"));
    EXPECT_EQ(labs.ds.state(), DataSetState::Browse);  // same value: not even put in edit mode
    TDBUtils::SetFieldValue(name, QStringLiteral("Nord"));
    EXPECT_EQ(labs.ds.state(), DataSetState::Edit);
    EXPECT_EQ(name.value().toString(), QStringLiteral("Nord"));
    // This overload copies another field's value, here the edited Name.
    TDBUtils::SetFieldValue(labs.ds.fieldByName(QStringLiteral("Note")), name);
    EXPECT_EQ(labs.ds.value(2).toString(), QStringLiteral("Nord"));

    const DataSetField note = labs.ds.fieldByName(QStringLiteral("Note"));
    // Surrounding blanks are kept; only text that is all whitespace becomes null.
    TDBUtils::SetTextFieldValue(note, QStringLiteral("  two blanks kept  "));
    EXPECT_EQ(note.value().toString(), QStringLiteral("  two blanks kept  "));
    TDBUtils::SetTextFieldValue(note, QStringLiteral(" \t "));
    EXPECT_TRUE(note.isNull());
    // CheckPost posts the pending edit and returns the dataset to Browse.
    TDBUtils::CheckPost(labs.ds);
    EXPECT_EQ(labs.ds.state(), DataSetState::Browse);
    EXPECT_EQ(labs.ds.value(1).toString(), QStringLiteral("Nord"));
}

TEST(DBUtilsRecords, CopyingBetweenDatasetsByFieldName)
{
    Labs labs;
    MemDataSet dest({QStringLiteral("NAME"), QStringLiteral("nr"), QStringLiteral("Other"),
                     QStringLiteral("Note")});
    dest.open();
    // The destination must be in insert or edit mode, as the last check of this test shows.
    dest.append();
    dest.setValue(2, QStringLiteral("kept"));
    dest.setValue(3, QStringLiteral("cleared"));
    // The source is on its first row, Norr. Fields are matched by name without regard to case, and
    // the excluded list matches the same way.
    TDBUtils::CopyRec(labs.ds, dest, {QStringLiteral("NR")});
    EXPECT_EQ(dest.value(0).toString(), QStringLiteral("Norr"));
    EXPECT_TRUE(dest.value(1).isNull());  // excluded, names compared without regard to case
    EXPECT_EQ(dest.value(2).toString(), QStringLiteral("kept"));  // not in the source
    EXPECT_TRUE(dest.value(3).isNull());  // the source's Note is null

    dest.setValue(3, QStringLiteral("cleared"));
    labs.ds.next();
    // Only the listed fields are copied. "Missing" is in neither dataset and raises no error.
    TDBUtils::CopyFieldsInList(labs.ds, dest, {QStringLiteral("nr"), QStringLiteral("Note"),
                                               QStringLiteral("Missing")});
    EXPECT_EQ(dest.value(1).toInt(), 2);
    EXPECT_TRUE(dest.value(3).isNull());  // empty source text clears
    EXPECT_EQ(dest.value(0).toString(), QStringLiteral("Norr"));  // not in the list

    MemDataSet browsing({QStringLiteral("Name")});
    // The dataset has a row, so the failure below comes from its Browse state, not from a lack of
    // rows.
    browsing.appendRow(DataRow());
    browsing.open();
    EXPECT_THROW(TDBUtils::CopyRec(labs.ds, browsing, {}), DataSetError);  // not in edit mode
}

TEST(DBUtilsRecords, ListsArePostedCancelledOpenedAndClosed)
{
    Labs a;
    Labs b;
    a.ds.edit();
    a.ds.setValue(1, QStringLiteral("A"));
    b.ds.edit();
    b.ds.setValue(1, QStringLiteral("B"));
    // Null entries in the list are skipped.
    TDBUtils::PostDSLista({&a.ds, nullptr});
    // Cancelling drops b's edit, so Name reads "Norr" again.
    TDBUtils::CancelDSLista({&b.ds});
    EXPECT_EQ(a.ds.value(1).toString(), QStringLiteral("A"));
    EXPECT_EQ(b.ds.value(1).toString(), QStringLiteral("Norr"));
    EXPECT_EQ(b.ds.state(), DataSetState::Browse);

    TDBUtils::CloseDSLista({&a.ds, &b.ds});
    EXPECT_FALSE(a.ds.active());
    EXPECT_FALSE(b.ds.active());
    EXPECT_NO_THROW(TDBUtils::CheckPost(a.ds));  // closed: nothing to post
    // true opens every listed dataset and false closes them.
    TDBUtils::OpenOrCloseTableList({&a.ds, &b.ds}, true);
    EXPECT_TRUE(a.ds.active() && b.ds.active());
    TDBUtils::OpenOrCloseTableList({&b.ds}, false);
    EXPECT_FALSE(b.ds.active());
    EXPECT_TRUE(TDBUtils::IsClosedOrEmpty(&b.ds));
}

// Arguments of the kinds a parameter takes come back as values; any other kind is refused
// with its number.
TEST(DBUtilsParams, ArgumentValuesByKind)
{
    // Values of plain scalar, text, date and null kinds are accepted. Chars and byte arrays come
    // back as QString, a float comes back as 1.5, and a null stays null.
    const QVariantList args = {7, true, QChar(u'Ö'), 2.5, QStringLiteral("text"), QByteArray("\xe5t"),
                               qlonglong(9000000000LL), QVariant(), QDate(2024, 2, 29), float(1.5),
                               QVariant::fromValue(char('\xe4'))};
    const QVariantList expected = {7, true, QStringLiteral("Ö"), 2.5, QStringLiteral("text"),
                                   QStringLiteral("åt"), qlonglong(9000000000LL), QVariant(),
                                   QDate(2024, 2, 29), 1.5, QStringLiteral("ä")};
    for (int i = 0; i < args.size(); ++i)
        EXPECT_EQ(TDBUtils::GetArgValue(args, i), expected[i]) << i;

    int object = 0;
    // A pointer, a string list and a variant list are refused. Each message carries the refused
    // value's type id.
    const QVariantList refused = {QVariant::fromValue(static_cast<void *>(&object)),
                                  QStringList{QStringLiteral("a")}, QVariantList{1}};
    for (int i = 0; i < refused.size(); ++i) {
        try {
            TDBUtils::GetArgValue(refused, i);
            ADD_FAILURE() << "kind accepted: " << refused[i].typeName();
        } catch (const EVimoBasException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Felaktig datatyp i parameter (%1)")
                                       .arg(refused[i].metaType().id()));
        }
    }
    // An index equal to the count is out of range and raises the same exception type.
    EXPECT_THROW(TDBUtils::GetArgValue(args, int(args.size())), EVimoBasException);

    // Parameters set from arguments take them through the same rule.
    DbParams params = {{QStringLiteral("Name"), QVariant()}};
    // The byte array passes through GetArgValue's conversion, so the parameter holds a QString.
    TDBUtils::SetParams(params, {QStringLiteral("name")}, {QByteArray("V\xe4st")});
    EXPECT_EQ(params.first().value, QVariant(QStringLiteral("Väst")));
    // A refused kind raises EVimoBasException here, not the EVimoInfo that an unknown name gives.
    EXPECT_THROW(TDBUtils::SetParams(params, {QStringLiteral("name")}, {QStringList()}), EVimoBasException);
}

// A dataset file the program carries, read with its change log applied.
TEST(DBUtilsResource, DatasetFromTheProgramsResource)
{
    // The call returns an owned dataset that is already active, or throws, as the last check
    // shows.
    const std::unique_ptr<MemDataSet> steps = TDBUtils::CreateCDSFromResource(QStringLiteral("steps"));
    ASSERT_TRUE(steps);
    EXPECT_TRUE(steps->active());
    QStringList rows;
    for (steps->first(); !steps->eof(); steps->next())
        rows << steps->text(0) + " " + steps->text(steps->requireField(QStringLiteral("sqltext")));
    // The expected rows show that line breaks inside a text survive, that non-ASCII text survives,
    // and that a row can have an empty sqltext.
    EXPECT_EQ(rows, QStringList({"101 CREATE TABLE T1 (a int)\r\nGO\r\nINSERT INTO T1 VALUES (1)",
                                 "102 UPDATE T1 SET a = 2 -- åäö €", "103 "}));
    EXPECT_THROW(TDBUtils::CreateCDSFromResource(QStringLiteral("NoSuchData")), EResNotFound);
}

// The walks go over the rows the in-memory dataset's filter passes and end past the last one.
TEST(DBUtilsWalk, InMemoryDatasetIsWalkedOverTheRowsItsFilterPasses)
{
    Labs labs;
    // This filter hides Syd, so only Norr and Väst remain for every walk below.
    TDBUtils::SetFilter(labs.ds, QStringLiteral("Nr <> 2"));
    QStringList names;
    TDBUtils::IterateDatasetNoResult(labs.ds, [&] { names << labs.ds.text(1); });
    EXPECT_EQ(names, QStringList({"Norr", "Väst"}));
    EXPECT_TRUE(labs.ds.eof());
    int calls = 0;
    // As with the query, a false result stops the walk after the first row.
    EXPECT_EQ(TDBUtils::IterateDataset(labs.ds, [&] { return ++calls > 1; }), TIterationResult::BrokenIteration);
    EXPECT_EQ(calls, 1);
    QList<int> indices;
    // Indices count the rows the filter passes, not their positions among all rows.
    TDBUtils::IterateDatasetIndexed(labs.ds, [&](int AIndex) { indices << AIndex; });
    EXPECT_EQ(indices, QList<int>({0, 1}));
    // A procedure that edits a row posts it when the walk moves on.
    TDBUtils::IterateDatasetNoResult(labs.ds, [&] {
        labs.ds.edit();
        // No explicit post is made; moving to the next row posts the edit.
        labs.ds.setValue(2, labs.ds.text(1) + "!");
    });
    TDBUtils::RemoveFilter(labs.ds);
    QStringList notes;
    TDBUtils::IterateDatasetNoResult(labs.ds, [&] { notes << labs.ds.text(2); });
    // Syd was hidden during the edit walk, so its Note stays empty.
    EXPECT_EQ(notes, QStringList({"Norr!", "", "Väst!"}));
}

// A walk whose procedure puts rows out of its filter visits every row once: an edited row that
// leaves the filter gives way to the next row, and a hidden row inserted before the current one
// leaves the cursor on the row it was on.
TEST(DBUtilsWalk, RowsPutOutOfTheFilterSkipNoneAndRepeatNone)
{
    const struct {
        const char *what;
        std::function<void(MemDataSet &)> proc;
        int shownAfter;  // rows the filter passes afterwards
        int rowsAfter;   // all rows afterwards
    } cases[] = {
        {"edits",
         [](MemDataSet &ds) {
             // Setting Note moves the current row out of the "Note is null" filter. The walk must
             // then continue from the row that takes its place.
             TDBUtils::SetFieldValue(ds.fieldByName(QStringLiteral("Note")), QStringLiteral("seen"));
         },
         0, 3},
        {"inserts",
         [](MemDataSet &ds) {
             // The inserted row has a Note, so the filter hides it. The test shows it is added
             // before the current row, because the total becomes six and the visits stay three.
             ds.insert();
             ds.setValue(2, QStringLiteral("new"));
         },
         3, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Labs labs;
        TDBUtils::SetFilter(labs.ds, QStringLiteral("Note is null"));
        QStringList visited;
        EXPECT_NO_THROW(TDBUtils::IterateDatasetNoResult(labs.ds, [&] {
            visited << labs.ds.text(1);
            // A fourth visit means a row came round again. The throw ends what would otherwise be
            // an endless walk, and EXPECT_NO_THROW reports it as a failure.
            if (visited.size() > 3)
                throw vimo::Exception(QStringLiteral("a row was visited again"));
            c.proc(labs.ds);
        }));
        EXPECT_EQ(visited, QStringList({"Norr", "Syd", "Väst"}));
        EXPECT_EQ(labs.ds.recordCount(), c.shownAfter);
        TDBUtils::RemoveFilter(labs.ds);
        EXPECT_EQ(labs.ds.recordCount(), c.rowsAfter);
    }
}
