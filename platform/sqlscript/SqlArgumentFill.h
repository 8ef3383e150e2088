#pragma once

#include "platform/sqlscript/SqlScriptArguments.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vimo {

// One "&N" of a batch that the filling replaced: the argument's number (1 for "&1") and the
// place where SQL Server reads it.
struct SqlArgumentUse {
    int number;
    SqlArgumentPlace place;
};

// A batch with its arguments filled in, and for each of its characters where it came from: the
// index of the use in `uses` that put it there, or -1 for the script's own text.
struct FilledSqlBatch {
    QString text;
    QVector<int> origin;
    QVector<SqlArgumentUse> uses;
};

// Replaces "&1", "&2", ... of the batch by the arguments, quoted for where each stands: inside a
// name in brackets with "]" doubled, inside a string literal with "'" doubled, inside a name in
// double quotes with "\"" doubled, also where the script leaves that name or literal unclosed;
// elsewhere (words of the statement, comments) as it stands. "&" takes all the digits after it;
// a number beyond the arguments is left as it stands, and the value put in is not read again.
FilledSqlBatch fillSqlArguments(const QString &batch, const QStringList &arguments);

}  // namespace vimo
