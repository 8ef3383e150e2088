#pragma once

#include "platform/core/Exception.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

// A named resource that the program does not carry.
class EResNotFound : public vimo::Exception {
public:
    using vimo::Exception::Exception;
};

// A file that could not be opened, written or closed.
class EInOutError : public vimo::Exception {
public:
    using vimo::Exception::Exception;
};

// Texts the program carries (its SQL scripts), text files with an optional time-stamped header,
// and a few small helpers. Resources are looked up by name, case-insensitively and with or
// without file extension, under ":/vimo/rcdata/" (add them as resources/rcdata/<NAME>.<ext>).
// Text without byte-order mark is Windows-1252.
class TVimoUtilObj {
public:
    TVimoUtilObj() = delete;

    // Replaces strings with the resource's lines; raises EResNotFound for a missing resource.
    static void LoadStringsFromResource(const QString &resourceName, QStringList &strings);
    // Every line followed by CR LF, the last one too.
    static QString LoadStringFromResource(const QString &AResourceName);
    // The resource's bytes as they are; raises EResNotFound for a missing resource.
    static QByteArray LoadBytesFromResource(const QString &AResourceName);
    static void OrderInts(int &a, int &b);
    static void ExchangeInts(int &a, int &b);
    static QString FetchAppResString(const QString &AName);
    static QString Stream2String(QIODevice &AStream);
    // The lines joined by ";", quoting entries that hold blanks, control characters, quotes or
    // the delimiter.
    static QString GetSemiColonSepListFromStrings(const QStringList &AStrings);
    // Raises EInOutError on any file error, and vimo::CodepageError for a character that
    // Windows-1252 cannot hold (nothing is written then).
    static void WriteStringsToFile(const QStringList &AStringList, const QString &AFileName,
                                   bool ADoAppend);
    // Puts an empty line, the header line and a time stamp in front of AStrings (they stay
    // there) and appends the whole list to the file.
    static void WriteStringsToFileWHeader(QStringList &AStrings, const QString &AFileName,
                                          const QString &AHeader);
    // A warning for a date after today or more than a week back; empty otherwise and for a
    // null date.
    static QString WrongDatumString(const QDateTime &ADate);
};

// Index of the first element equal to AText; -1 when none.
int IndexOfStrInArray(const QStringList &AArray, const QString &AText, bool ACaseSensitive);
