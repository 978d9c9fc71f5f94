// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and drawing a long recording against reading it once through.
// The drawing visits about one frame per canvas column, so its cost should
// not follow the recording's length; the full read is the yardstick taken in
// the same run, on the same file, with the same page cache.

#include "BenchCommon.h"

#include "core/waveform/WaveGraph.h"
#include "core/waveform/WaveReader.h"
#include "core/wavesplit/TrackWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Rounds = 5;

// A 16-bit stereo recording of the given length: a slowly swelling tone, so
// the drawing has something to draw on every column.
bool writeRecording(const QString& path, qint64 frames)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!wavesplit::WriteWaveHeader(f, 2, Rate, 16, frames))
        return false;

    // One second of sound written over and over, with its level changing
    // from block to block.
    std::vector<double> tone(static_cast<size_t>(Rate));
    for (int i = 0; i < Rate; ++i)
        tone[size_t(i)] = std::sin(2 * M_PI * 440.0 * i / Rate);
    std::vector<qint16> block(static_cast<size_t>(Rate) * 2);
    qint64 written = 0;
    int second = 0;
    while (written < frames) {
        const double level = 3000 + 25000 * std::fabs(std::sin(second * 0.05));
        for (int i = 0; i < Rate; ++i) {
            const double s = level * tone[size_t(i)];
            block[size_t(2 * i)] = qToLittleEndian<qint16>(qint16(s));
            block[size_t(2 * i + 1)] = qToLittleEndian<qint16>(qint16(-s / 2));
        }
        const qint64 n = std::min<qint64>(Rate, frames - written);
        if (f.write(reinterpret_cast<const char*>(block.data()), n * 4) != n * 4)
            return false;
        written += n;
        ++second;
    }
    return f.flush();
}

double readThrough(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    std::vector<char> buf(1 << 20);
    qint64 total = 0;
    quint64 sum = 0;
    for (;;) {
        const qint64 n = f.read(buf.data(), qint64(buf.size()));
        if (n <= 0)
            break;
        total += n;
        sum += quint64(static_cast<unsigned char>(buf[size_t(n - 1)]));
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (total == 0 || sum == quint64(-1))
        return -1;
    return ms;
}

double loadAndDraw(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const waveform::HeaderRead read = waveform::readWaveHeader(f);
    if (!read.header)
        return -1;
    waveform::RetainedCanvas canvas(30000, 2595);
    waveform::FileFrameSource source(f);
    waveform::GraphInput in;
    in.InData = read.header->dataStart;
    in.LenData = read.header->frames;
    in.Nbits = read.header->bitsPerSample;
    in.StMo = read.header->channelMode();
    in.W = 30000;
    in.ZoomFactor = 3;
    in.mid = 2595 / 2.0 + 390;
    waveform::drawWave(canvas, source, in, QColor(240, 240, 240));
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_waveform: no temporary folder\n");
        return 1;
    }
    // The canvas has the same width whatever the length, so the drawing's
    // cost stays put while a full read grows with the recording: the
    // 120-minute ratio is about half the 60-minute one.
    for (const int minutes : {60, 120}) {
        const QString path = dir.filePath(QStringLiteral("recording%1.wav").arg(minutes));
        if (!writeRecording(path, qint64(minutes) * 60 * Rate)) {
            std::fprintf(stderr, "bench_waveform: cannot write the recording\n");
            return 1;
        }

        // Alternate the two so that both see the same state of the machine;
        // each round's ratio is taken within the round.
        std::vector<double> reads, loads, ratios;
        readThrough(path); // brings the file into the page cache for both
        for (int round = 0; round < Rounds; ++round) {
            const double read = readThrough(path);
            const double load = loadAndDraw(path);
            if (read <= 0 || load < 0) {
                std::fprintf(stderr, "bench_waveform: a run failed\n");
                return 1;
            }
            reads.push_back(read);
            loads.push_back(load);
            ratios.push_back(load / read);
        }
        std::fprintf(stderr, "%d minutes, median of %d rounds: load %.1f ms, full read %.1f ms; ratios %.3f-%.3f\n",
                     minutes, Rounds, bench::median(loads), bench::median(reads),
                     *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        std::printf("waveform_load_%dmin_ms: %.1f\n", minutes, bench::median(loads));
        std::printf("waveform_load_vs_full_read%s: %.4f\n", minutes == 60 ? "" : "_120min", bench::median(ratios));
        QFile::remove(path);
    }
    return 0;
}
