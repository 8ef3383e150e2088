/*
 * Checks that items of an image combo box show the picture their index names, including items
 * added before setImages, and show none when the index is past the list.
 */
#include "platform/ui/ImageComboBox.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QIcon Swatch(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

}  // namespace

TEST(ImageComboBox, ItemsShowThePictureTheirIndexNamesOnceThePicturesAreSet)
{
    vimo::ImageComboBox combo;
    combo.addImageItem(QStringLiteral("before"), 1, 0);
    EXPECT_TRUE(combo.itemIcon(0).isNull());
    combo.setImages({Swatch(Qt::red), Swatch(Qt::blue)});
    combo.addImageItem(QStringLiteral("after"), 0, 1);
    combo.addImageItem(QStringLiteral("outside"), 5, 2);

    EXPECT_EQ(combo.itemIcon(0).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(combo.itemIcon(1).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // Index 5 is past the two swatches, so this item has no icon, yet it still keeps its value 2.
    EXPECT_TRUE(combo.itemIcon(2).isNull());
    combo.setCurrentIndex(2);
    EXPECT_EQ(combo.currentValue(), 2);
}
