// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/RecScope.h"

#include "platform/widgets/ClipLight.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cstddef>

namespace platform {

RecScope::RecScope(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    clipLight_ = new ClipLight(this);
}

void RecScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int side = 14;
    clipLight_->setGeometry(width() - side - 4, 4, side, side);
}

void RecScope::feed(const qint16* interleaved, int frames)
{
    if (!interleaved || frames <= 0)
        return;
    clipLight_->feed(interleaved, frames);
    const size_t columns = size_t(std::max(1, width()));
    // Only the newest stretch is kept: one frame every FramesPerColumn, as
    // many as there are pixel columns, older points dropped from the front.
    const int wanted = int(std::min<size_t>(size_t(frames), columns * FramesPerColumn));
    for (int f = frames - wanted; f < frames; f += FramesPerColumn) {
        left_.push_back(interleaved[2 * std::ptrdiff_t(f)]);
        right_.push_back(interleaved[2 * std::ptrdiff_t(f) + 1]);
    }
    if (left_.size() > columns) {
        const auto drop = std::ptrdiff_t(left_.size() - columns);
        left_.erase(left_.begin(), left_.begin() + drop);
        right_.erase(right_.begin(), right_.begin() + drop);
    }
    update();
}

void RecScope::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    if (!active_) {
        // A stopped input shows a flat line rather than its last samples.
        left_.clear();
        right_.clear();
    }
    update();
}

QColor RecScope::traceColor() const { return active_ ? Lime : Green; }

void RecScope::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(traceColor());

    // Left channel in the upper half, right channel in the lower half.
    const double half = height() / 2.0;
    const double scale = (half / 2.0 - 1) / 32768.0;
    const auto trace = [&](const std::vector<qint16>& samples, double mid) {
        if (samples.empty()) {
            p.drawLine(QPointF(0, mid), QPointF(width() - 1, mid));
            return;
        }
        QPolygonF line;
        line.reserve(qsizetype(samples.size()));
        for (size_t i = 0; i < samples.size(); ++i)
            line.append(QPointF(double(i), mid - samples[i] * scale));
        p.drawPolyline(line);
    };
    trace(left_, half / 2.0);
    trace(right_, half + half / 2.0);
}

} // namespace platform
