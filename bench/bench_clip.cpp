// SPDX-License-Identifier: GPL-3.0-or-later
// What watching for clipping costs where the input's samples are handed on.
//
// The level meter takes the live input in batches as the input delivers
// them; its clip light looks at every sample until it has seen clipping, and
// at none once it is lit. So the same meter is fed the same minute of loud
// music (full-scale peaks, never four in a row) twice, with its light
// watching and with it already lit; the second is the reference. The scope of
// the Recording page is measured the same way.
//
// Prints:
//   meter_feed_time_watching_vs_lit: <ratio>   1.0 means no cost
//   scope_feed_time_watching_vs_lit: <ratio>
//   clip_watch_core_share_at_44100_stereo: <share of one core the watching
//                                           takes in real time>

#include "BenchCommon.h"

#include "platform/widgets/ClipLight.h"
#include "platform/widgets/LevelMeter.h"
#include "platform/widgets/RecScope.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 60;
constexpr int Batch = 2205; // 50 ms, as the input delivers

// Two tones, peaking at `peak` (0..1 of full scale), cut off at full scale.
// With a peak above 1 the sum reaches full scale at most of its crests;
// those are then kept to runs of three, so the light must keep watching.
std::vector<qint16> music(double peak)
{
    std::vector<qint16> pcm(size_t(Rate) * Seconds * 2);
    for (size_t i = 0; i < size_t(Rate) * Seconds; ++i) {
        const double t = double(i) / Rate;
        const double v = peak * 32767 * (0.66 * std::sin(2 * M_PI * 440 * t) + 0.34 * std::sin(2 * M_PI * 1230 * t));
        const double clipped = std::clamp(v, -32768.0, 32767.0);
        pcm[2 * i] = qint16(clipped);
        pcm[2 * i + 1] = qint16(-clipped);
    }
    for (size_t i = 6; i < pcm.size(); ++i)
        if (pcm[i] == pcm[i - 2] && pcm[i] == pcm[i - 4] && pcm[i] == pcm[i - 6]
            && (pcm[i] == 32767 || pcm[i] == -32768))
            pcm[i] = qint16(pcm[i] > 0 ? 32000 : -32000);
    return pcm;
}

template <class Display, class Feed>
double feedAll(Display& display, const std::vector<qint16>& pcm, Feed feed)
{
    const int frames = int(pcm.size() / 2);
    const double start = bench::processCpuSeconds();
    for (int at = 0; at < frames; at += Batch)
        feed(display, pcm.data() + 2 * at, std::min(Batch, frames - at));
    return bench::processCpuSeconds() - start;
}

// The least CPU time of several rounds of each kind, taking turns: other
// work on the machine only ever adds time.
template <class Display, class Feed>
std::pair<double, double> measure(Display& display, const std::vector<qint16>& pcm, Feed feed)
{
    double watching = 1e9, lit = 1e9;
    const qint16 clip[8] = {32767, 0, 32767, 0, 32767, 0, 32767, 0};
    for (int round = 0; round < 5; ++round) {
        display.clipLight()->clear();
        watching = std::min(watching, feedAll(display, pcm, feed));
        if (display.clipLight()->isLit()) {
            std::fprintf(stderr, "bench_clip: the music clipped; the measurement would be wrong\n");
            std::exit(1);
        }
        feed(display, clip, 4);
        lit = std::min(lit, feedAll(display, pcm, feed));
    }
    return {watching, lit};
}

struct Figures {
    double meterRatio, scopeRatio, detectorShare;
};

Figures run(const std::vector<qint16>& pcm)
{
    platform::LevelMeter meter;
    meter.resize(284, 54);
    const auto [meterWatching, meterLit]
        = measure(meter, pcm, [](platform::LevelMeter& m, const qint16* s, int n) { m.addSamples(s, n); });

    platform::RecScope scope;
    scope.resize(300, 112);
    const auto [scopeWatching, scopeLit]
        = measure(scope, pcm, [](platform::RecScope& s, const qint16* p, int n) { s.feed(p, n); });

    // The detector alone, over the same minute.
    double detector = 1e9;
    for (int round = 0; round < 5; ++round) {
        platform::ClipDetector d;
        const double start = bench::processCpuSeconds();
        for (int at = 0; at < Rate * Seconds; at += Batch)
            d.feed(pcm.data() + 2 * at, std::min(Batch, Rate * Seconds - at));
        detector = std::min(detector, bench::processCpuSeconds() - start);
    }
    std::fprintf(stderr,
                 "bench_clip: a minute of input: meter %.2f ms watching, %.2f ms lit; scope %.2f ms watching, "
                 "%.2f ms lit; detector alone %.2f ms\n",
                 meterWatching * 1e3, meterLit * 1e3, scopeWatching * 1e3, scopeLit * 1e3, detector * 1e3);
    return {meterWatching / meterLit, scopeWatching / scopeLit, detector / Seconds};
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);

    // Well set: peaks at -3 dB, the top of the meter's green area.
    const Figures good = run(music(0.708));
    // Far too loud: full scale at most crests.
    const Figures loud = run(music(1.3));
    std::printf("meter_feed_time_watching_vs_lit_good_level: %.3f\n", good.meterRatio);
    std::printf("scope_feed_time_watching_vs_lit_good_level: %.3f\n", good.scopeRatio);
    std::printf("meter_feed_time_watching_vs_lit_full_scale_crests: %.3f\n", loud.meterRatio);
    std::printf("scope_feed_time_watching_vs_lit_full_scale_crests: %.3f\n", loud.scopeRatio);
    std::printf("clip_watch_core_share_good_level: %.7f\n", good.detectorShare);
    std::printf("clip_watch_core_share_full_scale_crests: %.7f\n", loud.detectorShare);
    return 0;
}
