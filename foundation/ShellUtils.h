#pragma once

#include <QIcon>
#include <QString>

// Opens, prints and deletes through the desktop, and names a few standard folders.
// No member raises on a failure of the desktop: the results say what happened.
class TShellUtilObj {
public:
    TShellUtilObj() = delete;

    // The shell's result code: greater than 32 means started.
    static quint32 ShellExec(const QString &pgm, const QString &pms, const QString &DefDir,
                             bool DoPrint);
    static bool ShellExecEx(const QString &AProgram, const QString &AParams,
                            const QString &ADefaultDir, bool ADoPrint);
    // True when the address (or document) was handed to its program.
    static bool RunInternetPgm(const QString &AURL);
    static bool ExecSendMail(const QString &AMailAdress);
    static bool ClearDirectory(const QString &sDir, const QString &sFileMask, bool bAllowUndo,
                               bool bSubDirs);

    static QString GetDeskTopPath();
    static QString GetUserDocumentPath();
    static QString GetCommonDocumentPath();
    static QString GetProgramPath();
    static QString GetProgramDataPath();

    // The icon of the file's type (the file need not exist); the size is the caller's choice
    // when drawing, Small only picks the smaller of the theme's pictures.
    static QIcon GetFileIcon(const QString &AFileName, bool Small);
};
