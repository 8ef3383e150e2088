#pragma once

#include "shellifc/FileTransferIfc.h"

#include <QString>

#include <memory>

class QIODevice;
class TFilesQuery;

// Brings this computer's program files up to the version stored in the files database: every
// row of table Files is written where its target says, unpacked from its cabinet or copied as
// it is, and COM libraries are registered. An error of one file is collected and the walk goes
// on; the caller decides what to do with the collected text.
class TLocalDownloader {
public:
    TLocalDownloader(std::shared_ptr<ILocalFileDM> AServer, const QString &AProgPath,
                     const QString &ARptPath);

    TLocalCopyingResult FetchFromLocalServer(const TUpdateFileEvent &ADisplayEvent);

    QString ProgramPath() const { return FProgramPath; }
    void SetProgramPath(const QString &AValue);
    QString ReportPath() const { return FReportPath; }
    void SetReportPath(const QString &AValue);

private:
    TLocalCopyingResult DoLocalCopying();
    bool ShouldCopyCurrentFile() const;
    bool CopyCurrentFile();
    void CopyCabinet(QIODevice &AStream, int ATarget);
    void CopyPlainFile(QIODevice &AStream, int ATarget);
    QString GetTargetDirectory() const;
    QString TargetFolderOf(int ATarget) const;
    void RegisterLibrary(const QString &APath) const;

    TUpdateFileEvent FDisplayEvent;
    QString FProgramPath;
    QString FReportPath;
    TLocalCopyingResult FResult;
    std::shared_ptr<ILocalFileDM> FServer;
    TFilesQuery *FQuery = nullptr;
};
