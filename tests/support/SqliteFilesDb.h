#pragma once

#include "platform/odbc/DbConnection.h"

#include <QString>

namespace vimo {

// The files database in SQLite, reached through ODBC: table Files as the files-database module
// reads and writes it, for tests that need a real database behind that module.
ConnectionParams sqliteFilesDbParams(const QString &file);
// Creates table Files in a new database file.
void createSqliteFilesDb(const QString &file);
// Points the definition the files-database module connects by (FILESDBSETTINGS) at the file.
void defineSqliteFilesDb(const QString &file);

}  // namespace vimo
