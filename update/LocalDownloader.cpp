/*
 * Copies every row of the files database to this computer. DoLocalCopying reopens the query
 * through the ILocalFileDM and walks it from the first row. For each row it decides whether to
 * copy, fetches the content stream by file number, and either unpacks it as a cabinet or writes it
 * as a plain file into the folder that the row's Target names. Targets map to the program folder,
 * the private temp folder or the report folder; target 4 also registers the written library with
 * regsvr32. A cabinet with target 2 becomes the reload file named in the result. Errors of type
 * vimo::Exception are collected per file in FResult while the walk goes on.
 */
#include "update/LocalDownloader.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoCommonStringUtils.h"
#include "foundation/VimoVerInfo.h"
#include "platform/core/ContainedPath.h"
#include "platform/core/Format.h"
#include "platform/core/PrivateTemp.h"
#include "platform/folders/Paths.h"
#include "update/CabHandler.h"
#include "update/FilesQuery.h"
#include "update/RegSvr32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

// Values of the Target column. With 0, a cabinet is left unpacked and a plain file gets no folder.
enum TTarget { ttSkip = 0, ttProgram = 1, ttTemp = 2, ttReport = 3, ttComLibrary = 4 };

// Copy buffer size: 1 MiB.
const int SChunk = 1 << 20;

// ".cab" anywhere after the first character: "x.CAB" and "pkg.cab.old" are cabinets,
// ".cab" alone is a hidden file's name.
bool IsCabinetName(const QString &AFileName)
{
    return AFileName.toLower().indexOf(QLatin1String(".cab"), 1) >= 1;
}

void CopyDevice(QIODevice &ASource, QIODevice &ATarget)
{
    // Rewinding is needed because GetFileStream hands over its buffer positioned at the end, which
    // would copy nothing. For a 2.5 MiB file the loop reads 1, 1 and 0.5 MiB, then a read of 0
    // ends it. A short write raises the target's error; a read of -1 raises the source's error.
    ASource.seek(0);
    QByteArray chunk(SChunk, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = ASource.read(chunk.data(), chunk.size())) > 0) {
        if (ATarget.write(chunk.constData(), n) != n)
            throw vimo::Exception(ATarget.errorString());
    }
    if (n < 0)
        throw vimo::Exception(ASource.errorString());
}

// A new empty file with a unique name in the user's private temporary folder, kept after use.
QString NewTempFile()
{
    QTemporaryFile file(vimo::privateTempFolder() + QStringLiteral("/tmpXXXXXX"));
    // Without this the file would be deleted when the QTemporaryFile goes out of scope; kept, its
    // unique name stays reserved for the caller.
    file.setAutoRemove(false);
    if (!file.open())
        throw vimo::Exception(vimo::Format("Kan inte skapa en temporär fil: %s", file.errorString()));
    return file.fileName();
}

QString WriteTempCabinet(QIODevice &AStream)
{
    const QString path = NewTempFile();
    QFile file(path);
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw vimo::Exception(vimo::Format("%s: %s", path, file.errorString()));
        CopyDevice(AStream, file);
    } catch (...) {
        // On any failure, the half-written file is removed before the error travels on.
        file.remove();
        throw;
    }
    return path;
}

}  // namespace

TLocalDownloader::TLocalDownloader(std::shared_ptr<ILocalFileDM> AServer, const QString &AProgPath,
                                   const QString &ARptPath)
    : FServer(std::move(AServer))
{
    // Both paths get a trailing delimiter, so file names and relative paths can be appended
    // directly.
    SetProgramPath(AProgPath);
    SetReportPath(ARptPath);
}

void TLocalDownloader::SetProgramPath(const QString &AValue)
{
    FProgramPath = vimo::includeTrailingDelimiter(AValue);
}

void TLocalDownloader::SetReportPath(const QString &AValue)
{
    FReportPath = vimo::includeTrailingDelimiter(AValue);
}

TLocalCopyingResult TLocalDownloader::FetchFromLocalServer(const TUpdateFileEvent &ADisplayEvent)
{
    FDisplayEvent = ADisplayEvent;
    return DoLocalCopying();
}

TLocalCopyingResult TLocalDownloader::DoLocalCopying()
{
    // Counts and collected errors start from zero on every run.
    FResult.Zero();
    // GetFilesQuery reconnects and rereads, so the walk sees the table as it is now. The pointer
    // is borrowed from the module that owns the query.
    FQuery = &FServer->GetFilesQuery();
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) {
        const QString description = FQuery->Current().Description;
        if (FDisplayEvent)
            FDisplayEvent(description);
        try {
            // Only vimo::Exception is caught and collected; any other exception ends the walk and
            // leaves this method.
            if (CopyCurrentFile())
                ++FResult.Count;
        } catch (const vimo::Exception &e) {
            // Each failing file adds a message naming its description, with two carriage returns
            // passed as the separator from earlier messages.
            FResult.ErrorString = TVimoStrObj::AddToString(
                FResult.ErrorString,
                vimo::Format("Fel vid kopiering av %s:\r  %s", description, e.Message()),
                QStringLiteral("\r\r"));
        }
    }
    return FResult;
}

// The administration tool of the version already running is not copied over itself.
bool TLocalDownloader::ShouldCopyCurrentFile() const
{
    const TFileRow &row = FQuery->Current();
    if (!row.FileName.contains(QLatin1String("duxadmin"), Qt::CaseInsensitive))
        return true;
    // The administration tool is skipped only when CompareVerStrings finds its version equal to
    // the running program's version. Any other name or version is copied.
    return TVimoVerUtils::CompareVerStrings(TVimoVerUtils::GetVersionStrForThisApp(),
                                            row.FileVersion) != 0;
}

bool TLocalDownloader::CopyCurrentFile()
{
    if (!ShouldCopyCurrentFile())
        return false;
    // This is a copy, because GetFileStream below moves the query's current row.
    const TFileRow row = FQuery->Current();
    // GetFileStream locates the row by file number on the same query, so the current row becomes
    // the first row with that number.
    const std::unique_ptr<QIODevice> stream = FServer->GetFileStream(row.FileNumber);
    if (IsCabinetName(row.FileName)) {
        // A cabinet with target 0 is not unpacked, yet it still counts as copied because true is
        // returned.
        if (row.Target != ttSkip)
            CopyCabinet(*stream, row.Target);
    } else {
        CopyPlainFile(*stream, row.Target);
    }
    return true;
}

void TLocalDownloader::CopyCabinet(QIODevice &AStream, int ATarget)
{
    TCabHandler handler;
    if (ATarget != ttTemp) {
        const QString folder = GetTargetDirectory();
        // The cabinet is first written to a temp file, because the handler is given a path rather
        // than the stream.
        handler.UnpackAndCopyToDestination(WriteTempCabinet(AStream), folder, true);
        return;
    }
    // The new executable is named only once it is really there: the caller restarts the tool
    // with whatever this names.
    const QString reloadFile = NewTempFile();
    try {
        handler.UnpackAndCopyToDestination(WriteTempCabinet(AStream), reloadFile, false);
    } catch (...) {
        QFile::remove(reloadFile);
        throw;
    }
    // Set only after a successful unpack, so a failure leaves the result without a reload file.
    FResult.TempReloadFile = reloadFile;
}

void TLocalDownloader::CopyPlainFile(QIODevice &AStream, int ATarget)
{
    // Target 2 is valid only for cabinets; a plain file with it raises an internal error.
    if (ATarget == ttTemp)
        RaiseInternalClassError(QStringLiteral("Felaktigt anrop"),
                                QStringLiteral("filen skall alltid packas upp"));
    const QString name = FQuery->Current().FileName;
    const QString relative = vimo::containedRelativePath(name);
    // A null result means the name leads outside the target folder. Such a file is refused before
    // any folder is created.
    if (relative.isNull())
        throw vimo::Exception(vimo::Format("Filnamnet %s pekar utanför målmappen", name));
    const QString path = GetTargetDirectory() + relative;
    // Written beside and renamed over the old file, so a program that is running keeps its
    // image and a failed write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw vimo::Exception(vimo::Format("%s: %s", path, file.errorString()));
    CopyDevice(AStream, file);
    if (!file.commit())
        throw vimo::Exception(vimo::Format("%s: %s", path, file.errorString()));
    // The library is registered only after the commit, so regsvr32 sees the complete new file.
    if (ATarget == ttComLibrary)
        RegisterLibrary(path);
}

QString TLocalDownloader::TargetFolderOf(int ATarget) const
{
    // Program files and COM libraries share the program folder.
    switch (ATarget) {
    case ttProgram:
    case ttComLibrary: return FProgramPath;
    case ttTemp: return vimo::includeTrailingDelimiter(vimo::privateTempFolder());
    case ttReport: return FReportPath;
    // Target 0 and any unknown value get no folder; GetTargetDirectory turns that into an error.
    // For example, a plain file with target 0 fails with "Okänt mål 0".
    default: return QString();
    }
}

QString TLocalDownloader::GetTargetDirectory() const
{
    const int target = FQuery->Current().Target;
    const QString folder = TargetFolderOf(target);
    // Without a folder the file would land wherever the process happens to stand.
    if (folder.isEmpty())
        throw vimo::Exception(vimo::Format("Okänt mål %d för filen %s", target,
                                           FQuery->Current().FileName));
    // mkpath also creates any missing parent folders; an existing folder is used as it is.
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        throw vimo::Exception(vimo::Format("Mappen %s kan inte skapas", folder));
    return folder;
}

void TLocalDownloader::RegisterLibrary(const QString &APath) const
{
    quint32 exitCode = 0;
    // false means regsvr32 could not be run at all. A run that exits with any non-zero code is a
    // separate error that carries that code.
    if (!TRegSvr32::RegisterDLL(APath, true, exitCode))
        throw vimo::Exception(QString::fromUtf8(
            "Det gick inte att registrera dll: regsvr32.exe gick inte att köra.\rFörsök att köra regsvr32.exe manuellt för registrering av dll."));
    if (exitCode != 0)
        throw vimo::Exception(vimo::Format(
            QString::fromUtf8("Det gick inte att registrera dll: Felkod (%d)\rFörsök att köra regsvr32.exe manuellt för registrering av dll."),
            int(exitCode)));
}
