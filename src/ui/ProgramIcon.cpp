/*
 * Draws the program icon into a transparent image of the requested size, laid out on a 64-unit
 * grid and scaled to fit.
 */
#include "ui/ProgramIcon.h"

#include <QPainter>
#include <QPolygonF>

QImage programIconImage(int size)
{
    // A blue document with a green check, readable at tray size.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With size 16 the factor is 0.25, so the 46 by 58 page becomes 11.5 by 14.5 pixels.
    p.scale(size / 64.0, size / 64.0);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(6, 2, 46, 58), 6, 6);
    p.setPen(QPen(Qt::white, 3));
    // Four white lines, at y 14, 22, 30 and 38.
    for (int y = 14; y <= 38; y += 8)
        p.drawLine(14, y, 44, y);
    p.setPen(QPen(QColor(0x2e, 0xb8, 0x4f), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(30, 46), QPointF(40, 56), QPointF(58, 34)}));
    p.end();
    return image;
}
