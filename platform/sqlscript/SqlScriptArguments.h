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
// nor last a "/" or "*", which would pair with the comment's own characters. In brackets, literals
// and names in double quotes the value is quoted for its place, and in a line comment it
// stands as it is; a value with a line end there is the caller's to refuse.
class SqlArgumentError : public Exception {
public:
    SqlArgumentError(int number, SqlArgumentPlace place, QString value);

    int number() const { return FNumber; }  // 1 for "&1"
    SqlArgumentPlace place() const { return FPlace; }
    const QString &value() const { return FValue; }

private:
    int FNumber;
    SqlArgumentPlace FPlace;
    QString FValue;
};

// Whether the value can stand where a script puts it.
bool sqlArgumentFits(const QString &value, SqlArgumentPlace place);

// Raises SqlArgumentError for the first argument that one of the batches puts where it cannot
// stand; numbers beyond the arguments are not arguments.
void checkSqlArguments(const QStringList &batches, const QStringList &arguments);

}  // namespace vimo
