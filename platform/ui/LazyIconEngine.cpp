/*
 * addFile() only records each file name and its declared size, and marks the cached icon stale.
 * loaded() builds a real QIcon from that list on the first draw and reuses it afterwards.
 * pixmap(), scaledPixmap() and paint() all draw through that icon. actualSize() and
 * availableSizes() answer from the declared sizes without reading any file.
 */
#include "platform/ui/LazyIconEngine.h"

#include <QPainter>

namespace vimo {

void LazyIconEngine::addFile(const QString &fileName, const QSize &size, QIcon::Mode,
                             QIcon::State)
{
    FFiles.append({fileName, size});
    // Adding a file after the icon was drawn makes the next draw rebuild the icon with every file.
    FIsLoaded = false;
}

const QIcon &LazyIconEngine::loaded()
{
    if (!FIsLoaded) {
        FLoaded = QIcon();
        for (const auto &[fileName, size] : FFiles)
            FLoaded.addFile(fileName, size);
        FIsLoaded = true;
    }
    return FLoaded;
}

QPixmap LazyIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return loaded().pixmap(size, mode, state);
}

// On a high-resolution screen: the drawing made for that scale, not a magnified small one.
QPixmap LazyIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                                     qreal scale)
{
    return loaded().pixmap(size, scale, mode, state);
}

void LazyIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                           QIcon::State state)
{
    loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
}

// Sizes come from what the files were declared to hold, so layouts need not read them.
QSize LazyIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    QSize best;
    for (const auto &file : FFiles) {
        // Files of 16x16 and 32x32 asked for 24x24 fit as 16x16 (area 256) and 24x24 (area 576),
        // so the answer is 24x24. With no files, the requested size comes back.
        const QSize fitted = file.second.boundedTo(size);
        if (fitted.width() * fitted.height() > best.width() * best.height())
            best = fitted;
    }
    return best.isValid() ? best : size;
}

QList<QSize> LazyIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (const auto &file : FFiles)
        sizes.append(file.second);
    return sizes;
}

QIconEngine *LazyIconEngine::clone() const
{
    // Only the file list is copied; the copy builds its own icon when it is first drawn.
    auto *copy = new LazyIconEngine;
    copy->FFiles = FFiles;
    return copy;
}

QIcon LazyIconEngine::icon(const QList<QPair<QString, QSize>> &files)
{
    auto *engine = new LazyIconEngine;
    for (const auto &[fileName, size] : files)
        engine->addFile(fileName, size, QIcon::Normal, QIcon::Off);
    return QIcon(engine);
}

}  // namespace vimo
