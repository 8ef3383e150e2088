#pragma once

// The database cylinder that the splash picture and several action pictures share; each
// drawing passes its own proportions and colours.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

struct DatabaseSymbolStyle {
    qreal capShare;          // height of the top ellipse as a share of the cylinder's height
    qreal firstBand;         // the two bands, as shares of the height from the top
    qreal secondBand;
    qreal penWidth;
    QColor outline;
    QColor bodyLeft, bodyMiddle, bodyRight;
    QColor top;
};

inline void drawDatabaseSymbol(QPainter &p, QRectF r, const DatabaseSymbolStyle &s)
{
    const qreal cap = r.height() * s.capShare;
    QLinearGradient body(r.left(), 0, r.right(), 0);
    body.setColorAt(0, s.bodyLeft);
    body.setColorAt(0.45, s.bodyMiddle);
    body.setColorAt(1, s.bodyRight);
    QPainterPath path;
    path.moveTo(r.left(), r.top() + cap / 2);
    path.lineTo(r.left(), r.bottom() - cap / 2);
    path.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
    path.lineTo(r.right(), r.top() + cap / 2);
    path.arcTo(QRectF(r.left(), r.top(), r.width(), cap), 0, 180);
    p.setPen(QPen(s.outline, s.penWidth));
    p.setBrush(body);
    p.drawPath(path);
    // two bands that make the stack of platters read as a database
    p.setBrush(Qt::NoBrush);
    for (qreal f : {s.firstBand, s.secondBand}) {
        const qreal y = r.top() + r.height() * f;
        p.drawArc(QRectF(r.left(), y - cap / 2, r.width(), cap), 180 * 16, 180 * 16);
    }
    p.setBrush(s.top);
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
}
