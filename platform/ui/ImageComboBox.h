#pragma once

#include <QComboBox>
#include <QIcon>
#include <QList>
#include <QVariant>

namespace vimo {

// A combo box whose items name their picture by an index into the box's own picture list and
// carry a value of their own (the value, not the row, is what callers look entries up by).
// Like the original image combo it starts with nothing selected, and adding items does not
// select one.
class ImageComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ImageComboBox(QWidget *parent = nullptr);

    // The pictures the items' image indices point into; items already added are redrawn. An
    // index outside the list shows no picture.
    void setImages(const QList<QIcon> &images);
    const QList<QIcon> &images() const { return FImages; }

    void addImageItem(const QString &description, int imageIndex, const QVariant &value);
    int imageIndex(int row) const;
    QVariant value(int row) const;
    // The value of the selected item; an invalid variant when none is selected.
    QVariant currentValue() const;

private:
    QIcon imageAt(int imageIndex) const;

    QList<QIcon> FImages;
};

}  // namespace vimo
