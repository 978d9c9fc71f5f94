// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/LevelMeter.h"

#include "platform/widgets/ClipLight.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

const QColor Background(20, 20, 24);
const QColor Silver(192, 192, 192);
// Each zone dark (idle) and lit (under the bar).
const QColor QuietDark(52, 52, 58), QuietLit(170, 170, 178);
const QColor GreenDark(0, 84, 0), GreenLit(0, 220, 0);
const QColor RedDark(96, 0, 0), RedLit(255, 48, 48);

constexpr int CaptionHeight = 18;
constexpr int ScaleHeight = 14;
constexpr int ChannelLabelWidth = 14;
constexpr int Margin = 4;

} // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, CaptionHeight + ScaleHeight + 16);
    clipLight_ = new ClipLight(this);
}

int LevelMeter::positionOfDb(double db)
{
    if (!(db > FloorDb))
        return 0;
    if (db >= 0)
        return FullTravel;
    return int(std::lround((db - FloorDb) / -FloorDb * FullTravel));
}

int LevelMeter::positionOf(int peak)
{
    if (peak <= 0)
        return 0;
    return positionOfDb(20.0 * std::log10(double(peak) / 32768.0));
}

void LevelMeter::addSamples(const qint16* interleaved, int frames)
{
    clipLight_->feed(interleaved, frames);
    for (int i = 0; i < frames; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            const int magnitude = std::abs(int(interleaved[2 * i + ch]));
            if (magnitude > peaks_[size_t(ch)])
                peaks_[size_t(ch)] = magnitude;
        }
        if (++framesInReading_ == FramesPerReading)
            takeReading();
    }
}

void LevelMeter::takeReading()
{
    bool moved = false;
    for (size_t ch = 0; ch < 2; ++ch) {
        // Up at once, down by the decay step; positionOf is never negative.
        const int next = std::max(positionOf(peaks_[ch]), bars_[ch] - Decay);
        if (next != bars_[ch]) {
            bars_[ch] = next;
            moved = true;
        }
        peaks_[ch] = 0;
    }
    framesInReading_ = 0;
    ++readings_;
    if (moved) {
        const Geometry g = geometry();
        update(QRect(g.barLeft, g.barTop[0], g.barRight - g.barLeft, g.barTop[1] + g.barHeight - g.barTop[0]));
    }
}

void LevelMeter::setActive(bool active)
{
    if (active)
        return;
    bars_ = {0, 0};
    peaks_ = {0, 0};
    framesInReading_ = 0;
    update();
}

LevelMeter::Geometry LevelMeter::geometry() const
{
    Geometry g;
    g.barLeft = Margin + ChannelLabelWidth;
    g.barRight = std::max(g.barLeft + 1, width() - Margin - 6);
    const int room = height() - CaptionHeight - ScaleHeight - Margin;
    g.barHeight = std::max(3, (room - 3) / 2);
    g.barTop = {CaptionHeight, CaptionHeight + g.barHeight + 3};
    return g;
}

int LevelMeter::barX(int position) const
{
    const Geometry g = geometry();
    return g.barLeft + int(std::lround(double(position) * (g.barRight - g.barLeft) / FullTravel));
}

void LevelMeter::buildPictures()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    dark_ = QPixmap(pixels);
    lit_ = QPixmap(pixels);
    dark_.setDevicePixelRatio(ratio);
    lit_.setDevicePixelRatio(ratio);
    dark_.fill(Background);
    lit_.fill(Background);

    const Geometry g = geometry();
    const int greenFrom = barX(positionOfDb(GreenFromDb));
    const int greenTo = barX(positionOfDb(GreenToDb));
    for (QPixmap* picture : {&dark_, &lit_}) {
        const bool lit = picture == &lit_;
        QPainter p(picture);
        for (int top : g.barTop) {
            p.fillRect(QRect(g.barLeft, top, greenFrom - g.barLeft, g.barHeight), lit ? QuietLit : QuietDark);
            p.fillRect(QRect(greenFrom, top, greenTo - greenFrom, g.barHeight), lit ? GreenLit : GreenDark);
            p.fillRect(QRect(greenTo, top, g.barRight - greenTo, g.barHeight), lit ? RedLit : RedDark);
        }
    }

    // Caption, channel letters and the scale go on the dark picture only:
    // the lit strips are copied over the bars alone.
    QPainter p(&dark_);
    QFont caption = font();
    caption.setBold(true);
    p.setFont(caption);
    p.setPen(Silver);
    p.drawText(QRect(Margin, 0, width() - 2 * Margin, CaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Volume"));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.75));
    p.setFont(small);
    p.drawText(QRect(Margin, g.barTop[0], ChannelLabelWidth, g.barHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("L"));
    p.drawText(QRect(Margin, g.barTop[1], ChannelLabelWidth, g.barHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("R"));
    const int scaleTop = g.barTop[1] + g.barHeight + 1;
    const struct {
        double db;
        const char* text;
    } marks[] = {{FloorDb, "-60 dB"}, {-40, "-40"}, {-25, "-25"}, {GreenFromDb, "-15"}, {GreenToDb, "-3"}};
    const QFontMetrics fm(small);
    for (const auto& mark : marks) {
        const int x = barX(positionOfDb(mark.db));
        p.drawLine(x, scaleTop, x, scaleTop + 2);
        const QString text = QString::fromLatin1(mark.text);
        const int w = fm.horizontalAdvance(text);
        int left = mark.db == FloorDb ? x : x - w / 2;
        left = std::min(left, width() - w - 1);
        p.drawText(QRect(left, scaleTop + 2, w + 1, ScaleHeight), Qt::AlignLeft | Qt::AlignTop, text);
    }
}

void LevelMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    buildPictures();
    // In the caption strip, at its right end.
    const int side = CaptionHeight - 4;
    clipLight_->setGeometry(width() - Margin - side, 2, side, side);
}

void LevelMeter::paintEvent(QPaintEvent* event)
{
    if (dark_.size() != size() * devicePixelRatioF())
        buildPictures();
    QPainter p(this);
    const QRect dirty = event->rect();
    const qreal ratio = dark_.devicePixelRatio();
    auto copy = [&](const QPixmap& from, const QRect& r) {
        p.drawPixmap(r, from, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    };
    copy(dark_, dirty);
    const Geometry g = geometry();
    for (size_t ch = 0; ch < 2; ++ch) {
        const QRect bar(g.barLeft, g.barTop[ch], barX(bars_[ch]) - g.barLeft, g.barHeight);
        const QRect visible = bar.intersected(dirty);
        if (!visible.isEmpty())
            copy(lit_, visible);
    }
}

} // namespace platform
