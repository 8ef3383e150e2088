/*
 * Implements TDbQuery. Open runs the SQL with the collected parameters on the connection and keeps
 * the first result set. The current row is an index into that set, and Next moves it forward until
 * Eof. Values are read from the current row only, and RequireRow checks first that the query is
 * open and not past its end.
 */
#include "database/DbQuery.h"

#include "platform/core/Exception.h"

TDbQuery::TDbQuery(vimo::DbConnection &AConnection, const QString &ASql)
    : FConnection(AConnection), FSql(ASql)
{
}

void TDbQuery::SetSql(const QString &ASql)
{
    // Closing first drops the rows of the previous statement, so they can never be read under the
    // new SQL.
    Close();
    FSql = ASql;
}

void TDbQuery::SetParam(const QString &AName, const QVariant &AValue)
{
    for (vimo::DbParam &param : FParams) {
        // Names compare without regard to case; the first match is updated and its device cleared,
        // otherwise a new parameter is appended.
        if (param.name.compare(AName, Qt::CaseInsensitive) == 0) {
            param.value = AValue;
            param.device = nullptr;
            return;
        }
    }
    FParams.append(vimo::DbParam(AName, AValue));
}

void TDbQuery::Open()
{
    // Any rows already held are dropped before the statement runs, so a failing run leaves the
    // query closed.
    Close();
    const vimo::DbResult result = FConnection.execute(FSql, FParams);
    FRows = result.first();
    FRecNo = 0;
    FActive = true;
}

void TDbQuery::Close()
{
    FRows = vimo::DbResultSet();
    FRecNo = 0;
    FActive = false;
}

void TDbQuery::Next()
{
    // At the end Next does nothing, so the index never passes the row count.
    if (!Eof())
        ++FRecNo;
}

void TDbQuery::RequireRow() const
{
    // The closed check comes first, so a closed query reports "not open" rather than "no current
    // row".
    if (!FActive)
        throw vimo::Exception(QStringLiteral("The query is not open"));
    if (Eof())
        throw vimo::Exception(QStringLiteral("The query has no current row"));
}

QVariant TDbQuery::FieldByName(const QString &AName) const
{
    RequireRow();
    return FRows.value(int(FRecNo), AName);
}

QVariant TDbQuery::Fields(int AIndex) const
{
    RequireRow();
    const QVariantList &row = FRows.rows.at(FRecNo);
    // A bad index raises an error that names it instead of reading outside the row.
    if (AIndex < 0 || AIndex >= row.size())
        throw vimo::Exception(QStringLiteral("Field index %1 out of range").arg(AIndex));
    return row.at(AIndex);
}
