// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QWidget>
#include <vector>

namespace platform {

class ClipLight;

// The oscilloscope of the Recording page: the newest stretch of the input
// drawn as connected lines, lime while the input delivers and green while it
// is inactive. It keeps at most one point per pixel column and channel, so a
// repaint costs the same whatever the input's rate. A clip light sits in its
// top right corner (see ClipLight); it sees every sample, not only the drawn.
class RecScope : public QWidget {
    Q_OBJECT
public:
    explicit RecScope(QWidget* parent = nullptr);

    // Interleaved signed 16-bit stereo frames, as the wave input hands them on.
    void feed(const qint16* interleaved, int frames);
    // An inactive input draws a flat line; a lit clip light stays lit.
    void setActive(bool active);
    bool active() const { return active_; }
    ClipLight* clipLight() const { return clipLight_; }

    QColor traceColor() const;

    static inline const QColor Lime{0, 255, 0};
    static inline const QColor Green{0, 128, 0};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Frames taken per pixel column: the trace spans a few milliseconds,
    // enough for the eye to see the wave's shape.
    static constexpr int FramesPerColumn = 2;

    std::vector<qint16> left_;
    std::vector<qint16> right_;
    bool active_ = false;
    ClipLight* clipLight_ = nullptr;
};

} // namespace platform
