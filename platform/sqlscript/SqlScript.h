#pragma once

#include "platform/odbc/DbConnection.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <exception>
#include <functional>

namespace vimo {

// Runs a SQL Server script: batches separated by lines that hold only the separator word
// ("GO", any case, blanks around it allowed), each sent to the connection as one statement
// text, its lines joined by CR LF. Before a batch is sent, "&1", "&2", ... in it are replaced by
// the first, second, ... argument, quoted for where it stands (see SqlArgumentFill.h). A number
// beyond the arguments is left as it stands. Batches of blanks only are not sent.
//
// The whole script is split, and every argument checked against each place where the script
// puts it, before the first batch runs: an argument that cannot stand there (see
// SqlScriptArguments.h) raises SqlArgumentError, and nothing of the script is sent or spooled.
// The first failing batch ends the run: the error handler sees the error, one "ERROR: " line per
// error text is spooled, and the error is raised again to the caller. Each batch is spooled
// before it runs.
//
// Splitting and substitution cost time in proportion to the script's size, so a script of tens
// of thousands of batches costs little more than the driver's own work. No thread affinity: the
// script runs on the calling thread, on whatever transaction the connection has open.
class SqlScript {
public:
    using SpoolHandler = std::function<void(const QString &AText)>;
    using ErrorHandler = std::function<void(const std::exception_ptr &AError)>;

    void setConnection(DbConnection *connection) { FConnection = connection; }
    void setArguments(const QStringList &arguments) { FArguments = arguments; }
    const QStringList &arguments() const { return FArguments; }
    void setSpoolHandler(SpoolHandler handler) { FSpool = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) { FError = std::move(handler); }
    void setCommandSeparator(const QString &separator) { FSeparator = separator; }

    void execute(const QStringList &lines);
    // What execute checks before its first batch, without running anything.
    void checkArguments(const QStringList &lines, const QStringList &arguments) const;

    static QStringList splitBatches(const QStringList &lines, const QString &separator);
    static QString substituteArguments(const QString &text, const QStringList &arguments);
    // Lines as the text holds them, ended by CR LF, LF or a lone CR; a last line without end
    // counts, an empty text has no lines.
    static QStringList splitLines(QStringView text);
    // The texts that a failed batch spools after "ERROR: ".
    static QStringList errorTexts(const std::exception_ptr &error);

private:
    void runBatch(const QString &batch);
    void spool(const QString &text);

    DbConnection *FConnection = nullptr;
    QStringList FArguments;
    SpoolHandler FSpool;
    ErrorHandler FError;
    QString FSeparator = QStringLiteral("GO");
};

}  // namespace vimo
