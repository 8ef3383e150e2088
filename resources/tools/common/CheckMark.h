#pragma once

// The green check mark that several pictures carry (the clipboard of success, the verified
// database); at and s give its top-left corner and its size.
#include <QPainter>
#include <QPainterPath>

inline void drawCheck(QPainter &p, QPointF at, qreal s)
{
    const QColor greenDark(24, 110, 40);
    QPainterPath path;
    path.moveTo(at + QPointF(0, s * 0.5));
    path.lineTo(at + QPointF(s * 0.38, s * 0.88));
    path.lineTo(at + QPointF(s, 0));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(greenDark, s * 0.34, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(80, 200, 90), s * 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}
