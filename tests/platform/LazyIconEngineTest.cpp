#include "platform/ui/LazyIconEngine.h"

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vimo::LazyIconEngine;

namespace {

void writePicture(const QString &fileName, int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(fileName, "PNG"));
}

}  // namespace

// The icon reads its files when first drawn, not when made: a file written after the icon was
// made is what it draws, and its sizes are known without reading anything.
TEST(LazyIconEngine, ReadsItsFilesOnlyWhenFirstDrawnAndPicksTheDrawingForTheScale)
{
    QTemporaryDir dir;
    const QString small = dir.filePath("p.png"), large = dir.filePath("p@2x.png");
    const QIcon icon = LazyIconEngine::icon({{small, QSize(32, 32)}, {large, QSize(64, 64)}});
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(64, 64)}));
    EXPECT_EQ(icon.actualSize(QSize(16, 16)), QSize(16, 16));

    writePicture(small, 32, Qt::red);
    writePicture(large, 64, Qt::blue);
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).toImage().pixelColor(5, 5), QColor(Qt::red));
    const QPixmap sharp = icon.pixmap(QSize(32, 32), 2.0);
    EXPECT_EQ(sharp.size(), QSize(64, 64));
    EXPECT_EQ(sharp.toImage().pixelColor(5, 5), QColor(Qt::blue));
}
