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

// The picture at 100 % as <stem>.png and at 200 % as <stem>@2x.png, the names the resource
// system picks by the screen's scaling.
inline bool writePictureAtBothScales(const QString &stem, int designSize,
                                     const std::function<void(QPainter &)> &draw)
{
    return writeScaledPicture(stem + QStringLiteral(".png"), designSize, 1, draw) &&
           writeScaledPicture(stem + QStringLiteral("@2x.png"), designSize, 2, draw);
}
