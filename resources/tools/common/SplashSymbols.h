#pragma once

// The database symbol with a wrench and a screwdriver: the tool's own picture, drawn on the
// splash picture and, alone, as the tool's icon.
#include "DatabaseSymbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// The blue background, lighter at the top.
inline QLinearGradient splashSky(qreal top, qreal bottom)
{
    QLinearGradient sky(0, top, 0, bottom);
    sky.setColorAt(0, QColor(36, 92, 170));
    sky.setColorAt(1, QColor(12, 44, 100));
    return sky;
}

inline void drawSplashDatabase(QPainter &p, QRectF r)
{
    drawDatabaseSymbol(p, r, {0.24, 0.36, 0.62, 1.5, QColor(30, 45, 70), QColor(150, 170, 200),
                              QColor(235, 240, 248), QColor(120, 140, 170), QColor(215, 225, 240)});
}

inline void drawWrench(QPainter &p, QPointF at, qreal angle)
{
    p.save();
    p.translate(at);
    p.rotate(angle);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(240, 176, 48));
    p.drawRoundedRect(QRectF(-4, 0, 8, 46), 3, 3);
    QPainterPath head;
    head.addEllipse(QPointF(0, -4), 10, 10);
    QPainterPath jaw;
    jaw.addRect(QRectF(-4, -16, 8, 12));
    p.drawPath(head.subtracted(jaw));
    p.restore();
}

inline void drawScrewdriver(QPainter &p, QPointF at, qreal angle)
{
    p.save();
    p.translate(at);
    p.rotate(angle);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(200, 205, 212));
    p.drawRect(QRectF(-2, -30, 4, 30));
    p.setBrush(QColor(200, 40, 40));
    p.drawRoundedRect(QRectF(-5.5, 0, 11, 26), 4, 4);
    p.restore();
}
