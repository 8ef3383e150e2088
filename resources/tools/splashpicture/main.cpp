// Draws the splash picture: the program's name and a database symbol with tools on a blue
// background, 331 x 180 pixels, as raw pixels: the header "VIMORGB32 <width> <height>" and a
// line feed, then each row top to bottom as 32-bit 0xffRRGGBB words in little-endian byte order.
// Usage: splashpicture OUTPUT_FILE
#include "SplashSymbols.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: splashpicture OUTPUT_FILE\n");
        return 2;
    }
    QImage image(331, 180, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), splashSky(0, 180));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int y = 14; y < 180; y += 14)
        p.drawLine(0, y, 331, y);

    drawSplashDatabase(p, QRectF(30, 40, 72, 96));
    drawWrench(p, QPointF(108, 98), 40);
    drawScrewdriver(p, QPointF(40, 128), -35);

    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"), 26, QFont::Bold);
    title.setPixelSize(32);
    p.setFont(title);
    p.drawText(QRectF(135, 52, 190, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VimoDUX"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(20);
    p.setFont(sub);
    p.setPen(QColor(210, 225, 245));
    p.drawText(QRectF(137, 92, 190, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Verktyg"));
    p.end();
    // Raw pixels: the picture is shown at every start, before anything else, and decoding a
    // compressed picture costs a noticeable part of the start-up. The program shows these bytes
    // in place. The picture is opaque, so no alpha channel is lost.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    QFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray header = QByteArray("VIMORGB32 ") + QByteArray::number(pixels.width()) + ' ' +
                              QByteArray::number(pixels.height()) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() ||
        file.write(reinterpret_cast<const char *>(pixels.constBits()), pixels.sizeInBytes()) !=
            pixels.sizeInBytes()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
