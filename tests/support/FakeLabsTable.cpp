/*
 * Builds the Labs table on a fake session and registers allowed answers for the four statement
 * texts, so code under test reaches the same rows that addLab, deleteLab and rows() touch
 * directly. Statements match by exact text. The write handlers consult FFailWrites at call time,
 * so setFailWrites works after construction.
 */
#include "tests/support/FakeLabsTable.h"

namespace vimo {

const QString FakeLabsTable::SelectSql = QStringLiteral("SELECT LabNr, LabName, DbName FROM Labs ORDER BY LabNr");
const QString FakeLabsTable::InsertSql =
    QStringLiteral("INSERT INTO [Labs] ([LabName], [DbName]) VALUES (:LabName, :DbName)");
const QString FakeLabsTable::UpdateSql = QStringLiteral("UPDATE [Labs] SET [LabName] = :LabName WHERE [LabNr] = :LabNr");
const QString FakeLabsTable::DeleteSql = QStringLiteral("DELETE FROM [Labs] WHERE [LabNr] = :LabNr");

namespace {

// Parameter names compare case-insensitively; a missing name gives a null QVariant, so an insert
// without DbName stores null.
QVariant paramValue(const DbParams &params, const QString &name)
{
    for (const DbParam &p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    return {};
}

DbResult rowCount(qint64 count)
{
    DbResult result;
    result.rowCounts.append(count);
    return result;
}

}  // namespace

FakeLabsTable::FakeLabsTable(FakeMsSqlSession &session) : FSession(session)
{
    FakeTable &labs = FSession.table(QStringLiteral("Labs"));
    labs.columns = QStringList{QStringLiteral("LabNr"), QStringLiteral("LabName"), QStringLiteral("DbName")};
    // Marking LabNr as the identity makes insertRow number new rows itself and ignore any LabNr
    // passed in.
    labs.identityColumn = QStringLiteral("LabNr");

    FSession.allow(SelectSql).does([](FakeMsSqlSession &s, const DbParams &) {
        return s.selectAll(QStringLiteral("Labs"));
    });
    FSession.allow(InsertSql).does([this](FakeMsSqlSession &s, const DbParams &params) {
        checkWrite();
        s.insertRow(QStringLiteral("Labs"), {{QStringLiteral("LabName"), paramValue(params, QStringLiteral("LabName"))},
                                             {QStringLiteral("DbName"), paramValue(params, QStringLiteral("DbName"))}});
        return rowCount(1);
    });
    FSession.allow(UpdateSql).does([this](FakeMsSqlSession &s, const DbParams &params) {
        checkWrite();
        const int index = indexOf(paramValue(params, QStringLiteral("LabNr")).toInt());
        // Index 1 is LabName in the column order set above, and DbName stays unchanged; e.g. LabNr
        // 3 found at row 0 gets rows[0][1] replaced.
        if (index >= 0)
            s.table(QStringLiteral("Labs")).rows[index][1] = paramValue(params, QStringLiteral("LabName"));
        // A number not in the table yields row count 0 and no error.
        return rowCount(index >= 0 ? 1 : 0);
    });
    FSession.allow(DeleteSql).does([this](FakeMsSqlSession &s, const DbParams &params) {
        checkWrite();
        const int index = indexOf(paramValue(params, QStringLiteral("LabNr")).toInt());
        if (index >= 0)
            s.table(QStringLiteral("Labs")).rows.remove(index);
        return rowCount(index >= 0 ? 1 : 0);
    });
}

int FakeLabsTable::addLab(const QString &labName, const QString &dbName)
{
    // Goes around the registered statements and checkWrite, so it works while writes are set to
    // fail and leaves no statement in the session's log; the qint64 identity is narrowed to int.
    return int(FSession.insertRow(QStringLiteral("Labs"),
                                  {{QStringLiteral("LabName"), labName}, {QStringLiteral("DbName"), dbName}}));
}

void FakeLabsTable::deleteLab(int labNr)
{
    const int index = indexOf(labNr);
    if (index >= 0)
        FSession.table(QStringLiteral("Labs")).rows.remove(index);
}

QStringList FakeLabsTable::rows() const
{
    QStringList result;
    // row.value answers an empty value for a short row instead of failing; e.g. number 2, name A,
    // db B gives "2|A|B".
    for (const QVariantList &row : FSession.table(QStringLiteral("Labs")).rows)
        result << QStringLiteral("%1|%2|%3").arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString());
    return result;
}

// Linear scan on the first column; -1 when absent.
int FakeLabsTable::indexOf(int labNr) const
{
    const FakeTable &labs = FSession.table(QStringLiteral("Labs"));
    for (int i = 0; i < labs.rows.size(); ++i)
        if (labs.rows.at(i).value(0).toInt() == labNr)
            return i;
    return -1;
}

void FakeLabsTable::checkWrite() const
{
    if (FFailWrites)
        throw FakeMsSqlSession::sqlError(229, QStringLiteral("The INSERT, UPDATE or DELETE permission was denied on the object 'Labs'."));
}

}  // namespace vimo
