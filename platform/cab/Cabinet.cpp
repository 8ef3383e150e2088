/*
 * Unpacks Microsoft cabinet files into a folder with libmspack. Each call creates a decompressor
 * and an OpenCabinet through it, both released on every way out, exceptions included.
 * extractCabinet checks every stored name before writing anything, then extracts file by file,
 * refusing links on the way and setting stored times. Every failure becomes a CabinetError with a
 * reason.
 */
#include "platform/cab/Cabinet.h"

#include "platform/core/ContainedPath.h"
#include "platform/core/Format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>

#include <memory>

namespace vimo {

namespace {

struct DecompressorDeleter {
    void operator()(mscab_decompressor *d) const { mspack_destroy_cab_decompressor(d); }
};
using Decompressor = std::unique_ptr<mscab_decompressor, DecompressorDeleter>;

// The opened cabinet belongs to its decompressor and must be closed through it. libmspack keeps
// the file name pointer and reopens the file by it while extracting, so the name lives here.
class OpenCabinet {
public:
    // FName is declared first, so it is built before open() receives its pointer.
    OpenCabinet(mscab_decompressor *d, const QString &path)
        : FName(QFile::encodeName(path)), FDecompressor(d), FCab(d->open(d, FName.constData()))
    {
    }
    ~OpenCabinet()
    {
        if (FCab)
            FDecompressor->close(FDecompressor, FCab);
    }
    OpenCabinet(const OpenCabinet &) = delete;
    OpenCabinet &operator=(const OpenCabinet &) = delete;

    mscabd_cabinet *get() const { return FCab; }

private:
    QByteArray FName;
    mscab_decompressor *FDecompressor;
    mscabd_cabinet *FCab;
};

Decompressor makeDecompressor()
{
    Decompressor d(mspack_create_cab_decompressor(nullptr));
    // A null result becomes an exception instead of a null decompressor used later.
    if (!d)
        throw CabinetError(QStringLiteral("Kabinettavkodaren kunde inte skapas"));
    return d;
}

QString mspackErrorText(int code)
{
    switch (code) {
    case MSPACK_ERR_OPEN: return QStringLiteral("filen kan inte öppnas");
    case MSPACK_ERR_READ: return QStringLiteral("läsfel (filen är avkortad?)");
    case MSPACK_ERR_WRITE: return QStringLiteral("skrivfel");
    case MSPACK_ERR_SEEK: return QStringLiteral("sökfel");
    case MSPACK_ERR_NOMEMORY: return QStringLiteral("slut på minne");
    case MSPACK_ERR_SIGNATURE: return QStringLiteral("inte en kabinettfil");
    case MSPACK_ERR_DATAFORMAT: return QStringLiteral("felaktigt format");
    case MSPACK_ERR_CHECKSUM: return QStringLiteral("felaktig kontrollsumma");
    case MSPACK_ERR_DECRUNCH: return QStringLiteral("fel i komprimerade data");
    default: return QStringLiteral("fel %1").arg(code);
    }
}

[[noreturn]] void raiseCabError(const QString &cabPath, const QString &reason)
{
    throw CabinetError(Format("Kabinettfilen %s kan inte packas upp: %s", cabPath, reason));
}

QString storedName(const mscabd_file *file)
{
    // The attribute flag marks a UTF-8 name; otherwise each byte is read as Latin-1.
    if (file->attribs & MSCAB_ATTRIB_UTF_NAME)
        return QString::fromUtf8(file->filename);
    return QString::fromLatin1(file->filename);
}

// A link met on the way down could lead the write anywhere; the destination is ours to fill,
// so none is expected there.
void refuseLinksOnTheWay(const QString &destFolder, const QString &relative)
{
    QString path = destFolder;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isSymLink())
            throw CabinetError(Format("%s är en länk; kabinettet skrivs inte dit", path));
    }
}

void setStoredTime(const QString &path, const mscabd_file *file)
{
    // Stored fields are local time; an impossible value such as month 0 gives an invalid stamp.
    const QDateTime stamp(QDate(file->date_y, file->date_m, file->date_d),
                          QTime(file->time_h, file->time_m, file->time_s), Qt::LocalTime);
    if (!stamp.isValid())
        return;  // no usable stored time: the file keeps the time of its writing
    const timespec when{static_cast<time_t>(stamp.toSecsSinceEpoch()), 0};
    const timespec both[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, 0);
}

void extractOne(mscab_decompressor *d, mscabd_file *file, const QString &cabPath,
                const QString &destFolder, const QString &relative)
{
    // Runs before mkpath, so no folder is ever created through a link.
    refuseLinksOnTheWay(destFolder, relative);
    const QString target = destFolder + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(target).path()))
        raiseCabError(cabPath, Format("mappen för %s kan inte skapas", relative));
    const int rc = d->extract(d, file, QFile::encodeName(target).constData());
    if (rc != MSPACK_ERR_OK)
        raiseCabError(cabPath, Format("%s: %s", relative, mspackErrorText(rc)));
    // Runs after extraction, since writing the file sets its times anew.
    setStoredTime(target, file);
}

}  // namespace

QString cabinetRelativePath(const QString &storedName)
{
    const QString relative = containedRelativePath(storedName);
    if (relative.isNull())
        throw CabinetError(
            Format("Filnamnet \"%s\" i kabinettet pekar utanför målmappen", storedName));
    return relative;
}

bool isCabinetFile(const QString &path)
{
    Decompressor d = makeDecompressor();
    // Opening is the whole test; the cabinet closes again when cab leaves scope.
    OpenCabinet cab(d.get(), path);
    return cab.get() != nullptr;
}

void extractCabinet(const QString &cabPath, const QString &destFolder)
{
    Decompressor d = makeDecompressor();
    OpenCabinet cab(d.get(), cabPath);
    // last_error tells why open failed, e.g. MSPACK_ERR_SIGNATURE for a file that is no cabinet.
    if (!cab.get())
        raiseCabError(cabPath, mspackErrorText(d->last_error(d.get())));

    QList<QPair<mscabd_file *, QString>> plan;
    // Every name is converted and checked here, before the destination exists or any file is
    // written, so a bad name raises with nothing on disk.
    for (mscabd_file *file = cab.get()->files; file; file = file->next)
        plan.append({file, cabinetRelativePath(storedName(file))});

    const QString dest = QDir::cleanPath(destFolder);
    if (!QDir().mkpath(dest))
        raiseCabError(cabPath, Format("målmappen %s kan inte skapas", dest));
    // Extraction follows cabinet order; an error stops the loop and earlier files stay.
    for (const auto &[file, relative] : plan)
        extractOne(d.get(), file, cabPath, dest, relative);
}

}  // namespace vimo
