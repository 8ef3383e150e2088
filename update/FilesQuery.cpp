/*
 * Keeps table Files in memory without its content column. Open runs SelectSql and turns each
 * result row into a TFileRow through RowFrom; the query then moves a current-row index over that
 * list. Each write goes straight to the database through the borrowed connection and is mirrored
 * in the list, so the rows stay in step without a reread. Content is fetched only on request, one
 * row at a time, by a separate select on the row's key. Every move and write except First and Next
 * needs an open query.
 */
#include "update/FilesQuery.h"

#include "foundation/VimoCommonStringUtils.h"
#include "platform/core/Exception.h"

#include <QIODevice>

namespace {

const char *const SInsertFile =
    "INSERT INTO Files (Unr, FileNumber, FileName, MasterVersion, FileVersion, Content, "
    "Description, Target) VALUES (:Unr, :FileNumber, :FileName, :MasterVersion, :FileVersion, "
    ":Content, :Description, :Target)";
const char *const SUpdateFile =
    "UPDATE Files SET FileName = :FileName, MasterVersion = :MasterVersion, "
    "FileVersion = :FileVersion, Content = :Content, Description = :Description, "
    "Target = :Target WHERE Unr = :Unr";
const char *const SDeleteFile = "DELETE FROM Files WHERE Unr = :Unr";
const char *const SSelectContent = "SELECT Content FROM Files WHERE Unr = :Unr";

QVariant NullText()
{
    // A null QVariant that keeps the QString type; it is used wherever MasterVersion has no value.
    return QVariant(QMetaType::fromType<QString>());
}

}  // namespace

QString TFilesQuery::SelectSql()
{
    return QStringLiteral(
        "SELECT Unr, FileNumber, FileName, MasterVersion, FileVersion, Updated, Description, "
        "Target FROM Files");
}

TFileRow TFilesQuery::RowFrom(const vimo::DbResultSet &ASet, int ARow)
{
    TFileRow row;
    row.Unr = ASet.value(ARow, QStringLiteral("Unr"));
    row.FileNumber = ASet.value(ARow, QStringLiteral("FileNumber")).toInt();
    row.FileName = ASet.value(ARow, QStringLiteral("FileName")).toString();
    const QVariant master = ASet.value(ARow, QStringLiteral("MasterVersion"));
    // A null master version stays typed null text; any other value is converted to its text form.
    row.MasterVersion = master.isNull() ? NullText() : QVariant(master.toString());
    row.FileVersion = ASet.value(ARow, QStringLiteral("FileVersion")).toString();
    row.Updated = ASet.value(ARow, QStringLiteral("Updated")).toDateTime();
    row.Description = ASet.value(ARow, QStringLiteral("Description")).toString();
    row.Target = ASet.value(ARow, QStringLiteral("Target")).toInt();
    return row;
}

void TFilesQuery::Open()
{
    // Close clears the old rows and sets the index to 0. After reading, the query stands on the
    // first row, or at Eof when the table is empty.
    Close();
    const vimo::DbResult result = FConnection.execute(SelectSql());
    const vimo::DbResultSet &set = result.first();
    for (int i = 0; i < set.rows.size(); ++i)
        FRows.append(RowFrom(set, i));
    FActive = true;
}

void TFilesQuery::Close()
{
    FRows.clear();
    FRecNo = 0;
    FActive = false;
}

void TFilesQuery::RequireActive() const
{
    if (!FActive)
        throw vimo::Exception(QStringLiteral("Frågan mot tabellen Files är inte öppen"));
}

void TFilesQuery::Next()
{
    // Next stops at Eof: calling it past the last row leaves the index equal to the row count.
    if (!Eof())
        ++FRecNo;
}

bool TFilesQuery::Locate(int AFileNumber)
{
    RequireActive();
    // Linear scan. With duplicate file numbers, the first row in the server's order is chosen.
    for (qsizetype i = 0; i < FRows.size(); ++i) {
        if (FRows.at(i).FileNumber == AFileNumber) {
            FRecNo = i;
            return true;
        }
    }
    return false;
}

const TFileRow &TFilesQuery::Current() const
{
    RequireActive();
    if (Eof())
        throw vimo::Exception(QStringLiteral("Frågan mot tabellen Files står inte på någon rad"));
    return FRows.at(FRecNo);
}

QByteArray TFilesQuery::ContentOfCurrent() const
{
    const vimo::DbResult result =
        FConnection.execute(QString::fromLatin1(SSelectContent), {{QStringLiteral("Unr"), Current().Unr}});
    return result.scalar().toByteArray();
}

vimo::DbParams TFilesQuery::ValueParams(const TFileRow &ARow, QIODevice &AContent)
{
    // Unr, and for inserts FileNumber, are added by the callers, because SUpdateFile changes
    // neither column.
    return {
        {QStringLiteral("FileName"), ARow.FileName},
        {QStringLiteral("MasterVersion"), ARow.MasterVersion.isNull() ? NullText() : ARow.MasterVersion},
        {QStringLiteral("FileVersion"), ARow.FileVersion},
        {QStringLiteral("Content"), &AContent},
        {QStringLiteral("Description"), ARow.Description},
        {QStringLiteral("Target"), ARow.Target},
    };
}

void TFilesQuery::Insert(const TFileRow &ARow, QIODevice &AContent)
{
    RequireActive();
    TFileRow row = ARow;
    // The key is made here, so the appended in-memory row carries the same key that was inserted.
    // Updated stays whatever ARow holds and is not read back.
    row.Unr = QString::fromLatin1(NewGuidAnsi());
    vimo::DbParams params = ValueParams(row, AContent);
    params.append({QStringLiteral("Unr"), row.Unr});
    params.append({QStringLiteral("FileNumber"), row.FileNumber});
    FConnection.execute(QString::fromLatin1(SInsertFile), params);
    FRows.append(row);
    // The new row goes at the end of the list regardless of the server's order, and it becomes
    // current.
    FRecNo = FRows.size() - 1;
}

void TFilesQuery::UpdateCurrent(const TFileRow &ARow, QIODevice &AContent)
{
    const TFileRow &current = Current();
    vimo::DbParams params = ValueParams(ARow, AContent);
    params.append({QStringLiteral("Unr"), current.Unr});
    FConnection.execute(QString::fromLatin1(SUpdateFile), params);
    // The in-memory copy keeps the old key, file number and time stamp, matching the columns
    // SUpdateFile leaves alone.
    TFileRow updated = ARow;
    updated.Unr = current.Unr;
    updated.FileNumber = current.FileNumber;
    updated.Updated = current.Updated;
    FRows[FRecNo] = updated;
}

void TFilesQuery::DeleteCurrent()
{
    const TFileRow &current = Current();
    FConnection.execute(QString::fromLatin1(SDeleteFile), {{QStringLiteral("Unr"), current.Unr}});
    // The index is kept, so the following row slides into place. Deleting the last row leaves the
    // query at Eof.
    FRows.removeAt(FRecNo);
}
