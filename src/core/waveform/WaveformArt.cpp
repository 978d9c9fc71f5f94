// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/WaveformArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace waveform {

namespace {

// A transparent picture of `width` x `height` design pixels, painted on in
// those units and held at `ratio` display pixels to each.
QPixmap blankPicture(int width, int height, double ratio)
{
    ratio = std::max(1.0, ratio);
    QPixmap pm(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

// A file-folder tab: rounded top corners, a lighter band along the top and a
// darker rim, in the given shades.
QPixmap tabPicture(int width, int height, QColor top, QColor bottom, QColor rim, double ratio)
{
    QPixmap pm = blankPicture(width, height, ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    const double r = 5;
    shape.moveTo(0.5, height);
    shape.lineTo(0.5, r);
    shape.quadTo(0.5, 0.5, r, 0.5);
    shape.lineTo(width - r, 0.5);
    shape.quadTo(width - 0.5, 0.5, width - 0.5, r);
    shape.lineTo(width - 0.5, height);
    shape.closeSubpath();
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    p.setPen(QPen(rim, 1));
    p.drawPath(shape);
    p.setPen(QPen(top.lighter(115), 1));
    p.drawLine(QPointF(r, 2), QPointF(width - r, 2));
    return pm;
}

} // namespace

QPixmap selectedTabPicture(double ratio)
{
    return tabPicture(91, 26, QColor(170, 235, 160), QColor(60, 160, 60), QColor(30, 100, 30), ratio);
}

QPixmap regularTabPicture(double ratio)
{
    return tabPicture(90, 26, QColor(235, 235, 235), QColor(170, 170, 170), QColor(105, 105, 105), ratio);
}

QPixmap deletePicture(double ratio)
{
    QPixmap pm = blankPicture(19, 19, ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    QRadialGradient fill(QPointF(7, 6), 13);
    fill.setColorAt(0, QColor(255, 120, 110));
    fill.setColorAt(1, QColor(185, 20, 20));
    p.setBrush(fill);
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.drawEllipse(QRectF(1, 1, 17, 17));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6.2, 6.2), QPointF(12.8, 12.8));
    p.drawLine(QPointF(12.8, 6.2), QPointF(6.2, 12.8));
    return pm;
}

} // namespace waveform
