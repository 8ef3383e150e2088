// Draws the result pictures of the version update in a 48 x 48 design grid and writes each at
// 48 x 48 and at 96 x 96 (for 200 % scaling) as PNG with alpha: 0 a red warning circle with a
// padlock (an upgrade failed), 1 a green clipboard with a check mark (every lab upgraded).
// Usage: resultpictures OUTPUT_FOLDER
#include "CheckMark.h"
#include "WritePicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <functional>

namespace {

void drawFailure(QPainter &p)
{
    const QColor red(0xD9, 0x22, 0x22);
    p.setPen(QPen(QColor(0x8B, 0, 0), 2));
    p.setBrush(red);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    // The padlock: shackle, body and keyhole.
    p.setPen(QPen(Qt::white, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(16, 10, 16, 18), 0, 180 * 16);
    p.drawLine(QPointF(16, 19), QPointF(16, 22));
    p.drawLine(QPointF(32, 19), QPointF(32, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 21, 24, 17), 2, 2);
    p.setBrush(red);
    p.drawEllipse(QRectF(21.5, 25, 5, 5));
    p.drawRect(QRectF(23, 28, 2, 6));
}

void drawSuccess(QPainter &p)
{
    p.setPen(QPen(QColor(0x1E, 0x6B, 0x1E), 2));
    p.setBrush(QColor(0x3C, 0xA8, 0x3C));
    p.drawRoundedRect(QRectF(7, 5, 34, 40), 3, 3);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 11, 26, 30));
    p.setBrush(QColor(0x9A, 0x9A, 0x9A));
    p.drawRoundedRect(QRectF(17, 2, 14, 8), 2, 2);
    drawCheck(p, {15, 17}, 19);
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: resultpictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const std::function<void(QPainter &)> pictures[] = {drawFailure, drawSuccess};
    for (int index = 0; index < 2; ++index) {
        if (!writePictureAtBothScales(QStringLiteral("%1/result%2").arg(folder).arg(index), 48,
                                      pictures[index])) {
            std::fprintf(stderr, "cannot write picture %d\n", index);
            return 1;
        }
    }
    return 0;
}
