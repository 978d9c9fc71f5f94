// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ClickRepair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace exporter;

namespace {

constexpr int kRate = 44100;

// Two seconds of stereo music: a piano-like chord (decaying partials,
// slightly inharmonic), a kick drum at 0.5 s (a beater's noise snap, then a
// tone falling from 150 to 50 Hz), a snare at 1.25 s (a burst of noise over
// a 190 Hz body) and a tom at 1.75 s over a bass note, with a little
// background noise. The drums are what a careless detector takes for clicks.
// The tom is the hard one, as sampled toms are: its body starts first, and
// the stick's noise comes 1.6 ms later, on both channels, so the burst sits
// in sound that is already loud (no sudden rise around it) and is as
// unpredictable as a click.
struct Music {
    static constexpr qint64 kKick = kRate / 2;
    static constexpr qint64 kSnare = kRate * 5 / 4;
    static constexpr qint64 kBass = kRate * 3 / 2;
    static constexpr qint64 kTom = kRate * 7 / 4;
    static constexpr qint64 kStick = kTom + 70;
    std::vector<double> x;
    qint64 frames;
};

Music music(qint64 frames = 2 * kRate)
{
    Music m;
    m.frames = frames;
    m.x.assign(std::size_t(frames) * 2, 0.0);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 1);
    double kickPhase = 0, tomPhase = 0;
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (double f : {261.6, 329.6, 392.0})
            for (int k = 1; k <= 4; ++k)
                v += 0.05 / k * std::exp(-t * (0.8 + k)) * std::sin(2 * M_PI * f * k * (1 + 0.0004 * k * k) * t);
        double drums = 0;
        if (i >= Music::kKick) {
            const double s = double(i - Music::kKick) / kRate;
            kickPhase += 2 * M_PI * (50 + 100 * std::exp(-s * 30)) / kRate;
            drums += 0.5 * std::exp(-s * 8) * std::sin(kickPhase) + 0.3 * std::exp(-s * 900) * noise(rng);
        }
        if (i >= Music::kSnare) {
            const double s = double(i - Music::kSnare) / kRate;
            drums += 0.25 * std::exp(-s * 25) * noise(rng) + 0.2 * std::exp(-s * 20) * std::sin(2 * M_PI * 190 * s);
        }
        if (i >= Music::kBass) {
            const double s = double(i - Music::kBass) / kRate;
            v += 0.15 * std::min(1.0, s / 0.05) * std::sin(2 * M_PI * 98 * s);
        }
        double stick = 0;
        if (i >= Music::kTom) {
            const double s = double(i - Music::kTom) / kRate;
            tomPhase += 2 * M_PI * (110 + 60 * std::exp(-s * 40)) / kRate;
            drums += 0.25 * std::min(1.0, s * kRate / 8) * std::exp(-s * 10) * std::sin(tomPhase)
                     + 0.03 * std::exp(-s * 30) * noise(rng);
        }
        if (i >= Music::kStick && i < Music::kStick + 40) {
            const double k = double(i - Music::kStick) / 40;
            stick = 0.15 * std::sin(M_PI * k) * noise(rng);
        }
        const double n = 0.0005 * noise(rng);
        m.x[std::size_t(2 * i)] = v + drums + stick + n;
        m.x[std::size_t(2 * i + 1)] = 0.9 * v + 0.95 * drums + 0.9 * stick + 0.0005 * noise(rng);
    }
    return m;
}

// A click: a sharp rise, then a short burst that dies away.
void addClick(std::vector<double>& x, qint64 at, int length, double peak, int channel, qint64 frames)
{
    std::mt19937 rng(static_cast<unsigned>(at));
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < length && at + i < frames; ++i) {
        const double v = i == 0 ? peak : peak * std::exp(-3.0 * i / length) * u(rng);
        x[std::size_t(2 * (at + i) + channel)] += v;
    }
}

std::vector<double> run(ClickRepair& r, const std::vector<double>& x, qint64 block = 3000)
{
    std::vector<double> out;
    const qint64 frames = qint64(x.size() / 2);
    for (qint64 at = 0; at < frames; at += block)
        r.process(x.data() + 2 * at, std::min(block, frames - at), out);
    r.finish(out);
    return out;
}

// The error against the undamaged music over frames [from, to) of a channel.
double errorEnergy(const std::vector<double>& y, const std::vector<double>& clean, int channel, qint64 from, qint64 to)
{
    double e = 0;
    for (qint64 i = from; i < to; ++i) {
        const double d = y[std::size_t(2 * i + channel)] - clean[std::size_t(2 * i + channel)];
        e += d * d;
    }
    return e;
}

// A click on one channel or both, for the tests that lay several on a track.
struct Click {
    qint64 at;
    int length;
    double peak;
    int channel; // 2: both

    bool hits(int ch) const { return channel == 2 || channel == ch; }
};

// Lays the clicks on a stereo track; returns the stretches around them (8
// frames each side) where a repair may change samples.
std::vector<std::pair<qint64, qint64>> addClicks(std::vector<double>& x, const std::vector<Click>& clicks,
                                                 qint64 frames)
{
    std::vector<std::pair<qint64, qint64>> allowed;
    for (const Click& c : clicks) {
        for (int ch = 0; ch < 2; ++ch)
            if (c.hits(ch))
                addClick(x, c.at, c.length, c.peak, ch, frames);
        allowed.push_back({c.at - 8, c.at + c.length + 8});
    }
    return allowed;
}

// How far the repair cut a click on one channel it hit, in dB: its error
// against the clean sound before, over the repair's error around it after.
double cutOf(const Click& c, int ch, const std::vector<double>& x, const std::vector<double>& y,
             const std::vector<double>& clean)
{
    const double before = errorEnergy(x, clean, ch, c.at, c.at + c.length);
    const double after = errorEnergy(y, clean, ch, c.at - 8, c.at + c.length + 8);
    return 10 * std::log10(before / std::max(after, 1e-30));
}

// Every sample outside the given frames (of either channel) as it came in.
void expectUntouchedOutside(const std::vector<double>& y, const std::vector<double>& x,
                            const std::vector<std::pair<qint64, qint64>>& allowed)
{
    qint64 changed = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const qint64 frame = qint64(i / 2);
        bool inside = false;
        for (const auto& [a, b] : allowed)
            inside = inside || (frame >= a && frame < b);
        if (!inside && y[i] != x[i])
            ++changed;
    }
    EXPECT_EQ(changed, 0);
}

} // namespace

// The drums are music: on the undamaged recording nothing changes, at every
// strength.
TEST(ClickRepair, DrumHitsAndPianoAreNotClicks)
{
    const Music m = music();
    for (ClickStrength s : {ClickStrength::Light, ClickStrength::Normal, ClickStrength::Strong}) {
        ClickRepair r(s, kRate, 2);
        const std::vector<double> y = run(r, m.x);
        ASSERT_EQ(y.size(), m.x.size());
        EXPECT_TRUE(y == m.x) << int(s);
        EXPECT_TRUE(r.repaired().empty()) << int(s) << ": " << r.repaired().size() << " repairs, first at "
                                          << (r.repaired().empty() ? -1 : r.repaired().front());
    }
}

// Clicks right before, just after (where the hit's own snap is still being
// told from a click) and in the decay of a kick, a snare and a tom, on both
// channels and on one: each is repaired, and the hits themselves
// (every sample not in a click, the tom's stick noise too) come out
// bit-identical.
TEST(ClickRepair, RepairsClicksBesideDrumHitsAndLeavesTheHitsAlone)
{
    const Music m = music();
    const std::vector<Click> clicks = {
        {Music::kKick - 441, 8, 0.3, 2},    // 10 ms before the kick
        {Music::kKick - 88, 4, 0.2, 0},     // 2 ms before it, left only, in the sound that grows
        {Music::kKick + 2205, 20, -0.2, 0}, // 50 ms into its decay, left only
        {Music::kKick + 176, 10, 0.3, 1},   // 4 ms after the kick's snap, right only
        {Music::kSnare - 882, 4, 0.15, 1},  // 20 ms before the snare, right only
        {Music::kSnare + 5292, 40, 0.4, 2}, // 120 ms into the snare
        {kRate / 4, 2, 0.05, 0},            // a small one in the piano alone
        {Music::kTom - 882, 6, 0.1, 0},     // 20 ms before the tom, left only
        {Music::kTom + 1764, 12, 0.25, 2},  // 40 ms into the tom's ring
    };
    std::vector<double> x = m.x;
    const std::vector<std::pair<qint64, qint64>> allowed = addClicks(x, clicks, m.frames);
    ClickRepair r(ClickStrength::Normal, kRate, 2);
    const std::vector<double> y = run(r, x);
    ASSERT_EQ(y.size(), x.size());
    expectUntouchedOutside(y, x, allowed);
    for (const Click& c : clicks)
        for (int ch = 0; ch < 2; ++ch) {
            if (!c.hits(ch)) {
                EXPECT_EQ(errorEnergy(y, m.x, ch, c.at - 8, c.at + c.length + 8), 0.0) << c.at << " channel " << ch;
                continue;
            }
            EXPECT_GT(cutOf(c, ch, x, y, m.x), 12.0) << c.at << " channel " << ch;
        }
    ASSERT_EQ(r.repaired().size(), clicks.size());
    std::vector<qint64> starts;
    for (const Click& c : clicks)
        starts.push_back(c.at);
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(double(r.repaired()[i]), double(starts[i]), 4.0);
}

// The track's very first and very last samples have music on one side only.
TEST(ClickRepair, RepairsClicksOnTheFirstAndLastSample)
{
    const Music m = music(kRate / 2);
    std::vector<double> x = m.x;
    x[0] += 0.4;
    x[1] -= 0.3;
    x[x.size() - 2] -= 0.35;
    x[x.size() - 4] += 0.2;
    ClickRepair r(ClickStrength::Normal, kRate, 2);
    const std::vector<double> y = run(r, x, 1000);
    ASSERT_EQ(y.size(), x.size());
    // Each click's error down by 20 dB or more.
    for (std::size_t i : {std::size_t(0), std::size_t(1), y.size() - 2, y.size() - 4})
        EXPECT_LT(std::abs(y[i] - m.x[i]), 0.1 * std::abs(x[i] - m.x[i])) << "sample " << i;
    expectUntouchedOutside(y, x, {{0, 8}, {m.frames - 8, m.frames}});
    ASSERT_EQ(r.repaired().size(), 2u);
    EXPECT_EQ(r.repaired().front(), 0);
    EXPECT_GE(r.repaired().back(), m.frames - 8);
}

// A scratch of 6 ms is no click: smearing it would be worse than leaving it.
TEST(ClickRepair, LeavesALongScratchAsItIs)
{
    const Music m = music(kRate);
    std::vector<double> x = m.x;
    for (int ch = 0; ch < 2; ++ch)
        addClick(x, kRate / 3, int(0.006 * kRate), 0.5, ch, m.frames);
    ClickRepair r(ClickStrength::Strong, kRate, 2);
    const std::vector<double> y = run(r, x);
    EXPECT_TRUE(y == x);
    EXPECT_TRUE(r.repaired().empty());
}

// A click whose burst fades slowly: its tail sinks below the detector's bar
// while it still stands far above the music. Left among the samples the
// repair starts from, it would drag the interpolation with it; the stretch
// must take it in, and stay within a few samples of the click.
TEST(ClickRepair, TakesInAClicksFadingTail)
{
    const Music m = music(kRate / 2);
    std::vector<double> x = m.x;
    struct Click {
        qint64 at;
        int length;
        double peak;
    };
    const std::vector<Click> clicks = {{kRate / 8, 50, 0.08}, {kRate / 4, 36, -0.05}, {kRate * 3 / 8, 60, 0.12}};
    std::vector<std::pair<qint64, qint64>> allowed;
    for (const Click& c : clicks) {
        std::mt19937 rng(static_cast<unsigned>(c.at));
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < c.length; ++i)
            x[std::size_t(2 * (c.at + i))] += i == 0 ? c.peak : c.peak * std::exp(-1.5 * i / c.length) * u(rng);
        allowed.push_back({c.at - 8, c.at + c.length + 8});
    }
    ClickRepair r(ClickStrength::Normal, kRate, 2);
    const std::vector<double> y = run(r, x);
    ASSERT_EQ(y.size(), x.size());
    expectUntouchedOutside(y, x, allowed);
    for (const Click& c : clicks) {
        const double before = errorEnergy(x, m.x, 0, c.at, c.at + c.length);
        const double after = errorEnergy(y, m.x, 0, c.at - 8, c.at + c.length + 8);
        EXPECT_GT(10 * std::log10(before / std::max(after, 1e-30)), 15.0) << c.at;
    }
}

// Quiet clicks on a loud, low bowed note: a 98 Hz tone with forty harmonics
// and a slow vibrato, whose waveform no model of a few dozen coefficients
// carries across a stretch of 30 to 50 samples. Filling the stretch from the
// model alone leaves an error as large as such a click, or larger; the
// repair must keep what the recorded samples still say about the note.
TEST(ClickRepair, RepairsQuietClicksOnALoudLowNote)
{
    const qint64 frames = kRate;
    std::vector<double> clean(std::size_t(frames) * 2, 0.0);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 1);
    double phase = 0;
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * 98 * (1 + 0.003 * std::sin(2 * M_PI * 5 * t)) / kRate;
        double v = 0;
        for (int h = 1; h <= 40; ++h)
            v += 0.25 / h * std::sin(h * phase + 0.7 * h * h);
        clean[std::size_t(2 * i)] = v + 0.0005 * noise(rng);
        clean[std::size_t(2 * i + 1)] = 0.8 * v + 0.0005 * noise(rng);
    }
    struct Click {
        qint64 at;
        int length;
        double peak;
        int channel;
    };
    const std::vector<Click> clicks = {{kRate * 2 / 5, 35, -0.05, 1}, {kRate * 3 / 5, 50, 0.06, 0}};
    std::vector<double> x = clean;
    std::vector<std::pair<qint64, qint64>> allowed;
    for (const Click& c : clicks) {
        addClick(x, c.at, c.length, c.peak, c.channel, frames);
        allowed.push_back({c.at - 8, c.at + c.length + 8});
    }
    ClickRepair r(ClickStrength::Normal, kRate, 2);
    const std::vector<double> y = run(r, x);
    ASSERT_EQ(y.size(), x.size());
    expectUntouchedOutside(y, x, allowed);
    for (const Click& c : clicks) {
        const double before = errorEnergy(x, clean, c.channel, c.at, c.at + c.length);
        const double after = errorEnergy(y, clean, c.channel, c.at - 8, c.at + c.length + 8);
        EXPECT_GT(10 * std::log10(before / std::max(after, 1e-30)), 10.0) << c.at;
    }
}

// Short clicks on one channel of a sound that no model carries across even
// a few samples (a cymbal's wash, here plain noise), which the other
// channel holds too, a little later and quieter, as a panned instrument is.
// The music under the click is then in the other channel, and the repair
// must take it from there; the other channel, and every sample outside the
// click, stay as they were. A click on both channels at once leaves no
// clean channel to lean on, and is still repaired from each channel alone.
TEST(ClickRepair, TakesTheMusicUnderAClickFromTheOtherChannel)
{
    const qint64 frames = kRate / 2;
    std::vector<double> clean(std::size_t(frames) * 2, 0.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> wash(std::size_t(frames) + 2);
    for (double& w : wash)
        w = 0.05 * noise(rng);
    for (qint64 i = 0; i < frames; ++i) {
        clean[std::size_t(2 * i)] = wash[std::size_t(i) + 2];
        clean[std::size_t(2 * i + 1)] = 0.7 * wash[std::size_t(i)] + 0.0005 * noise(rng);
    }
    const std::vector<Click> clicks = {{kRate / 8, 4, 0.45, 0}, {kRate / 4, 3, -0.4, 1}, {kRate * 3 / 8, 4, 0.5, 2}};
    std::vector<double> x = clean;
    const std::vector<std::pair<qint64, qint64>> allowed = addClicks(x, clicks, frames);
    ClickRepair r(ClickStrength::Normal, kRate, 2);
    const std::vector<double> y = run(r, x);
    ASSERT_EQ(y.size(), x.size());
    expectUntouchedOutside(y, x, allowed);
    for (const Click& c : clicks)
        for (int ch = 0; ch < 2; ++ch) {
            if (!c.hits(ch)) {
                EXPECT_EQ(errorEnergy(y, clean, ch, c.at - 8, c.at + c.length + 8), 0.0) << c.at << " channel " << ch;
                continue;
            }
            // From the other channel, the music itself (the channel alone
            // cuts these clicks by 14 to 20 dB).
            EXPECT_GT(cutOf(c, ch, x, y, clean), c.channel == 2 ? 10.0 : 30.0) << c.at << " channel " << ch;
        }
}
