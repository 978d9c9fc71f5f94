// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/ClipLight.h"
#include "platform/widgets/LevelMeter.h"
#include "platform/widgets/RecScope.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using platform::ClipDetector;
using platform::ClipLight;

namespace {

// The two ends of the 16-bit range. They are not symmetrical: -32767 is still one step short of
// full scale, which a case below relies on.
constexpr qint16 Top = 32767;
constexpr qint16 Bottom = -32768;

// Interleaved stereo from a left and a right channel of the same length.
std::vector<qint16> stereo(const std::vector<qint16>& left, const std::vector<qint16>& right)
{
    std::vector<qint16> out;
    // Left comes first in each pair: {1, 2} and {3, 4} become 1, 3, 2, 4.
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

std::vector<qint16> quiet(size_t frames) { return std::vector<qint16>(frames * 2, 1000); }

// feed counts frames, not samples, so the size is halved: eight interleaved samples are four
// frames.
bool detects(ClipDetector& d, const std::vector<qint16>& interleaved)
{
    return d.feed(interleaved.data(), int(interleaved.size() / 2));
}

// Draws the widget into an image and looks for one pixel of exactly pure red; a blended or darker
// red does not count.
bool redIn(QWidget& w)
{
    const QImage shot = w.grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(255, 0, 0))
                return true;
    return false;
}

} // namespace

TEST(ClipDetector, FourFullScaleSamplesInARowOfOneChannelAreClipping)
{
    const qint16 q = 1000;
    // A run is counted for each channel on its own, across batches, and may mix both ends of the
    // range. A single quieter sample starts it again, so three, a quiet one and three more are not
    // clipping.
    const struct {
        const char* name;
        std::vector<std::vector<qint16>> batches; // interleaved, fed in turn
        bool clipped;
    } cases[] = {
        {"four at the top, left", {stereo({q, Top, Top, Top, Top, q}, {q, q, q, q, q, q})}, true},
        {"four at the bottom, right", {stereo({q, q, q, q, q}, {Bottom, Bottom, Bottom, Bottom, q})}, true},
        {"top and bottom alike", {stereo({Top, Bottom, Top, Bottom}, {q, q, q, q})}, true},
        {"three only", {stereo({Top, Top, Top, q, Top, Top, Top}, {q, q, q, q, q, q, q})}, false},
        {"one short of full scale", {stereo({32766, 32766, 32766, 32766}, {-32767, -32767, -32767, -32767})}, false},
        {"four in a row only across the channels", {stereo({Top, q, Top, q}, {q, Top, q, Top})}, false},
        {"the run split between two batches", {stereo({q, Top, Top}, {q, q, q}), stereo({Top, Top}, {q, q})}, true},
        {"a quiet batch between breaks the run",
         {stereo({Top, Top}, {q, q}), quiet(1), stereo({Top, Top}, {q, q})},
         false},
    };
    // The detector is new for each case but kept for all its batches, since the run has to carry
    // over from one to the next.
    for (const auto& c : cases) {
        ClipDetector d;
        bool clipped = false;
        // detects stands on the left so that it is called even after clipping was found; the other
        // way round, || would skip the remaining batches.
        for (const auto& batch : c.batches)
            clipped = detects(d, batch) || clipped;
        EXPECT_EQ(clipped, c.clipped) << c.name;
    }
}

TEST(ClipLight, TurnsRedAtClippingAndStaysRedUntilClicked)
{
    QWidget parent;
    ClipLight light(&parent);
    parent.resize(40, 40);
    light.setGeometry(5, 5, 14, 14);
    parent.show();

    const auto clip = stereo({Top, Top, Top, Top}, {0, 0, 0, 0});
    const auto soft = quiet(4000);
    light.feed(soft.data(), 4000);
    EXPECT_FALSE(light.isLit());
    EXPECT_TRUE(light.toolTip().isEmpty());
    EXPECT_FALSE(redIn(light));

    // Four frames at the top of the left channel are just enough to light it.
    light.feed(clip.data(), 4);
    EXPECT_TRUE(light.isLit());
    EXPECT_EQ(light.toolTip(), "Turn the level down");
    EXPECT_TRUE(redIn(light));
    light.feed(soft.data(), 4000);
    EXPECT_TRUE(light.isLit());

    QTest::mouseClick(&light, Qt::LeftButton);
    EXPECT_FALSE(light.isLit());
    EXPECT_TRUE(light.toolTip().isEmpty());
    EXPECT_FALSE(redIn(light));
    // Watching afresh: half a run before the click does not count.
    light.feed(clip.data(), 2);
    light.feed(soft.data(), 1);
    light.feed(clip.data(), 2);
    EXPECT_FALSE(light.isLit());
    light.feed(clip.data(), 4);
    EXPECT_TRUE(light.isLit());
    EXPECT_EQ(light.focusPolicy(), Qt::NoFocus);
}
