#pragma once

// Whole-file reads and writes for tests that set up and inspect files on disk.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The file's content; "<missing>" when it cannot be read, so a missing file never equals an
// expected content by accident.
inline QByteArray readTestFile(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the content, creating the folder when needed; false when it cannot.
inline bool writeTestFile(const QString &APath, const QByteArray &AContent)
{
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(AContent) == AContent.size();
}
