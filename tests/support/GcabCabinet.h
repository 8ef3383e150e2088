#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>

// Real cabinets for tests, made by the gcab tool. Files are given by relative path with "/"
// (gcab stores them with "\") and content; each source file gets the modification time stamp.
using CabinetFiles = std::map<QString, QByteArray>;

// Writes the source files under sourceFolder, runs gcab there and answers cabPath. Failures are
// reported to GoogleTest.
QString makeCabinetWithGcab(const QString &sourceFolder, const CabinetFiles &files, bool zip,
                            const QString &cabPath, const QDateTime &stamp);

// Writes a file (creating its folder) and gives it the modification time stamp.
void writeFileWithTime(const QString &path, const QByteArray &content, const QDateTime &stamp);
