/*
 * Wraps the platform's shell helpers: launching programs, documents or URLs with an open or print
 * verb, deleting files by mask, and looking up known system folders. A launch result above 32
 * counts as success. ShellExec hands the raw number back so that callers can make that comparison
 * themselves, while the other launchers answer a bool.
 */
#include "foundation/ShellUtils.h"

#include "foundation/VimoKnownFolders.h"
#include "platform/core/Format.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellFiles.h"

namespace {
const char *const SMailTo = "mailto:%s";

// The verb is the only part of a launch that callers choose, and it is either print or open.
vimo::ShellVerb Verb(bool ADoPrint)
{
    return ADoPrint ? vimo::ShellVerb::Print : vimo::ShellVerb::Open;
}
}  // namespace

quint32 TShellUtilObj::ShellExec(const QString &pgm, const QString &pms, const QString &DefDir,
                                 bool DoPrint)
{
    // Returns the raw shell result as quint32; RunInternetPgm and TRSUtils compare it against 32.
    return quint32(vimo::shellExecute(pgm, pms, DefDir, Verb(DoPrint)));
}

bool TShellUtilObj::ShellExecEx(const QString &AProgram, const QString &AParams,
                                const QString &ADefaultDir, bool ADoPrint)
{
    return vimo::shellExecute(AProgram, AParams, ADefaultDir, Verb(ADoPrint)) > 32;
}

bool TShellUtilObj::RunInternetPgm(const QString &AURL)
{
    return ShellExec(AURL, QString(), QString(), false) > 32;
}

bool TShellUtilObj::ExecSendMail(const QString &AMailAdress)
{
    // The address is placed after "mailto:", so the shell opens the program registered for mail
    // links with it.
    return RunInternetPgm(vimo::Format(QString::fromUtf8(SMailTo), AMailAdress));
}

bool TShellUtilObj::ClearDirectory(const QString &sDir, const QString &sFileMask,
                                   bool bAllowUndo, bool bSubDirs)
{
    return vimo::deleteMatching(sDir, sFileMask, bAllowUndo, bSubDirs);
}

QString TShellUtilObj::GetDeskTopPath()
{
    return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::Desktop);
}

QString TShellUtilObj::GetUserDocumentPath()
{
    return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::Documents);
}

QString TShellUtilObj::GetCommonDocumentPath()
{
    return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::PublicDocuments);
}

QString TShellUtilObj::GetProgramPath()
{
    return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::ProgramFiles);
}

QString TShellUtilObj::GetProgramDataPath()
{
    return TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::ProgramData);
}

QIcon TShellUtilObj::GetFileIcon(const QString &AFileName, bool Small)
{
    Q_UNUSED(Small)  // a QIcon carries every size; the painter picks one
    return vimo::fileTypeIcon(AFileName);
}
