#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>

namespace vimo {

// Where a script puts an argument ("&1", "&2", ...).
enum class SqlArgumentPlace { Code, BlockComment, LineComment, BracketName, String, QuotedName };

// An argument that a script puts where its value cannot stand. Bare in the code, the value must
// be one regular identifier: a letter or "_" first (no variable, no temporary name), then
// letters, digits, "_", "@", "$", "#", no reserved word, at most 128 characters. In a block
// comment it must not open or close a comment: no "/*" or "*/", not empty, and neither first
// nor last a "/" or "*", which would pair with the comment's own characters. In a line comment
// it stands as it is and must hold no line end (CR or LF). In brackets, literals and names in
// double quotes, closed or not, the value is quoted for its place and takes anything.
//
// Where a value fits its place as SQL Server reads it, the ODBC driver on the way may still read
// it otherwise or not carry it, or not pass the batch on as built whatever the value, for an
// escape or "?" marker of the script's own in it (see OdbcDriverScan.h): such a value is refused
// too, driverFault() telling which.
enum class SqlDriverFault { None, ReadsValue, RewritesBatch };

class SqlArgumentError : public Exception {
public:
    SqlArgumentError(int number, SqlArgumentPlace place, QString value,
                     SqlDriverFault driverFault = SqlDriverFault::None);

    int number() const { return FNumber; }  // 1 for "&1"
    SqlArgumentPlace place() const { return FPlace; }  // where SQL Server reads it
    const QString &value() const { return FValue; }
    bool readByDriver() const { return FDriverFault != SqlDriverFault::None; }
    SqlDriverFault driverFault() const { return FDriverFault; }

private:
    int FNumber;
    SqlArgumentPlace FPlace;
    QString FValue;
    SqlDriverFault FDriverFault;
};

// Whether the value can stand where a script puts it, as SQL Server reads the place.
bool sqlArgumentFits(const QString &value, SqlArgumentPlace place);

// Raises SqlArgumentError for the first argument that one of the batches puts where it cannot
// stand, or where the driver would read the batch filled with it otherwise than SQL Server, or
// for the first argument of a batch that the driver would not pass on as built (an escape or
// marker of the script's own in it); numbers beyond the arguments are not arguments. Returns the
// batches with their arguments filled in (see SqlArgumentFill.h), as they go to the server.
QStringList checkSqlArguments(const QStringList &batches, const QStringList &arguments);

}  // namespace vimo
