/*
 * Each item keeps its image index under its own role and its value in the default item data, and
 * its icon is looked up through imageAt(). That lookup is why setImages() can redraw every row
 * from the new list.
 */
#include "platform/ui/ImageComboBox.h"

namespace vimo {

namespace {
// One above Qt::UserRole, which itemData(row) uses by default to hold the item's value.
constexpr int kImageIndexRole = Qt::UserRole + 1;
}

ImageComboBox::ImageComboBox(QWidget *parent) : QComboBox(parent) {}

QIcon ImageComboBox::imageAt(int imageIndex) const
{
    // An index outside the list, such as 3 with two images, gives a null icon rather than failing.
    return imageIndex >= 0 && imageIndex < FImages.size() ? FImages.at(imageIndex) : QIcon();
}

void ImageComboBox::setImages(const QList<QIcon> &images)
{
    FImages = images;
    for (int row = 0; row < count(); ++row)
        setItemIcon(row, imageAt(imageIndex(row)));
}

void ImageComboBox::addImageItem(const QString &description, int imageIndex, const QVariant &value)
{
    // QComboBox selects the first item added to an empty box; the selection stays the user's.
    const int selected = currentIndex();
    addItem(imageAt(imageIndex), description, value);
    setItemData(count() - 1, imageIndex, kImageIndexRole);
    setCurrentIndex(selected);
}

int ImageComboBox::imageIndex(int row) const
{
    // A row with no index stored reads as 0.
    return itemData(row, kImageIndexRole).toInt();
}

QVariant ImageComboBox::value(int row) const
{
    return itemData(row);
}

QVariant ImageComboBox::currentValue() const
{
    return currentIndex() < 0 ? QVariant() : value(currentIndex());
}

}  // namespace vimo
