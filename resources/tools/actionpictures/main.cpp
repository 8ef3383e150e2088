// Draws the main window's action pictures in a 32 x 32 design grid and writes each at 32 x 32
// and at 64 x 64 (for 200 % scaling) as PNG with alpha. Usage: actionpictures OUTPUT_FOLDER
#include "CheckMark.h"
#include "DatabaseSymbol.h"
#include "WritePicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

const QColor kOutline(40, 52, 70);
const QColor kGreen(46, 160, 67);
const QColor kGreenDark(24, 110, 40);
const QColor kBlue(38, 110, 200);
const QColor kBlueDark(20, 70, 140);

// Every database picture draws its cylinder through here, so all share one outline and shading;
// callers choose only the rectangle.
void drawCylinder(QPainter &p, QRectF r)
{
    drawDatabaseSymbol(p, r, {0.28, 0.38, 0.64, 1.0, kOutline, QColor(150, 165, 185),
                              QColor(225, 232, 242), QColor(120, 135, 158), QColor(240, 244, 250)});
}

// tip is the arrow's lowest point; the arrow rises h above it and is w wide, the shaft 0.42 w and
// the head the lower half. For fetchfiles, with tip (23.5, 30), w 14 and h 16, the shaft runs x
// 20.56 to 26.44 from y 14, and the head starts at y 22 with its wings at x 16.5 and 30.5. The
// outline is kGreenDark whatever fill is passed.
void drawArrowDown(QPainter &p, QPointF tip, qreal w, qreal h, const QColor &fill)
{
    const qreal shaft = w * 0.42;
    const qreal head = h * 0.5;
    QPolygonF poly{{tip.x() - shaft / 2, tip.y() - h},     {tip.x() + shaft / 2, tip.y() - h},
                   {tip.x() + shaft / 2, tip.y() - head},  {tip.x() + w / 2, tip.y() - head},
                   tip,                                    {tip.x() - w / 2, tip.y() - head},
                   {tip.x() - shaft / 2, tip.y() - head}};
    p.setPen(QPen(kGreenDark, 1.0));
    p.setBrush(fill);
    p.drawPolygon(poly);
}

// Coordinates ending in .5 put the 1-pixel outline on pixel centres, so it stays sharp at 32 × 32.
// The four rows fall at y 9, 14.5, 20 and 25.5, inside the page's bottom edge at 29.5.
void drawBulletList(QPainter &p)
{
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3.5, 3.5, 22, 26), 2, 2);
    for (int i = 0; i < 4; ++i) {
        const qreal y = 9 + i * 5.5;
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(8, y), 1.6, 1.6);
        p.setPen(QPen(QColor(90, 100, 115), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.5, y), QPointF(21.5, y));
    }
}

// Ten points 36° apart alternate between radius r and 0.45 r; starting at -90° puts the first
// outer point straight up, since y grows downward.
void drawStar(QPainter &p, QPointF c, qreal r)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const qreal rad = (i % 2 == 0) ? r : r * 0.45;
        const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
        star << QPointF(c.x() + rad * qCos(a), c.y() + rad * qSin(a));
    }
    p.setPen(QPen(QColor(170, 110, 0), 1.0));
    p.setBrush(QColor(255, 200, 30));
    p.drawPolygon(star);
}

// The glyph size follows the circle: r 7 gives an 11-pixel font, centred in the circle's bounding
// square.
void drawQuestion(QPainter &p, QPointF c, qreal r)
{
    p.setPen(QPen(kBlueDark, 1.0));
    p.setBrush(kBlue);
    p.drawEllipse(c, r, r);
    QFont f;
    f.setBold(true);
    f.setPixelSize(int(r * 1.6));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("?"));
}

void drawPencil(QPainter &p)
{
    // Drawn in its own frame around (22, 22) and turned 45°, so the nib at local y 8.5 points down
    // and left; restore keeps the turn out of later drawing.
    p.save();
    p.translate(22, 22);
    p.rotate(45);
    p.setPen(QPen(QColor(120, 70, 0), 1.0));
    p.setBrush(QColor(250, 190, 40));
    p.drawRect(QRectF(-2.5, -11, 5, 14));
    p.setBrush(QColor(240, 120, 130));
    p.drawRect(QRectF(-2.5, -13.5, 5, 2.5));
    p.setBrush(QColor(245, 225, 190));
    p.drawPolygon(QPolygonF{{-2.5, 3}, {2.5, 3}, {0, 8.5}});
    p.restore();
}

// Each of the eight teeth, 45° apart, spans 0.68 r to 1.18 r from the centre, so it overlaps the
// rim; simplified() merges teeth and disc into one outline, so the pen draws no seams inside. With
// r 6.5 the teeth reach 7.67 and the hole's radius is 2.47.
void drawGear(QPainter &p, QPointF c, qreal r)
{
    QPainterPath gear;
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRect(QRectF(-r * 0.22, -r * 1.18, r * 0.44, r * 0.5));
        gear.addPath(QTransform().translate(c.x(), c.y()).rotate(i * 45).map(tooth));
    }
    gear.addEllipse(c, r, r);
    gear = gear.simplified();
    QPainterPath hole;
    hole.addEllipse(c, r * 0.38, r * 0.38);
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    p.setBrush(QColor(150, 150, 155));
    p.drawPath(gear.subtracted(hole));
}

void drawDbDownload(QPainter &p)
{
    drawCylinder(p, QRectF(2.5, 3.5, 18, 25));
    drawArrowDown(p, QPointF(23.5, 30), 14, 16, kGreen);
}

void drawTelephone(QPainter &p)
{
    QPainterPath h;
    h.moveTo(5, 10);
    h.cubicTo(3, 18, 12, 28, 21, 28);
    h.lineTo(24, 24);
    h.lineTo(19, 19.5);
    h.lineTo(16, 22);
    h.cubicTo(13, 20.5, 11, 18.5, 9.5, 15.5);
    h.lineTo(12, 12.5);
    h.lineTo(8, 7);
    h.closeSubpath();
    p.setPen(QPen(kBlueDark, 1.0));
    p.setBrush(kBlue);
    p.drawPath(h);
    p.setPen(QPen(QColor(160, 100, 0), 1.0));
    p.setBrush(QColor(255, 215, 0));
    p.drawPolygon(QPolygonF{{22, 2}, {15.5, 12}, {20, 12}, {16.5, 20}, {27, 8.5}, {22, 8.5}, {26, 2}});
}

void drawClose(QPainter &p)
{
    QLinearGradient g(0, 3, 0, 29);
    g.setColorAt(0, QColor(235, 70, 60));
    g.setColorAt(1, QColor(180, 20, 20));
    p.setPen(QPen(QColor(120, 10, 10), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 4, 4);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
}

void drawCloudDownload(QPainter &p)
{
    // united part by part: one outline, no seams where the puffs overlap
    QPainterPath cloud;
    for (const QRectF &puff : {QRectF(2, 10, 12, 11), QRectF(8, 4, 15, 15), QRectF(17, 9, 13, 12)}) {
        QPainterPath part;
        part.addEllipse(puff);
        cloud = cloud.united(part);
    }
    // The rounded base fills the dips between the puffs, giving the cloud a flat bottom at y 21,
    // level with the lowest puffs.
    QPainterPath base;
    base.addRoundedRect(QRectF(6, 13, 20, 8), 3, 3);
    cloud = cloud.united(base);
    QLinearGradient g(0, 4, 0, 21);
    g.setColorAt(0, QColor(110, 175, 240));
    g.setColorAt(1, kBlue);
    p.setPen(QPen(kBlueDark, 1.0));
    p.setBrush(g);
    p.drawPath(cloud);
    drawArrowDown(p, QPointF(16, 31), 13, 15, kGreen);
}

void drawCircularArrow(QPainter &p)
{
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: the
    // ring starts at 100° and runs 290°, leaving a gap from 30° to 100°. The blue 4-pixel pass
    // over the dark 6-pixel one on the same arc leaves a 1-pixel dark rim on each side.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBlueDark, 6, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 290 * 16);
    p.setPen(QPen(kBlue, 4, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 290 * 16);
    // arrow head at the arc's open end, pointing along the turn
    p.setPen(QPen(kBlueDark, 1.0));
    p.setBrush(kBlue);
    // The arc starts near (14.3, 6.2); this triangle, centred at y 6.5 and pointing right, sits on
    // that end.
    p.drawPolygon(QPolygonF{{13.5, 1.5}, {21.5, 6.5}, {13.5, 11.5}});
}

void drawDbInto(QPainter &p)
{
    // The arrow's tip at y 17 lies inside the cylinder and its tail reaches y 1 above it; drawn
    // second, it covers the cylinder.
    drawCylinder(p, QRectF(7.5, 10.5, 19, 19));
    drawArrowDown(p, QPointF(17, 17), 12, 16, kGreen);
}

void drawTools(QPainter &p)
{
    // wrench
    p.save();
    p.translate(13, 13);
    p.rotate(45);
    p.setPen(QPen(QColor(70, 75, 85), 1.0));
    p.setBrush(QColor(175, 180, 190));
    QPainterPath w;
    w.addRoundedRect(QRectF(-2, -4, 4, 18), 1.5, 1.5);
    w.addEllipse(QPointF(0, -7), 5, 5);
    // Cutting this slot from the ring between local y -13 and -7 opens the wrench's jaw;
    // simplified() first joins handle and ring into one shape.
    QPainterPath jaw;
    jaw.addRect(QRectF(-1.8, -13, 3.6, 6));
    p.drawPath(w.simplified().subtracted(jaw));
    p.restore();
    // hammer
    p.save();
    p.translate(15, 14);
    p.rotate(-45);
    p.setPen(QPen(QColor(100, 60, 20), 1.0));
    p.setBrush(QColor(175, 120, 60));
    p.drawRoundedRect(QRectF(-1.6, -6, 3.2, 19), 1, 1);
    p.setPen(QPen(QColor(50, 50, 55), 1.0));
    p.setBrush(QColor(95, 100, 110));
    p.drawRect(QRectF(-6, -11, 12, 5));
    p.restore();
    drawArrowDown(p, QPointF(25, 31), 12, 13, kGreen);
}

void drawDbGear(QPainter &p)
{
    drawCylinder(p, QRectF(2.5, 2.5, 19, 25));
    drawGear(p, QPointF(22.5, 22.5), 6.5);
}

void drawDbCheck(QPainter &p)
{
    drawCylinder(p, QRectF(2.5, 2.5, 19, 25));
    drawCheck(p, QPointF(16, 16), 14);
}

// index becomes the two-digit number in the file name; draw paints one picture in the 32 × 32
// design grid.
struct Picture {
    int index;
    const char *name;
    std::function<void(QPainter &)> draw;
};

}  // namespace

int main(int argc, char **argv)
{
    // A QGuiApplication must exist before fonts are used, which drawQuestion does.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: actionpictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const Picture pictures[] = {
        {3, "remotecontrol", drawTelephone},
        {4, "close", drawClose},
        {5, "fetchfiles", drawDbDownload},
        {6, "news", [](QPainter &p) { drawBulletList(p); drawStar(p, {24, 23}, 7.5); }},
        {7, "whatsincluded", [](QPainter &p) { drawBulletList(p); drawQuestion(p, {24, 23}, 7); }},
        {8, "updateversion", drawCloudDownload},
        {10, "savesettings", [](QPainter &p) { drawCylinder(p, {2.5, 3.5, 19, 25}); drawPencil(p); }},
        {11, "testconnect", drawCircularArrow},
        {14, "checkbasedata", drawDbInto},
        {15, "installother", drawTools},
        {16, "labs", drawDbGear},
        {17, "verifylabdb", drawDbCheck},
    };
    for (const Picture &pic : pictures) {
        // For folder out, index 5 and fetchfiles, the stem is out/action05_fetchfiles;
        // writePictureAtBothScales takes it from there for both sizes.
        const QString stem = QStringLiteral("%1/action%2_%3")
                                 .arg(folder)
                                 .arg(pic.index, 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(pic.name));
        // The first picture that cannot be written stops the run with status 1; a usage error
        // gives 2.
        if (!writePictureAtBothScales(stem, 32, pic.draw)) {
            std::fprintf(stderr, "cannot write picture %d\n", pic.index);
            return 1;
        }
    }
    return 0;
}
