// Draws the tool's icon: the database symbol with its tools from the splash picture, on the
// splash's blue in a rounded square, as PNGs of 48, 128 and 256 pixels named
// <folder>/<size>x<size>/apps/se.kestrova.VimoDuxVerktyg.png (the hicolor theme's layout).
// Usage: appicon FOLDER
#include "SplashSymbols.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

namespace {

constexpr qreal DesignSize = 128;

void drawIcon(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(splashSky(4, 124));
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 18, 18);
    // The splash's symbol group (about x 14..140, y 30..165) centred in the square.
    p.translate(DesignSize / 2, DesignSize / 2);
    p.scale(0.78, 0.78);
    p.translate(-77, -97);
    drawSplashDatabase(p, QRectF(30, 40, 72, 96));
    drawWrench(p, QPointF(108, 98), 40);
    drawScrewdriver(p, QPointF(40, 128), -35);
}

bool writeIcon(const QString &folder, int size)
{
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / DesignSize, size / DesignSize);
    drawIcon(p);
    p.end();
    return QDir().mkpath(dir) && image.save(dir + QStringLiteral("/se.kestrova.VimoDuxVerktyg.png"), "PNG");
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: appicon FOLDER\n");
        return 2;
    }
    for (int size : {48, 128, 256}) {
        if (!writeIcon(QString::fromLocal8Bit(argv[1]), size)) {
            std::fprintf(stderr, "cannot write the %d pixel icon below %s\n", size, argv[1]);
            return 1;
        }
    }
    return 0;
}
