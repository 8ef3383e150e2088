// Draws the four tab-caption pictures in a 24 x 24 design grid and writes each at 24 x 24 and at
// 48 x 48 (for 200 % scaling) as PNG with alpha: 0 a clipboard with a check mark, 1 a warning
// triangle with a shield, 2 a bell with a plus sign, 3 an amber warning triangle.
// Usage: indicatorpictures OUTPUT_FOLDER
#include "CheckMark.h"
#include "WritePicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// The outline colour shared by the clipboard's paper and its clip, in units of the 24 by 24 grid.
const QColor kOutline(40, 52, 70);

void drawClipboardCheck(QPainter &p)
{
    // Drawn back to front: the board, then the white paper inset by 2 units, then the clip
    // overlapping the board's top edge. The check mark starts at corner (7.5, 9) with size 9, so
    // it reaches x 16.5 and y about 16.9, and stays on the paper, which spans 5.5..18.5 by
    // 5.5..20.5.
    p.setPen(QPen(QColor(110, 70, 30), 1.0));
    p.setBrush(QColor(190, 140, 80));
    p.drawRoundedRect(QRectF(3.5, 2.5, 17, 20), 2, 2);
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 5.5, 13, 15));
    p.setBrush(QColor(160, 165, 175));
    p.drawRoundedRect(QRectF(8.5, 1.5, 7, 3.5), 1, 1);
    drawCheck(p, {7.5, 9}, 9);
}

QPolygonF triangle(QRectF r)
{
    // The apex sits at the top centre and the base runs along the bottom edge. For r = (1.5, 2,
    // 16, 15) the points are (9.5, 2), (17.5, 17) and (1.5, 17).
    return QPolygonF{{r.center().x(), r.top()}, r.bottomRight(), r.bottomLeft()};
}

void drawTriangle(QPainter &p, QRectF r, const QColor &fill, const QColor &edge)
{
    QPainterPath path;
    path.addPolygon(triangle(r));
    // addPolygon leaves the three points open. Closing the subpath makes the pen stroke the third
    // side as well, and joins it round at the apex.
    path.closeSubpath();
    p.setPen(QPen(edge, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

void drawExclamation(QPainter &p, qreal x, qreal top, qreal bottom, const QColor &c)
{
    // The bar runs from top to bottom − 4.5 and the dot is centred at bottom − 1.2. For the amber
    // triangle (top 8.5, bottom 19.5), the bar with its round cap ends at 16.2, and the dot spans
    // 16.9..19.7.
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, top), QPointF(x, bottom - 4.5));
    // The dot is filled without an outline, so the bar's pen must be cleared first.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, bottom - 1.2), 1.4, 1.4);
}

void drawShieldWarning(QPainter &p)
{
    // The triangle sits at the left. The shield, spanning x 11.5..22.5 and y 10..22.5, is painted
    // afterwards over the triangle's lower right corner.
    drawTriangle(p, QRectF(1.5, 2, 16, 15), QColor(255, 200, 40), QColor(170, 110, 0));
    drawExclamation(p, 9.5, 7, 15.5, QColor(60, 40, 0));
    QPainterPath shield;
    shield.moveTo(17, 10);
    shield.lineTo(22.5, 12);
    shield.cubicTo(22.5, 18, 20, 21, 17, 22.5);
    shield.cubicTo(14, 21, 11.5, 18, 11.5, 12);
    shield.closeSubpath();
    p.setPen(QPen(QColor(20, 70, 140), 1.0));
    p.setBrush(QColor(60, 130, 210));
    p.drawPath(shield);
}

void drawBellPlus(QPainter &p)
{
    QPainterPath bell;
    bell.moveTo(4, 17.5);
    bell.cubicTo(6, 15.5, 5.5, 12, 6, 9);
    bell.cubicTo(6.5, 5, 9, 3, 12, 3);
    bell.cubicTo(15, 3, 17.5, 5, 18, 9);
    bell.cubicTo(18.5, 12, 18, 15.5, 20, 17.5);
    bell.closeSubpath();
    p.setPen(QPen(QColor(150, 100, 0), 1.0));
    p.setBrush(QColor(250, 200, 50));
    p.drawPath(bell);
    p.setBrush(QColor(200, 150, 20));
    p.drawEllipse(QPointF(12, 19.5), 2.2, 2.2);
    // The green badge comes last, so it covers the bell's upper right. Each arm of the plus sign
    // reaches 2.7 from the centre, inside the radius of 5.
    p.setPen(QPen(QColor(20, 110, 40), 1.0));
    p.setBrush(QColor(60, 170, 80));
    p.drawEllipse(QPointF(18.5, 6), 5, 5);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18.5, 3.3), QPointF(18.5, 8.7));
    p.drawLine(QPointF(15.8, 6), QPointF(21.2, 6));
}

void drawAmberWarning(QPainter &p)
{
    // Unlike drawShieldWarning, this triangle fills most of the grid, and the exclamation mark
    // stands at its centre x of 12.
    drawTriangle(p, QRectF(1.5, 2.5, 21, 19), QColor(255, 170, 20), QColor(180, 95, 0));
    drawExclamation(p, 12, 8.5, 19.5, QColor(60, 30, 0));
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: indicatorpictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked here. A folder that cannot be made shows up as a failed
    // write below.
    QDir().mkpath(folder);
    // The position in this array becomes the number in the file name, indicator0 to indicator3,
    // matching the numbering in the header comment.
    const std::function<void(QPainter &)> pictures[] = {drawClipboardCheck, drawShieldWarning,
                                                         drawBellPlus, drawAmberWarning};
    // The loop stops at the first picture that cannot be written and exits with 1. Pictures
    // already written stay on disk.
    for (int index = 0; index < 4; ++index) {
        if (!writePictureAtBothScales(QStringLiteral("%1/indicator%2").arg(folder).arg(index), 24,
                                      pictures[index])) {
            std::fprintf(stderr, "cannot write picture %d\n", index);
            return 1;
        }
    }
    return 0;
}
