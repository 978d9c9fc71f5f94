// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace exporter;

namespace {

constexpr int kRate = 44100;

// Six seconds of damaged stereo: tones, noise, a DC offset and rumble, mains
// hum, and a click every 300 ms on alternate channels.
std::vector<double> damaged()
{
    const qint64 frames = 6 * kRate;
    std::vector<double> x(std::size_t(frames) * 2);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.003);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double v = 0.2 * std::sin(2 * M_PI * 220 * t) * std::exp(-std::fmod(t, 1.5))
                         + 0.1 * std::sin(2 * M_PI * 330 * t + 1) + 0.05 + 0.03 * std::sin(2 * M_PI * 4 * t)
                         + 0.004 * std::sin(2 * M_PI * 50.1 * t) + 0.002 * std::sin(2 * M_PI * 100.2 * t);
        x[std::size_t(2 * i)] = v + noise(rng);
        x[std::size_t(2 * i + 1)] = 0.7 * v + noise(rng);
    }
    for (qint64 at = 1000, n = 0; at < frames - 100; at += kRate * 3 / 10, ++n)
        for (int k = 0; k < 10; ++k)
            x[std::size_t(2 * (at + k) + (n % 2))] += 0.3 * std::exp(-k / 3.0) * (k % 2 ? -1 : 1);
    return x;
}

std::vector<double> clean(const CleanupSettings& s, const std::vector<double>& x, qint64 block,
                          std::vector<qint64>* clicks = nullptr)
{
    const qint64 frames = qint64(x.size() / 2);
    TrackCleaner c(s, kRate, 2);
    if (c.needsAnalysis()) {
        for (qint64 at = 0; at < frames; at += block)
            c.analyse(x.data() + 2 * at, std::min(block, frames - at));
        c.finishAnalysis();
    }
    std::vector<double> out;
    for (qint64 at = 0; at < frames; at += block)
        c.process(x.data() + 2 * at, std::min(block, frames - at), out);
    c.finish(out);
    if (clicks)
        *clicks = c.repairedClicks();
    return out;
}

} // namespace

// However a save cuts the track into blocks, the cleaned track is the same,
// to the last bit, and as long as the track.
TEST(TrackCleaner, SameOutputWhateverTheBlockSize)
{
    const std::vector<double> x = damaged();
    for (const CleanupSettings& s : {CleanupSettings{ClickStrength::Normal, HumMode::Off, false},
                                     CleanupSettings{ClickStrength::Off, HumMode::Auto, false},
                                     CleanupSettings{ClickStrength::Off, HumMode::Off, true},
                                     CleanupSettings{ClickStrength::Strong, HumMode::Hz50, true}}) {
        std::vector<qint64> clicksWhole, clicksSmall;
        const std::vector<double> whole = clean(s, x, qint64(x.size() / 2), &clicksWhole);
        ASSERT_EQ(whole.size(), x.size());
        for (qint64 block : {1, 37, 4096, 100000}) {
            std::vector<qint64> clicks;
            EXPECT_TRUE(clean(s, x, block, &clicks) == whole) << "block " << block;
            EXPECT_EQ(clicks, clicksWhole) << "block " << block;
        }
        if (s.clicks != ClickStrength::Off) {
            EXPECT_EQ(clicksWhole.size(), 20u);
        }
    }
}

TEST(TrackCleaner, NothingAskedPassesTheSoundThrough)
{
    const std::vector<double> x = damaged();
    const std::vector<double> y = clean(CleanupSettings{}, x, 5000);
    EXPECT_TRUE(y == x);
}
