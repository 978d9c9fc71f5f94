// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/HumFilter.h"

#include <gtest/gtest.h>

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

// Mains hum at -45 dBFS with five harmonics, its fundamental wandering by
// ±0.3 Hz around the nominal frequency.
std::vector<double> hum(qint64 frames, double nominal)
{
    std::vector<double> h(std::size_t(frames) * 2);
    double phase = 0;
    const double amp = std::pow(10.0, -45.0 / 20);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * (nominal + 0.3 * std::sin(2 * M_PI * t / 40 + 1)) / kRate;
        double v = 0;
        for (int k = 1; k <= 5; ++k)
            v += amp / k * std::sin(k * phase + 0.3 * k);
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

TEST(HumFilter, AutoLeavesMusicWithoutHumUntouched)
{
    const std::vector<double> clean = music(12 * kRate);
    HumFilter f(HumMode::Auto, kRate, 2);
    const std::vector<double> y = run(f, clean);
    EXPECT_EQ(f.mains(), 0);
    EXPECT_TRUE(y == clean);
}

// A track shorter than one analysis window still comes out whole.
TEST(HumFilter, ShortTrackComesOutWhole)
{
    const qint64 frames = kRate / 3;
    std::vector<double> x = music(frames);
    const std::vector<double> h = hum(frames, 50);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += h[i];
    HumFilter f(HumMode::Hz50, kRate, 2);
    const std::vector<double> y = run(f, x);
    EXPECT_EQ(y.size(), x.size());
}

// A held note a hertz from a harmonic, 30 dB louder than the hum: what is
// taken out must be the hum's line, not the note beside it (the result
// against the note alone: 20 dB when the phasors were smoothed over 1 s,
// 38 dB over 2 s).
TEST(HumFilter, KeepsABassNoteBesideAHarmonic)
{
    const qint64 frames = 12 * kRate;
    std::vector<double> note(std::size_t(frames) * 2);
    for (qint64 i = 0; i < frames; ++i)
        note[std::size_t(2 * i)] = note[std::size_t(2 * i + 1)] = 0.2 * std::sin(2 * M_PI * 101.0 * double(i) / kRate);
    const std::vector<double> h = hum(frames, 50);
    std::vector<double> x(note.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = note[i] + h[i];
    HumFilter f(HumMode::Hz50, kRate, 2);
    const std::vector<double> y = run(f, x);
    ASSERT_EQ(y.size(), x.size());
    const std::vector<double> zero(x.size(), 0.0);
    const std::size_t edge = 2 * 2 * kRate;
    const double snr
        = 10 * std::log10(energy(note, zero, edge, x.size() - edge) / energy(y, note, edge, y.size() - edge));
    EXPECT_GT(snr, 30.0);
}
