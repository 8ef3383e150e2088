#pragma once

#include "platform/sqlscript/SqlScriptArguments.h"

#include <QString>

// Database names that reach SQL scripts. The maker's scripts take a name through "&1" in places
// that no one here can see (inside brackets, inside literals, inside SQL that they build on the
// server), so only a name that is safe in every such place is let through: no "]", "'", "\""
// and no control character or half of a surrogate pair, and no longer than the places that hold
// it. A script that puts a name bare or in a block comment is looked at before it runs, and
// refuses more there.

// CREATE DATABASE without a log file name derives the log's logical name from the database
// name with a suffix; that name must fit in 128 characters.
constexpr int MaxCreatedDatabaseNameLength = 123;
// The files database's file group is "<name>_FILEGROUP", kept in an NVARCHAR(128).
constexpr int MaxFilesDatabaseNameLength = 118;
// Labs.DbName is NVARCHAR(50).
constexpr int MaxLabDatabaseNameLength = 50;
// Any name SQL Server gives (sysname).
constexpr int MaxDatabaseNameLength = 128;

// Why the name cannot go into the scripts, as the end of a sentence; empty when it can.
QString DatabaseNameFault(const QString &AName, int AMaxLength);

// Raises "Databasnamnet "<name>" <AWhere> kan inte användas: <fault>." when the name has a
// fault. AWhere tells where the name comes from (a setting, a lab); it may be empty.
void CheckDatabaseName(const QString &AName, int AMaxLength, const QString &AWhere);

// Raises the same error for a name that a script puts where it cannot stand (see
// platform/sqlscript/SqlScriptArguments.h), telling which place that is, or that the database
// driver would read it otherwise there.
[[noreturn]] void RaiseDatabaseNamePlaceFault(const vimo::SqlArgumentError &AError, const QString &AWhere);

// Where a name comes from, for CheckDatabaseName: a key of section "Database" of the settings
// file, a lab of the register.
QString DatabaseSettingWhere(const QString &AKey);
QString LabWhere(const QString &ALabName);
