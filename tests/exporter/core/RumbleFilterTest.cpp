// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/RumbleFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace exporter;

namespace {

constexpr int kRate = 44100;

double gainDb(double hz)
{
    // Eight seconds of a sine; the gain is measured over the last four, once
    // the filter has settled.
    const qint64 n = 8 * kRate;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        x[std::size_t(i)] = 0.5 * std::sin(2 * M_PI * hz * double(i) / kRate);
    std::vector<double> y = x;
    RumbleFilter f(kRate, 1);
    f.process(y.data(), n);
    double ex = 0, ey = 0;
    for (qint64 i = n / 2; i < n; ++i) {
        ex += x[std::size_t(i)] * x[std::size_t(i)];
        ey += y[std::size_t(i)] * y[std::size_t(i)];
    }
    return 10 * std::log10(ey / ex);
}

} // namespace

TEST(RumbleFilter, TakesOutRumbleAndKeepsTheMusicsBass)
{
    for (double hz : {2.0, 5.0, 10.0})
        EXPECT_LT(gainDb(hz), -30.0) << hz << " Hz";
    for (double hz : {30.0, 41.2, 60.0, 100.0, 1000.0, 15000.0})
        EXPECT_NEAR(gainDb(hz), 0.0, 0.5) << hz << " Hz";
}

// A track that starts off centre (a DC offset and a bass note in mid-swing)
// must not start with a thump, nor end with one: the output may not jump from
// one sample to the next by more than the music itself does.
TEST(RumbleFilter, NoStepAtTheTracksStartOrEnd)
{
    const qint64 n = 3 * kRate;
    std::vector<double> x(std::size_t(n) * 2);
    for (qint64 i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        x[std::size_t(2 * i)] = 0.3 + 0.4 * std::cos(2 * M_PI * 55 * t);
        x[std::size_t(2 * i + 1)] = -0.2 + 0.1 * std::sin(2 * M_PI * 440 * t + 1);
    }
    std::vector<double> y = x;
    RumbleFilter f(kRate, 2);
    // In uneven blocks, as a save feeds it.
    for (qint64 at = 0, block = 1; at < n; at += block, block = block * 3 + 7)
        f.process(y.data() + 2 * at, std::min(block, n - at));
    for (int c = 0; c < 2; ++c) {
        double maxStepIn = 0, maxStepOut = std::abs(y[std::size_t(c)]);
        for (qint64 i = 1; i < n; ++i) {
            maxStepIn = std::max(maxStepIn, std::abs(x[std::size_t(2 * i + c)] - x[std::size_t(2 * i - 2 + c)]));
            maxStepOut = std::max(maxStepOut, std::abs(y[std::size_t(2 * i + c)] - y[std::size_t(2 * i - 2 + c)]));
        }
        // The first sample counts as a step from the silence before the track.
        EXPECT_LT(std::abs(y[std::size_t(c)]), 1e-9) << "channel " << c;
        EXPECT_LT(maxStepOut, maxStepIn * 1.25) << "channel " << c;
        // And the offset is gone by the end.
        double mean = 0;
        for (qint64 i = n - kRate; i < n; ++i)
            mean += y[std::size_t(2 * i + c)];
        EXPECT_LT(std::abs(mean / kRate), 1e-3) << "channel " << c;
    }
}

// A stereo track goes through the filter's two-channel pass; each channel
// must come out exactly as it does through the one-channel pass alone,
// whatever the blocks it is fed in.
TEST(RumbleFilter, StereoPassGivesEachChannelAsAlone)
{
    const qint64 n = kRate;
    const auto size = std::size_t(n);
    std::vector<double> stereo(size * 2), left(size), right(size);
    for (qint64 i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        left[std::size_t(i)] = 0.2 + 0.5 * std::sin(2 * M_PI * 7 * t) + 0.2 * std::sin(2 * M_PI * 3000 * t);
        right[std::size_t(i)] = -0.1 + 0.3 * std::sin(2 * M_PI * 61 * t + 2);
        stereo[std::size_t(2 * i)] = left[std::size_t(i)];
        stereo[std::size_t(2 * i + 1)] = right[std::size_t(i)];
    }
    RumbleFilter both(kRate, 2), l(kRate, 1), r(kRate, 1);
    for (qint64 at = 0, block = 5; at < n; at += block, block = block * 2 + 1)
        both.process(stereo.data() + 2 * at, std::min(block, n - at));
    l.process(left.data(), n);
    r.process(right.data(), n);
    for (qint64 i = 0; i < n; ++i) {
        ASSERT_EQ(stereo[std::size_t(2 * i)], left[std::size_t(i)]) << "frame " << i;
        ASSERT_EQ(stereo[std::size_t(2 * i + 1)], right[std::size_t(i)]) << "frame " << i;
    }
}
