/*
 * Unpacks cabinet files into one work folder under the private temporary folder and hands the
 * result on, either to a callback or by copying it to a destination. Both public methods follow
 * the same order: a guard that deletes the work folder on exit, then emptying and recreating the
 * folder, then extraction, then use of the files. Extraction deletes the cabinet file whether it
 * succeeds or not. A cabinet given as a stream is first written to a fixed file beside the work
 * folder.
 */
#include "update/CabHandler.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/cab/Cabinet.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/PrivateTemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <utility>

namespace {

const char *const STempCabName = "tmpfil.cab";

// Removes the work folder when the unpacking ends, however it ends.
class TWorkFolderGuard {
public:
    explicit TWorkFolderGuard(QString AFolder) : FFolder(std::move(AFolder)) {}
    // Callers create the guard before preparing the folder, so the folder is removed even when
    // creation or extraction throws. Copying is deleted so that only one guard removes the folder.
    ~TWorkFolderGuard() { QDir(FFolder).removeRecursively(); }
    TWorkFolderGuard(const TWorkFolderGuard &) = delete;
    TWorkFolderGuard &operator=(const TWorkFolderGuard &) = delete;

private:
    QString FFolder;
};

void PrepareWorkFolder(const QString &AFolder)
{
    // Leftovers of an earlier unpacking are removed first, so the user of the folder sees only
    // this cabinet's files.
    QDir(AFolder).removeRecursively();
    if (!QDir().mkpath(AFolder))
        throw vimo::Exception(vimo::Format("Mappen %s kan inte skapas", AFolder));
}

void WriteStreamToFile(QIODevice &AContent, const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw vimo::Exception(vimo::Format("%s: %s", APath, file.errorString()));
    // Reading starts at position 0 whatever the caller has already read, and proceeds in chunks of
    // 1 MiB (1<<20 bytes).
    AContent.seek(0);
    while (!AContent.atEnd()) {
        const QByteArray chunk = AContent.read(1 << 20);
        // An empty chunk before atEnd means a read error, which would otherwise loop forever.
        if (chunk.isEmpty() || file.write(chunk) != chunk.size())
            throw vimo::Exception(vimo::Format("%s: %s", APath, file.errorString()));
    }
}

// Like the Windows file copy: replaces the target and keeps the file's time.
void CopyReplacing(const QFileInfo &ASource, const QString &ATarget)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    if (QFileInfo::exists(ATarget) && !QFile::remove(ATarget))
        throw vimo::Exception(vimo::Format("Filen %s kan inte ersättas", ATarget));
    QFile source(ASource.filePath());
    if (!source.copy(ATarget))
        throw vimo::Exception(vimo::Format("Kan inte kopiera %s till %s: %s", ASource.filePath(),
                                           ATarget, source.errorString()));
    QFile target(ATarget);
    // The copy's modification time is set to the source's. If the target cannot be opened, the
    // copy keeps its own time.
    if (target.open(QIODevice::ReadWrite))
        target.setFileTime(ASource.lastModified(), QFileDevice::FileModificationTime);
}

void ExtractConsuming(const QString &ACab, const QString &AFolder)
{
    // The cabinet is removed on both paths, so callers never have to remove it.
    try {
        vimo::extractCabinet(ACab, AFolder);
    } catch (...) {
        QFile::remove(ACab);
        throw;
    }
    QFile::remove(ACab);
}

}  // namespace

QString TCabHandler::WorkFolder()
{
    return vimo::privateTempFolder() + QStringLiteral("/_uppack");
}

void TCabHandler::UnpackToTempDirectoryAndUse(QIODevice &AContent, const TUsageProc &AUsage)
{
    const QString folder = WorkFolder();
    TWorkFolderGuard guard(folder);
    PrepareWorkFolder(folder);
    // Beside the work folder, not in it: a file of the cabinet with the same name would
    // otherwise overwrite the cabinet while it is being read.
    const QString cab = vimo::privateTempFolder() + QLatin1Char('/') + QLatin1String(STempCabName);
    try {
        // A partly written copy is removed before the error propagates.
        WriteStreamToFile(AContent, cab);
    } catch (...) {
        QFile::remove(cab);
        throw;
    }
    ExtractConsuming(cab, folder);
    // AUsage runs while the work folder still exists; the guard removes the folder after AUsage
    // returns or throws.
    AUsage(folder);
}

void TCabHandler::UnpackAndCopyToDestination(const QString &ASourceCab, const QString &ADestination,
                                             bool ADestIsDirectory)
{
    const QString folder = WorkFolder();
    TWorkFolderGuard guard(folder);
    try {
        PrepareWorkFolder(folder);
    } catch (...) {
        // ASourceCab is deleted even when the folder cannot be made, which keeps the header's rule
        // that it is always deleted.
        QFile::remove(ASourceCab);
        throw;
    }
    ExtractConsuming(ASourceCab, folder);

    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (ADestIsDirectory) {
        QString dest = ADestination;
        // A separator is added when missing, so "C:/out" and "C:/out/" give the same targets.
        if (!dest.endsWith(QLatin1Char('/')) && !dest.endsWith(QLatin1Char('\\')))
            dest += QLatin1Char('/');
        for (const QFileInfo &file : files)
            CopyReplacing(file, dest + file.fileName());
        return;
    }
    // In file mode the cabinet must hold exactly one file. None or several raise the internal
    // class error before anything is copied.
    if (files.size() != 1)
        RaiseInternalClassError(QStringLiteral("Felaktigt anrop"),
                                QString::fromUtf8("Käll-katalogen innehåller flera filer eller ingen fil."));
    CopyReplacing(files.first(), ADestination);
}
