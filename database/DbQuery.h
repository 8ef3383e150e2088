#pragma once

#include "platform/odbc/DbConnection.h"
#include "platform/odbc/DbTypes.h"

#include <QString>
#include <QVariant>

// A read-only query on a connection: a statement with `:name` parameters whose first result
// set is held with a current row. Opening runs the statement (which connects a closed
// connection first) and moves to the first row; every result of the batch is read, so later
// errors of a batch are not lost. The connection is not owned and must outlive the query.
class TDbQuery {
public:
    explicit TDbQuery(vimo::DbConnection &AConnection, const QString &ASql = QString());

    void SetSql(const QString &ASql);
    const QString &Sql() const { return FSql; }

    // Sets a parameter's value, adding the parameter when the query has none of that name.
    void SetParam(const QString &AName, const QVariant &AValue);
    vimo::DbParams &Params() { return FParams; }

    // Runs the statement and keeps its first result set; raises when it returned none.
    void Open();
    void Close();
    bool Active() const { return FActive; }

    bool IsEmpty() const { return FRows.rows.isEmpty(); }
    int RecordCount() const { return int(FRows.rows.size()); }
    void First() { FRecNo = 0; }
    void Next();
    bool Eof() const { return FRecNo >= FRows.rows.size(); }
    // The current row's position from 0.
    int RecNo() const { return int(FRecNo); }

    // Values of the current row; raise when the query is closed, past its end or has no such
    // field.
    QVariant FieldByName(const QString &AName) const;
    QVariant Fields(int AIndex) const;

    const vimo::DbResultSet &ResultSet() const { return FRows; }

private:
    void RequireRow() const;

    vimo::DbConnection &FConnection;
    QString FSql;
    vimo::DbParams FParams;
    vimo::DbResultSet FRows;
    qsizetype FRecNo = 0;
    bool FActive = false;
};
