// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>
#include <QWidget>
#include <array>

namespace platform {

class ClipLight;

// The live level meter of the Volume Setup page: caption "Volume" in bold
// silver, one bar for the left and one for the right channel, on a decibel
// scale whose green area marks the best recording level.
//
// It takes a reading every 1,000 sample frames (the loudest sample of each
// channel in that stretch). A bar jumps up to a louder reading at once and
// falls by a fixed 16 steps of its 1,024 per reading, so about 0.9 dB each
// 23 ms; there is no peak hold.
//
// A clip light sits at the right of the caption (see ClipLight).
//
// Drawing is two ready-made pictures, dark and lit, copied in strips: a
// repaint costs a few small blits, and only when a bar moved.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int FramesPerReading = 1000;
    static constexpr int Decay = 16;
    static constexpr int FullTravel = 1024;
    static constexpr double FloorDb = -60.0; // the empty bar
    // The green area: loud enough to rise well above tape hiss, with room
    // left below full scale for the louder passages.
    static constexpr double GreenFromDb = -15.0;
    static constexpr double GreenToDb = -3.0;

    explicit LevelMeter(QWidget* parent = nullptr);

    // Interleaved 16-bit stereo frames from the input.
    void addSamples(const qint16* interleaved, int frames);
    // An input that stops leaves the bars empty; a lit clip light stays lit.
    void setActive(bool active);
    ClipLight* clipLight() const { return clipLight_; }

    // The bar of channel 0 (left) or 1 (right), 0..FullTravel.
    int level(int channel) const { return bars_[size_t(channel)]; }
    int readings() const { return readings_; }

    // The bar position of a peak sample magnitude (0..32768).
    static int positionOf(int peak);
    static int positionOfDb(double db);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry {
        int barLeft, barRight, barHeight;
        std::array<int, 2> barTop;
    };
    Geometry geometry() const;
    int barX(int position) const;
    void buildPictures();
    void takeReading();

    std::array<int, 2> bars_{0, 0};
    std::array<int, 2> peaks_{0, 0};
    int framesInReading_ = 0;
    int readings_ = 0;
    QPixmap dark_;
    QPixmap lit_;
    ClipLight* clipLight_ = nullptr;
};

} // namespace platform
