#pragma once

#include "platform/odbc/DbConnection.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

class QIODevice;

// One row of table Files as the query holds it: every column but the content, which is fetched
// for one row when asked for (a version's files run to hundreds of megabytes).
struct TFileRow {
    QVariant Unr;            // the key as the server gives it back (GUID or its braced text)
    int FileNumber = 0;
    QString FileName;
    QVariant MasterVersion;  // text, or null in every row but the master-version file's
    QString FileVersion;
    QDateTime Updated;
    QString Description;
    int Target = 0;
};

// The query over table Files: the rows in the server's order with a current row, and the
// writes of single rows, each sent to the database at once. Works on the connection it is
// given (not owned); the connection's open or closed state is its owner's business.
class TFilesQuery {
public:
    explicit TFilesQuery(vimo::DbConnection &AConnection) : FConnection(AConnection) {}

    // Reads every row (without content) and moves to the first one.
    void Open();
    void Close();
    bool Active() const { return FActive; }

    int RecordCount() const { return int(FRows.size()); }
    bool IsEmpty() const { return FRows.isEmpty(); }
    bool Eof() const { return FRecNo >= FRows.size(); }
    void First() { FRecNo = 0; }
    void Next();
    // Moves to the row of the file number; stays where it was and answers false when none.
    bool Locate(int AFileNumber);
    // The current row; raises when the query is closed or past its end.
    const TFileRow &Current() const;

    // The current row's content.
    QByteArray ContentOfCurrent() const;
    // Adds a row with a new key (braced upper-case GUID text); the content is read from the
    // device's current position to its end, in pieces. The new row becomes current.
    void Insert(const TFileRow &ARow, QIODevice &AContent);
    // Writes every column but the key and the time stamp into the current row.
    void UpdateCurrent(const TFileRow &ARow, QIODevice &AContent);
    // Deletes the current row; the row that followed becomes current.
    void DeleteCurrent();

    static QString SelectSql();

private:
    void RequireActive() const;
    static TFileRow RowFrom(const vimo::DbResultSet &ASet, int ARow);
    static vimo::DbParams ValueParams(const TFileRow &ARow, QIODevice &AContent);

    vimo::DbConnection &FConnection;
    QVector<TFileRow> FRows;
    qsizetype FRecNo = 0;
    bool FActive = false;
};
