// SPDX-License-Identifier: GPL-3.0-or-later
// What drawing the level meter costs: the meter is fed a live-like signal at
// the input's real rate for a few seconds while shown, so that it repaints at
// its own update rate, and the same feed runs against a hidden meter as the
// reference. The difference in this process's CPU time, over the wall time,
// is the share of one core that drawing takes.
//
// Prints: meter_draw_cpu_percent: <value>

#include "BenchCommon.h"

#include "platform/widgets/LevelMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double cpu = 0;
    double wall = 0;
    int paints = 0;
};

// A meter that counts its repaints, so the run can show it really drew.
class CountingMeter : public platform::LevelMeter {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        platform::LevelMeter::paintEvent(event);
    }
};

// Feeds 10 ms of music-like sound every 10 ms (a tone whose loudness swings
// through the meter's range), for `seconds`.
Run feed(bool visible, double seconds)
{
    CountingMeter meter;
    meter.resize(284, 54);
    if (visible)
        meter.show();
    QCoreApplication::processEvents();

    constexpr int framesPerTick = 441;
    std::vector<qint16> chunk(framesPerTick * 2);
    long long frame = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (int i = 0; i < framesPerTick; ++i, ++frame) {
            const double t = double(frame) / 44100.0;
            const double loudness = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
            const double left = 30000.0 * loudness * std::sin(2 * M_PI * 440.0 * t);
            const double right = 30000.0 * (1.0 - loudness) * std::sin(2 * M_PI * 660.0 * t);
            chunk[size_t(2 * i)] = qint16(left);
            chunk[size_t(2 * i + 1)] = qint16(right);
        }
        meter.addSamples(chunk.data(), framesPerTick);
    });

    // The event loop sleeps between ticks, as the program's does.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = bench::processCpuSeconds();
    wall.start();
    timer.start();
    loop.exec();
    timer.stop();
    Run run;
    run.cpu = bench::processCpuSeconds() - cpu0;
    run.wall = wall.elapsed() / 1000.0;
    run.paints = meter.paints;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);

    // Drawn and reference runs take turns; other work on the machine only
    // ever adds CPU time, so the least of each kind is its own cost.
    const double seconds = 2.0;
    feed(true, 0.5); // warm-up: fonts, pictures, the backing store
    double drawnRate = 1e9, referenceRate = 1e9;
    int paints = 0;
    double drawnWall = 0;
    for (int round = 0; round < 3; ++round) {
        const Run reference = feed(false, seconds);
        const Run drawn = feed(true, seconds);
        referenceRate = std::min(referenceRate, reference.cpu / reference.wall);
        drawnRate = std::min(drawnRate, drawn.cpu / drawn.wall);
        paints += drawn.paints;
        drawnWall += drawn.wall;
    }
    if (paints < int(drawnWall * 20)) {
        std::fprintf(stderr, "bench_meter: the meter repainted only %d times in %.1f s\n", paints, drawnWall);
        return 1;
    }
    const double percent = std::max(0.0, (drawnRate - referenceRate) * 100.0);
    std::fprintf(stderr, "bench_meter: %.0f repaints a second; cpu %.3f %% of a core drawn, %.3f %% reference\n",
                 paints / drawnWall, drawnRate * 100.0, referenceRate * 100.0);
    std::printf("meter_draw_cpu_percent: %.3f\n", percent);
    return 0;
}
