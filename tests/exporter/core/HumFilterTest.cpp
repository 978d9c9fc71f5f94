// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/HumFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace exporter;

namespace {

constexpr int kRate = 44100;

// Something like music, in stereo: a bass line and chords that change every
// two seconds, with bass notes between the mains harmonics (A1 at 55 Hz, B1 at
// 61.7 Hz, C2 at 65.4 Hz) that must survive, and a little noise.
std::vector<double> music(qint64 frames)
{
    const double bass[] = {55.0, 61.74, 73.42, 82.41, 55.0, 65.41, 82.41, 73.42};
    const double chord[] = {196.0, 246.94, 293.66, 349.23, 392.0, 440.0, 523.25};
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.002);
    std::vector<double> x(std::size_t(frames) * 2);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const int step = int(t / 2);
        const double since = t - step * 2;
        const double env = std::min(1.0, since * 20) * std::exp(-since * 0.7);
        const double b = bass[step % 8], c1 = chord[step % 7], c2 = chord[(step + 2) % 7];
        const double v = 0.12 * env * std::sin(2 * M_PI * b * t) + 0.1 * env * std::sin(2 * M_PI * c1 * t)
                         + 0.08 * env * std::sin(2 * M_PI * c2 * t + 1);

        x[std::size_t(2 * i)] = v + noise(rng);
        x[std::size_t(2 * i + 1)] = 0.8 * v + noise(rng);
    }
    return x;
}

// Mains hum at -45 dBFS with five harmonics, the k-th 1/k as strong as the
// fundamental (or each this much weaker than the one before), its
// fundamental wandering by ±0.3 Hz (or the swing given) around the nominal
// frequency.
std::vector<double> hum(qint64 frames, double nominal, double swing = 0.3, double falloff = 0)
{
    std::vector<double> h(std::size_t(frames) * 2);
    double phase = 0;
    const double amp = std::pow(10.0, -45.0 / 20);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * (nominal + swing * std::sin(2 * M_PI * t / 40 + 1)) / kRate;
        double v = 0;
        for (int k = 1; k <= 5; ++k)
            v += amp * (falloff > 0 ? std::pow(falloff, k - 1) : 1.0 / k) * std::sin(k * phase + 0.3 * k);
        h[std::size_t(2 * i)] = v;
        h[std::size_t(2 * i + 1)] = 0.7 * v;
    }
    return h;
}

std::vector<double> run(HumFilter& f, const std::vector<double>& x)
{
    const qint64 frames = qint64(x.size() / 2);
    for (qint64 at = 0; at < frames; at += 10000)
        f.analyse(x.data() + 2 * at, std::min<qint64>(10000, frames - at));
    f.finishAnalysis();
    std::vector<double> out;
    for (qint64 at = 0; at < frames; at += 4321)
        f.process(x.data() + 2 * at, std::min<qint64>(4321, frames - at), out);
    f.finish(out);
    return out;
}

double energy(const std::vector<double>& a, const std::vector<double>& b, std::size_t from, std::size_t to)
{
    double e = 0;
    for (std::size_t i = from; i < to; ++i)
        e += (a[i] - b[i]) * (a[i] - b[i]);
    return e;
}

} // namespace

// In a quiet passage (the run-in, a pause) the hum is all there is to hear,
// and all of it must go; under busy music, with notes beside the harmonics,
// it must still be found and mostly go, while the music keeps its sound.
TEST(HumFilter, FollowsDriftingHumAndKeepsTheMusic)
{
    struct Case {
        HumMode mode;
        double nominal;
        bool withMusic;
        double minReduction; // dB, hum put in against what is left of it and of the music's loss
        double minSnr;       // dB, the result against the music without hum
    };
    const Case cases[] = {
        {HumMode::Auto, 50, false, 30, 0}, {HumMode::Auto, 60, false, 30, 0}, {HumMode::Hz60, 60, false, 30, 0},
        {HumMode::Auto, 50, true, 10, 35}, {HumMode::Hz60, 60, true, 5, 30},
    };
    for (const Case& c : cases) {
        const qint64 frames = 12 * kRate;
        std::vector<double> clean = music(frames);
        if (!c.withMusic) {
            std::mt19937 rng(3);
            std::normal_distribution<double> noise(0, 0.002);
            for (double& v : clean)
                v = noise(rng);
        }
        const std::vector<double> h = hum(frames, c.nominal);
        std::vector<double> x(clean.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = clean[i] + h[i];
        HumFilter f(c.mode, kRate, 2);
        const std::vector<double> y = run(f, x);
        ASSERT_EQ(y.size(), x.size());
        EXPECT_EQ(f.mains(), int(c.nominal)) << c.nominal << " " << c.withMusic;
        const std::vector<double> zero(x.size(), 0.0);
        const std::size_t edge = 2 * 2 * kRate;
        const double reduction
            = 10 * std::log10(energy(x, clean, edge, x.size() - edge) / energy(y, clean, edge, y.size() - edge));
        EXPECT_GT(reduction, c.minReduction) << c.nominal << " " << c.withMusic;
        if (c.withMusic) {
            const double snr = 10 * std::log10(energy(clean, zero, 0, x.size()) / energy(y, clean, 0, y.size()));
            EXPECT_GT(snr, c.minSnr) << c.nominal;
        }
    }
}

// A track shorter than one analysis window (a jingle, the last breath of a
// side), asked for 50 Hz: no window measures the hum's frequency or its
// lines, so the filter works from the slots alone, and the track comes
// through whole and with less hum.
TEST(HumFilter, TakesHumFromATrackShorterThanAWindow)
{
    for (const qint64 frames : {qint64(kRate / 2), qint64(3 * kRate)}) {
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0, 0.0005);
        const std::vector<double> h = hum(frames, 50, 0.05);
        std::vector<double> clean(h.size()), x(h.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            clean[i] = noise(rng);
            x[i] = clean[i] + h[i];
        }
        HumFilter f(HumMode::Hz50, kRate, 2);
        const std::vector<double> y = run(f, x);
        ASSERT_EQ(y.size(), x.size()) << frames;
        EXPECT_EQ(f.mains(), 50) << frames;
        EXPECT_GT(10 * std::log10(energy(x, clean, 0, x.size()) / energy(y, clean, 0, y.size())), 10.0) << frames;
    }
}

// Bass notes on and beside the mains harmonics (G1 at 49 Hz, G2 at 98 Hz,
// and one right on 100 Hz, each held for seconds and decaying) are music:
// Auto must find no hum in them and leave every sample as it was.
TEST(HumFilter, AutoLeavesMusicWithoutHumUntouched)
{
    std::vector<double> withBass = music(20 * kRate);
    const double notes[] = {49.0, 98.0, 100.0, 49.0, 98.0};
    for (qint64 i = 0; i < 20 * kRate; ++i) {
        const double t = double(i) / kRate;
        const int step = int(t / 4);
        const double since = t - step * 4;
        const double v
            = 0.15 * std::min(1.0, since * 30) * std::exp(-since * 0.5) * std::sin(2 * M_PI * notes[step % 5] * t);
        withBass[std::size_t(2 * i)] += v;
        withBass[std::size_t(2 * i + 1)] += v;
    }
    for (const std::vector<double>& clean : {music(12 * kRate), withBass}) {
        HumFilter f(HumMode::Auto, kRate, 2);
        const std::vector<double> y = run(f, clean);
        EXPECT_EQ(f.mains(), 0);
        EXPECT_TRUE(y == clean);
    }
}

// Over a minute the hum's frequency swings by ±0.3 Hz twice, as fast as the
// mains ever moves, and for two seconds a loud note at 50.5 Hz, within the
// frequencies searched, outshines the fundamental: the hum's phase must be
// followed through both without losing a turn, or the long average behind it
// would cancel little of the hum for seconds after. The filter is linear once
// the analysis has run, so what it leaves of the hum alone, analysed with the
// note, is what the following is worth, apart from the music it takes.
TEST(HumFilter, FollowsTheHumsPhaseThroughASwingAndAMaskingNote)
{
    const qint64 frames = 60 * kRate;
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.0005);
    std::vector<double> h(std::size_t(frames) * 2);
    double phase = 0;
    const double amp = std::pow(10.0, -45.0 / 20);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * (50 + 0.3 * std::sin(2 * M_PI * t / 30)) / kRate;
        double v = 0;
        for (int k = 1; k <= 4; ++k)
            v += amp / k * std::sin(k * phase + k);
        h[std::size_t(2 * i)] = v;
        h[std::size_t(2 * i + 1)] = 0.9 * v;
    }
    for (const double note : {0.0, 0.1}) {
        std::vector<double> x(h.size());
        for (qint64 i = 0; i < frames; ++i) {
            const double t = double(i) / kRate;
            const double n = t >= 30 && t < 32 ? note * std::sin(2 * M_PI * 50.5 * t) : 0.0;
            for (int c = 0; c < 2; ++c)
                x[std::size_t(2 * i + c)] = h[std::size_t(2 * i + c)] + n + noise(rng);
        }
        HumFilter f(HumMode::Auto, kRate, 2);
        for (qint64 at = 0; at < frames; at += 10000)
            f.analyse(x.data() + 2 * at, std::min<qint64>(10000, frames - at));
        f.finishAnalysis();
        EXPECT_EQ(f.mains(), 50);
        f.estimateFrom(h.data(), frames);
        std::vector<double> left;
        f.process(h.data(), frames, left);
        f.finish(left);
        ASSERT_EQ(left.size(), h.size());
        const std::vector<double> zero(h.size(), 0.0);
        // Every ten seconds away from the ends, the note's two included.
        for (int s = 10; s < 50; s += 10) {
            const std::size_t from = std::size_t(2 * s * kRate), to = std::size_t(2 * (s + 10) * kRate);
            const double reduction = 10 * std::log10(energy(h, zero, from, to) / energy(left, zero, from, to));
            EXPECT_GT(reduction, 35.0) << "note " << note << ", from " << s << " s";
        }
    }
}

// A note struck again and again for the whole track 0.8 Hz from a harmonic
// the hum does not have (F4 at 349.2 Hz beside the seventh) stands far above
// its surroundings there in every window, but it is music: that harmonic must
// stay, and the note must come out whole, while the hum's own harmonics go.
// The hum wanders by ±0.1 Hz here, so that its seventh never meets the note.
TEST(HumFilter, LeavesANoteHeldOnAHarmonicWithoutHum)
{
    const qint64 frames = 40 * kRate;
    const std::vector<double> h = hum(frames, 50, 0.1);
    std::vector<double> note(h.size());
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 0.001);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double since = std::fmod(t, 3.0);
        const double v = 0.1 * std::min(1.0, since * 30) * std::exp(-since * 0.3) * std::sin(2 * M_PI * 349.23 * t);
        note[std::size_t(2 * i)] = v + noise(rng);
        note[std::size_t(2 * i + 1)] = 0.8 * v + noise(rng);
    }
    std::vector<double> x(h.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = h[i] + note[i];
    HumFilter f(HumMode::Auto, kRate, 2);
    const std::vector<double> y = run(f, x);
    ASSERT_EQ(f.mains(), 50);
    EXPECT_EQ(std::count(f.harmonics().begin(), f.harmonics().end(), 7), 0);
    EXPECT_EQ(std::count(f.harmonics().begin(), f.harmonics().end(), 1), 1);
    const std::vector<double> zero(x.size(), 0.0);
    const std::size_t edge = 2 * 4 * kRate;
    EXPECT_GT(10 * std::log10(energy(note, zero, edge, x.size() - edge) / energy(y, note, edge, y.size() - edge)),
              40.0);
}

// A loud passage and a quiet one, the hum the same through both: where the
// music is quiet the hum is all there is to hear, and the hum's amplitude
// must come from the bare stretch, not from an average that the loud
// passage's music fills, or that music spills into the quiet one as a
// muffled hum of its own. The filter gives back each block as it comes: a
// save holds no sound for it, however long the average.
TEST(HumFilter, MeasuresTheHumWhereTheMusicLeavesItBareAndHoldsNoSound)
{
    const qint64 frames = 32 * kRate;
    std::mt19937 rng(13);
    std::normal_distribution<double> white(0, 1);
    std::vector<double> clean(std::size_t(frames) * 2);
    double l1 = 0, l2 = 0, r1 = 0, r2 = 0;
    for (qint64 i = 0; i < frames; ++i) {
        // Noise below about 300 Hz, the band the harmonics are in: two
        // one-pole low-passes in a row.
        const double a = 0.04;
        l1 += a * (white(rng) - l1);
        l2 += a * (l1 - l2);
        r1 += a * (white(rng) - r1);
        r2 += a * (r1 - r2);
        const double t = double(i) / kRate;
        const double level = t < 16 ? 0.3 : 0.01;
        clean[std::size_t(2 * i)] = level * l2;
        clean[std::size_t(2 * i + 1)] = level * (0.7 * l2 + 0.3 * r2);
    }
    const std::vector<double> h = hum(frames, 50);
    std::vector<double> x(clean.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = clean[i] + h[i];
    HumFilter f(HumMode::Hz50, kRate, 2);
    for (qint64 at = 0; at < frames; at += 10000)
        f.analyse(x.data() + 2 * at, std::min<qint64>(10000, frames - at));
    f.finishAnalysis();
    std::vector<double> y;
    for (qint64 at = 0; at < frames; at += 4321) {
        const qint64 n = std::min<qint64>(4321, frames - at);
        f.process(x.data() + 2 * at, n, y);
        ASSERT_EQ(y.size(), std::size_t(2 * (at + n)));
    }
    f.finish(y);
    ASSERT_EQ(y.size(), x.size());
    const std::size_t from = std::size_t(2 * 18 * kRate), to = std::size_t(2 * 30 * kRate);
    const double reduction = 10 * std::log10(energy(x, clean, from, to) / energy(y, clean, from, to));
    EXPECT_GT(reduction, 33.0);
}

namespace {

// A kick drum and a bass line at 124 beats a minute, played to the sample as
// a drum machine and a sequencer play them: a kick on every other beat and
// now and then between, each at a strength of its own, and a bass note of six
// partials on every eighth (E2, or a new root every two bars). Repeated so exactly,
// the pattern is a comb of lines, one every 1.03 Hz, and those at 49.6, 99.2
// and 148.8 Hz agree with one another like the harmonics of a hum.
std::vector<double> drumPattern(qint64 frames, double kickDecay, bool newRoots)
{
    std::vector<double> x(std::size_t(frames) * 2);
    const double roots[] = {82.41, 110.0, 98.0, 73.42};
    const qint64 eighth = qint64(30.0 / 124 * kRate);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> strength(0.6, 1.0);
    std::uniform_int_distribution<int> coin(0, 3);
    for (qint64 start = 0, e = 0; start < frames; start += eighth, ++e) {
        const bool kick = e % 4 == 0 || (e % 8 == 5 && coin(rng) == 0);
        const double k = strength(rng), b = strength(rng);
        const double root = roots[newRoots ? (e / 16) % 4 : 0] * (e % 8 == 7 ? 1.5 : 1.0);
        for (qint64 i = 0; i < qint64(0.6 * kRate) && start + i < frames; ++i) {
            const double s = double(i) / kRate;
            double v = 0;
            if (kick)
                v += 0.2 * k * std::exp(-s / kickDecay)
                     * std::sin(2 * M_PI * (45 * s + 1.8 * (1 - std::exp(-s / 0.03))));
            if (i < eighth) {
                double saw = 0;
                for (int p = 1; p <= 6; ++p)
                    saw += std::sin(2 * M_PI * p * root * s) / p;
                v += 0.08 * b * std::min(1.0, s * 100) * std::exp(-s * 3) * saw;
            }
            x[std::size_t(2 * (start + i))] += v;
            x[std::size_t(2 * (start + i) + 1)] += 0.9 * v;
        }
    }
    return x;
}

} // namespace

// Under a drum pattern whose own lines agree like a hum's harmonics, the hum
// must still be found, and taken out without doing more harm than good; and
// the pattern alone, whose lines at 49.6 or 59.9 Hz stand as steady as any
// hum above the music around them, is music: Auto must leave it untouched.
TEST(HumFilter, FindsHumUnderADrumPatternAndLeavesThePatternAlone)
{
    struct Case {
        double kickDecay; // s
        bool newRoots;
        bool withHum;
    };
    const Case cases[] = {{0.03, false, true}, {0.03, false, false}, {0.03, true, false}, {0.06, true, false}};
    const qint64 frames = 40 * kRate;
    for (const Case& c : cases) {
        const std::vector<double> clean = drumPattern(frames, c.kickDecay, c.newRoots);
        std::vector<double> x = clean;
        const std::vector<double> h = hum(frames, 50, 0.3, 0.5);
        if (c.withHum)
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] += h[i];
        HumFilter f(HumMode::Auto, kRate, 2);
        const std::vector<double> y = run(f, x);
        ASSERT_EQ(y.size(), x.size());
        if (!c.withHum) {
            EXPECT_EQ(f.mains(), 0) << c.kickDecay << " " << c.newRoots;
            EXPECT_TRUE(y == x) << c.kickDecay << " " << c.newRoots;
            continue;
        }
        EXPECT_EQ(f.mains(), 50) << c.kickDecay;
        const std::size_t edge = 2 * 4 * kRate;
        EXPECT_GT(10 * std::log10(energy(x, clean, edge, x.size() - edge) / energy(y, clean, edge, y.size() - edge)),
                  3.0)
            << c.kickDecay;
    }
}
