// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/RecScope.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Pixel counts from one rendered picture of the scope. A row counts once in rowsWithTrace however
// many trace pixels it holds, which tells a swinging wave from a flat line.
struct Colours {
    int lime = 0;
    int green = 0;
    int rowsWithTrace = 0;
};

Colours colours(platform::RecScope& scope)
{
    const QImage shot = scope.grab().toImage();
    Colours c;
    for (int y = 0; y < shot.height(); ++y) {
        bool any = false;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor px = shot.pixelColor(x, y);
            // Only exact matches count, so a blended shade of either colour would be missed.
            if (px == platform::RecScope::Lime)
                ++c.lime, any = true;
            else if (px == platform::RecScope::Green)
                ++c.green, any = true;
        }
        c.rowsWithTrace += any;
    }
    return c;
}

} // namespace

TEST(RecScope, DrawsTheInputInLimeAndAFlatGreenLineWhenInactive)
{
    platform::RecScope scope;
    scope.resize(300, 120);
    std::vector<qint16> wave;
    // Far more than the scope shows: only the newest stretch is kept.
    for (int f = 0; f < 44100; ++f) {
        // One period is 150 frames, 294 Hz at 44100 frames a second; the peak of 30000 stays
        // within qint16.
        const auto v = qint16(30000 * std::sin(f * 2 * M_PI / 150));
        wave.push_back(v);
        wave.push_back(qint16(v / 2));
    }

    scope.setActive(true);
    // Samples are interleaved, so 88200 values make 44100 frames.
    scope.feed(wave.data(), int(wave.size() / 2));
    const Colours live = colours(scope);
    EXPECT_EQ(live.green, 0);
    EXPECT_GT(live.lime, 300);
    EXPECT_GT(live.rowsWithTrace, 40); // both channels swing over their halves

    scope.setActive(false);
    const Colours idle = colours(scope);
    EXPECT_EQ(idle.lime, 0);
    // Two lines across 300 pixels give at most 600; 580 leaves 20 to spare for both together.
    EXPECT_GE(idle.green, 2 * 290);
    EXPECT_EQ(idle.rowsWithTrace, 2); // one flat line per channel
}
