// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/Artwork.h"

#include "core/common/Contrast.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace app {

namespace {

// A cassette seen from the front, in the given rectangle.
void drawCassette(QPainter& p, const QRectF& r, const QColor& body, const QColor& label)
{
    p.setPen(QPen(QColor(30, 30, 40), r.width() / 60.0));
    p.setBrush(body);
    p.drawRoundedRect(r, r.width() / 18.0, r.width() / 18.0);
    const QRectF lab(r.left() + r.width() * 0.08, r.top() + r.height() * 0.1, r.width() * 0.84, r.height() * 0.5);
    p.setBrush(label);
    p.drawRoundedRect(lab, 3, 3);
    const QRectF window(r.left() + r.width() * 0.25, r.top() + r.height() * 0.25, r.width() * 0.5, r.height() * 0.22);
    p.setBrush(QColor(60, 60, 70));
    p.drawRoundedRect(window, window.height() / 2, window.height() / 2);
    const double rad = window.height() * 0.38;
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(window.left() + window.height() / 2, window.center().y()), rad, rad);
    p.drawEllipse(QPointF(window.right() - window.height() / 2, window.center().y()), rad, rad);
    QPainterPath bottom;
    bottom.moveTo(r.left() + r.width() * 0.2, r.bottom());
    bottom.lineTo(r.left() + r.width() * 0.27, r.bottom() - r.height() * 0.22);
    bottom.lineTo(r.right() - r.width() * 0.27, r.bottom() - r.height() * 0.22);
    bottom.lineTo(r.right() - r.width() * 0.2, r.bottom());
    p.setBrush(body.darker(115));
    p.drawPath(bottom);
}

// A record: black disc, grooves and a coloured label.
void drawRecord(QPainter& p, const QPointF& c, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 24));
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::NoBrush);
    for (double k = 0.45; k < 0.97; k += 0.08) {
        p.setPen(QPen(QColor(55, 55, 62), 1));
        p.drawEllipse(c, radius * k, radius * k);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 60, 40));
    p.drawEllipse(c, radius * 0.33, radius * 0.33);
    p.setBrush(QColor(240, 240, 240));
    p.drawEllipse(c, radius * 0.04, radius * 0.04);
}

} // namespace

QPixmap blankPicture(QSize size)
{
    const double ratio = std::max(1.0, qGuiApp->devicePixelRatio());
    QPixmap pm(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap sidebarPicture(QSize size)
{
    QPixmap pm = blankPicture(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(28, 58, 110));
    g.setColorAt(1, QColor(70, 130, 180));
    p.fillRect(QRect(QPoint(), size), g);
    const double w = size.width();
    drawRecord(p, QPointF(w * 0.62, size.height() * 0.3), w * 0.55);
    drawCassette(p, QRectF(w * 0.1, size.height() * 0.56, w * 0.8, w * 0.52), QColor(235, 225, 200),
                 QColor(250, 250, 245));
    p.setPen(QColor(255, 255, 255, 220));
    QFont f = p.font();
    f.setBold(true);
    // The name takes the same share of the sidebar at any size of it.
    f.setPixelSize(std::max(9, int(std::lround(w * 0.09))));
    p.setFont(f);
    p.drawText(QRectF(0, size.height() * 0.86, w, size.height() * 0.1), Qt::AlignCenter, QStringLiteral("Spoolwright"));
    return pm;
}

QPixmap logoPicture(QSize size, const QColor& background)
{
    QPixmap pm = blankPicture(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = size.height();
    drawRecord(p, QPointF(h / 2, h / 2), h / 2 - 1);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(h * 0.45));
    p.setFont(f);
    p.setPen(common::readableOn(QColor(28, 58, 110), background));
    p.drawText(QRectF(h + 4, 0, size.width() - h - 4, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kelvane"));
    return pm;
}

QPixmap hookupPicture(QSize size)
{
    QPixmap pm = blankPicture(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    // The tape deck on the left.
    QRectF deck(w * 0.03, h * 0.35, w * 0.36, h * 0.4);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(70, 70, 78));
    p.drawRoundedRect(deck, 6, 6);
    drawCassette(p,
                 QRectF(deck.left() + deck.width() * 0.12, deck.top() + deck.height() * 0.15, deck.width() * 0.55,
                        deck.height() * 0.6),
                 QColor(235, 225, 200), Qt::white);
    // The computer on the right.
    QRectF tower(w * 0.68, h * 0.2, w * 0.26, h * 0.62);
    p.setBrush(QColor(210, 210, 215));
    p.drawRoundedRect(tower, 6, 6);
    const QPointF jack(tower.left() + tower.width() * 0.5, tower.top() + tower.height() * 0.72);
    p.setBrush(QColor(100, 160, 220)); // line-in is light blue by convention
    p.drawEllipse(jack, 5, 5);
    // The cable from the deck's output to the line input.
    const QPointF out(deck.right() - deck.width() * 0.12, deck.top() + deck.height() * 0.5);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(out, 5, 5);
    QPainterPath cable;
    cable.moveTo(out);
    cable.cubicTo(QPointF(w * 0.5, h * 0.98), QPointF(w * 0.55, h * 0.05), jack);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.drawPath(cable);
    QFont f = p.font();
    f.setPixelSize(std::max(9, int(h * 0.07)));
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRectF(deck.left(), deck.bottom() + 4, deck.width(), h * 0.12), Qt::AlignCenter,
               QStringLiteral("Line Out"));
    p.drawText(QRectF(tower.left() - 10, tower.bottom() + 4, tower.width() + 20, h * 0.12), Qt::AlignCenter,
               QStringLiteral("Line In"));
    return pm;
}

QPixmap playPausePicture(QSize size)
{
    QPixmap pm = blankPicture(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double h = size.height() * 0.6;
    const double top = (size.height() - h) / 2;
    // Dark green, or a lighter one where the scheme's buttons are dark: a
    // picture on a button must stand out from it at 3:1 (WCAG's least for
    // what is not text).
    const QColor ink = common::readableOn(QColor(20, 70, 20), QGuiApplication::palette().color(QPalette::Button), 3.0);
    // The triangle plays; the two bars beside it pause and resume.
    const double left = size.width() * 0.18;
    QPainterPath play;
    play.moveTo(left, top);
    play.lineTo(left + h * 0.8, top + h / 2);
    play.lineTo(left, top + h);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(play);
    const double barW = h * 0.22;
    const double bars = left + h * 0.8 + barW * 1.3;
    p.drawRect(QRectF(bars, top, barW, h));
    p.drawRect(QRectF(bars + barW * 1.8, top, barW, h));
    return pm;
}

QPixmap stopPicture(QSize size)
{
    QPixmap pm = blankPicture(size);
    QPainter p(&pm);
    const int side = std::max(4, std::min(size.width(), size.height()) * 9 / 17);
    const QColor red = common::readableOn(QColor(150, 20, 20), QGuiApplication::palette().color(QPalette::Button), 3.0);
    p.fillRect(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side), red);
    return pm;
}

} // namespace app
