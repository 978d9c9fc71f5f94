// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/ClipLight.h"

#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

// Full scale at either end: 32767 maps to 65534, -32768 to the top of the
// unsigned range; every other value stays below 65534.
inline bool fullScale(qint16 sample) { return unsigned(int(sample) + 32767) >= 65534u; }

} // namespace

bool ClipDetector::feed(const qint16* interleaved, int frames)
{
    if (!interleaved || frames <= 0)
        return false;
    int left = runs_[0];
    int right = runs_[1];
    // Almost all of the sound holds no full-scale sample. Each block is
    // first looked at for its largest and smallest sample, a plain pass that
    // the compiler turns into vector code; only a block that reaches full
    // scale is gone through sample by sample, counting runs.
    constexpr int BlockFrames = 32;
    for (int first = 0; first < frames; first += BlockFrames) {
        const int end = std::min(frames, first + BlockFrames);
        qint16 high = 0, low = 0;
        for (int i = 2 * first; i < 2 * end; ++i) {
            high = std::max(high, interleaved[i]);
            low = std::min(low, interleaved[i]);
        }
        if (high != 32767 && low != -32768) {
            left = right = 0;
            continue;
        }
        for (int i = first; i < end; ++i) {
            const qint16* frame = interleaved + 2 * std::ptrdiff_t(i);
            left = fullScale(frame[0]) ? left + 1 : 0;
            right = fullScale(frame[1]) ? right + 1 : 0;
            if (left >= RunLength || right >= RunLength) {
                reset();
                return true;
            }
        }
    }
    runs_ = {left, right};
    return false;
}

ClipLight::ClipLight(QWidget* parent) : QAbstractButton(parent)
{
    // Enter and Esc stay the wizard's: the light never takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &ClipLight::clear);
}

void ClipLight::feed(const qint16* interleaved, int frames)
{
    if (lit_)
        return;
    if (detector_.feed(interleaved, frames))
        light();
}

void ClipLight::light()
{
    lit_ = true;
    setToolTip(Advice);
    update();
}

void ClipLight::clear()
{
    lit_ = false;
    detector_.reset();
    setToolTip(QString());
    update();
}

void ClipLight::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = std::max(4, std::min(width(), height()) - 2);
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(lit_ ? QColor(255, 0, 0) : QColor(70, 24, 24));
    p.drawEllipse(r);
    if (lit_) {
        // A small highlight, so a lit light reads as lit at a glance.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 190, 190));
        p.drawEllipse(QRectF(r.x() + d * 0.25, r.y() + d * 0.2, d * 0.3, d * 0.25));
    }
}

} // namespace platform
