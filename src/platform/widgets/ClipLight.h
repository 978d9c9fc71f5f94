// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAbstractButton>
#include <QtGlobal>
#include <array>

namespace platform {

// Finds clipping in interleaved 16-bit stereo: a run of RunLength or more
// consecutive samples of one channel at full scale (either end of the range).
// A single full-scale sample is a loud peak that fitted; several in a row are
// a wave whose top was cut off. Runs carry over from one batch to the next,
// since the input hands on its samples in arbitrary pieces.
class ClipDetector {
public:
    static constexpr int RunLength = 4;

    // True when a clipping run reaches RunLength within these frames; the
    // rest of them are then not looked at, and counting starts afresh.
    bool feed(const qint16* interleaved, int frames);
    // Forgets runs in progress.
    void reset() { runs_ = {0, 0}; }

private:
    std::array<int, 2> runs_{0, 0};
};

// A small round light beside a live input display: dark while the input has
// not clipped, red from the first clipping on, until the user clicks it. While
// red its tooltip tells what to do.
class ClipLight : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString Advice = QStringLiteral("Turn the level down");

    explicit ClipLight(QWidget* parent = nullptr);

    // Interleaved 16-bit stereo frames from the input. Once the light is red
    // they are not even looked at: it stays red whatever comes.
    void feed(const qint16* interleaved, int frames);
    bool isLit() const { return lit_; }
    // Clicking does this: dark again, watching afresh.
    void clear();

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void light();

    ClipDetector detector_;
    bool lit_ = false;
};

} // namespace platform
