/*
 * Builds the ODBC parameters for a SQLite files database, uses them to create table Files in a
 * file, and registers the same parameters under FILESDBSETTINGS so the files-database module
 * connects to that file.
 */
#include "tests/support/SqliteFilesDb.h"

#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"

namespace vimo {

namespace {

// Unr is the key; FileNumber is unique yet may be NULL, and Updated defaults to the time of
// insertion.
const char *const kCreateFiles =
    "CREATE TABLE Files (Unr TEXT NOT NULL PRIMARY KEY, FileNumber INTEGER UNIQUE, "
    "FileName TEXT NOT NULL, MasterVersion TEXT, FileVersion TEXT NOT NULL, "
    "Updated TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, Content BLOB NOT NULL, "
    "Description TEXT NOT NULL, Target INTEGER NOT NULL)";

}  // namespace

ConnectionParams sqliteFilesDbParams(const QString &file)
{
    ConnectionParams params;
    params.setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    params.setValue(QStringLiteral("Database"), file);
    return params;
}

void createSqliteFilesDb(const QString &file)
{
    OdbcConnection connection;
    connection.params() = sqliteFilesDbParams(file);
    // CREATE TABLE has no IF NOT EXISTS, so a file that already holds table Files makes this
    // statement fail.
    connection.execute(QString::fromLatin1(kCreateFiles));
}

void defineSqliteFilesDb(const QString &file)
{
    ConnectionDefManager::instance().add(QStringLiteral("FILESDBSETTINGS"), sqliteFilesDbParams(file));
}

}  // namespace vimo
