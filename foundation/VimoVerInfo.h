#pragma once

#include "foundation/VimoBaseExceptions.h"

#include <QString>

// Reading a program file's version block and comparing dotted version texts. The running
// program's own version is compiled in; other files are read as Windows PE files.

class EVimoVerInfo : public EVimoBasException {
public:
    using EVimoBasException::EVimoBasException;
};

// Reads the version block of one file on first use. A file without a readable version block
// raises EVimoVerInfo on the first property access; a missing string value is just empty.
class TVimoVerInfo {
public:
    // An empty name means the running program's own file.
    explicit TVimoVerInfo(const QString &AFileName = QString());
    static TVimoVerInfo CreateForFile(const QString &AFileName) { return TVimoVerInfo(AFileName); }

    quint32 FileMajorVersion() const { return GetIntByIndex(0); }
    quint32 FileMinorVersion() const { return GetIntByIndex(1); }
    QString FileVersion() const { return GetStrByIndex(0); }
    QString FileDescription() const { return GetStrByIndex(1); }
    QString CompileDate() const { return GetStrByIndex(2); }
    QString FileCopyright() const { return GetStrByIndex(3); }

    quint32 GetIntByIndex(int AIndex) const;
    QString GetStrByIndex(int AIndex) const;

private:
    void LoadVersionInfo() const;
    void LoadOwnVersion() const;

    QString FFileName;
    mutable bool FLoaded = false;
    mutable quint32 FFileMinorVersion = 0;
    mutable quint32 FFileMajorVersion = 0;
    mutable QString FFileDescription;
    mutable QString FCompileDate;
    mutable QString FCopyright;
    mutable QString FBasStr;
};

class TVimoVerUtils {
public:
    TVimoVerUtils() = delete;

    // False, with both words 0, when the file has no readable version block.
    static bool GetVersionForFile(const QString &AFileName, quint32 &AVerMaj, quint32 &AVerMin);
    static QString GetVersionStr(quint32 AVerMaj, quint32 AVerMin);
    // "0.0.0.0" for a missing file or one without version block; never raises.
    static QString GetVersionStrForFile(const QString &AFileName);
    static QString GetVersionStrForThisApp();
    // 1 when ver1 is the higher version, -1 when lower, 0 when equal; compared numerically part
    // by part, missing or non-numeric parts counting as 0.
    static int CompareVerStrings(const QString &ver1, const QString &ver2);
};
