#pragma once

// Writes one picture drawn in a square design grid of designSize units, scaled by scale, as a
// PNG with alpha.
#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>

inline bool writeScaledPicture(const QString &path, int designSize, int scale,
                               const std::function<void(QPainter &)> &draw)
{
    QImage img(designSize * scale, designSize * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    return img.save(path, "PNG");
}
