// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the tracks on generated sides, and the cost of finding them on a
// long recording. Prints, one per line:
//   find_tracks_recall, find_tracks_precision: the gaps found and the breaks
//       that were right, over the whole corpus, with no track count given
//   find_tracks_recall_known_count, find_tracks_precision_known_count: the
//       same with each side's true track count given (sides that have gaps)
//   find_tracks_vs_full_read: processor time to find the tracks on a
//       60-minute 16-bit stereo recording over the time to read it once,
//       taken in turns on a warm cache: the median of the rounds' ratios
//   find_tracks_peak_rss_mb: the peak resident memory of a process that does
//       nothing but find the tracks on that recording
// Details go to stderr. The corpus is made in a temporary folder by the same
// generator the tests use: every figure is the same from run to run but the
// two timings.

#include "BenchCommon.h"

#include "core/waveform/MarkerLayout.h"
#include "core/waveform/TrackFinder.h"
#include "core/wavesplit/TrackWriter.h"

#include "../tests/support/TrackCorpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

using trackcorpus::Kind;
using trackcorpus::SideOptions;

constexpr int Rounds = 7;
constexpr double CanvasWidth = 30000; // the page's canvas at its usual zoom
constexpr double TabWidth = 1005;
constexpr double Margin = 50;

struct Entry {
    const char* name;
    Kind kind;
    std::uint64_t seed;
    SideOptions options;
};

SideOptions side(int rate, int channels, int bits, int songs, double shortest, double longest)
{
    SideOptions o;
    o.rate = rate;
    o.channels = channels;
    o.bits = bits;
    o.songs = songs;
    o.shortestSong = shortest;
    o.longestSong = longest;
    return o;
}

// Sides of every kind and format the recorder makes, most with songs of one
// to two and a half minutes (short for records, but long enough for every
// song to be a marker of its own on sides this long), and one whole side.
std::vector<Entry> corpus()
{
    std::vector<Entry> c = {
        {"cassette A", Kind::Cassette, 101, side(44100, 2, 16, 7, 60, 150)},
        {"cassette B", Kind::Cassette, 102, side(22050, 2, 16, 8, 50, 140)},
        {"cassette C", Kind::Cassette, 103, side(22050, 1, 16, 8, 50, 140)},
        {"noisy cassette A", Kind::NoisyCassette, 201, side(22050, 2, 16, 7, 50, 150)},
        {"noisy cassette B", Kind::NoisyCassette, 202, side(11025, 1, 8, 8, 50, 140)},
        {"record A", Kind::Record, 301, side(44100, 2, 16, 6, 60, 150)},
        {"record B", Kind::Record, 302, side(22050, 2, 16, 8, 50, 140)},
        {"worn record A", Kind::WornRecord, 401, side(22050, 2, 16, 7, 50, 150)},
        {"worn record B", Kind::WornRecord, 402, side(11025, 2, 8, 8, 50, 140)},
        {"clean A", Kind::Clean, 501, side(22050, 2, 16, 7, 50, 150)},
        {"clean B", Kind::Clean, 502, side(11025, 1, 16, 8, 50, 140)},
        {"live", Kind::Live, 601, side(22050, 2, 16, 6, 60, 150)},
        // A whole side of a C90 at a low rate: on a canvas this long a
        // marker is at least 90 s wide and 4.5 s from the next.
        {"long cassette", Kind::Cassette, 701, side(11025, 1, 16, 12, 150, 280)},
    };
    // Long silences before and after on some sides: the tape started late,
    // or ran out before the recording stopped.
    c[2].options.leadIn = 12;
    c[5].options.leadOut = 45;
    c[8].options.leadIn = 0.2;
    c[9].options.leadOut = 0.3;
    return c;
}

waveform::PcmFormat formatOf(const trackcorpus::SidePlan& p)
{
    waveform::PcmFormat f;
    f.channels = p.channels;
    f.bitsPerSample = p.bits;
    f.sampleRate = p.rate;
    f.blockAlign = p.channels * p.bits / 8;
    return f;
}

struct Scored {
    trackcorpus::Score score;
    int markers = 0;
};

Scored findAndScore(const QString& path, const trackcorpus::SidePlan& plan, const trackcorpus::Truth& truth,
                    qint64 frames, int knownCount)
{
    const waveform::PcmFormat f = formatOf(plan);
    const waveform::TrackSearch search = waveform::findTracksInFile(path, 44, frames * f.blockAlign, f, knownCount);
    Scored out;
    if (!search.found) {
        std::fprintf(stderr, "  %s: %s\n", plan.name.c_str(), qPrintable(search.error));
        return out;
    }
    const double seconds = double(frames) / plan.rate;
    waveform::MarkerCanvas canvas{seconds, CanvasWidth, TabWidth, Margin};
    const std::vector<waveform::MarkerExtent> markers = waveform::layOutMarkers(*search.found, canvas);
    out.markers = int(markers.size());
    out.score = trackcorpus::scoreMarkers(truth, markers, seconds, CanvasWidth);
    return out;
}

// A 60-minute 16-bit stereo recording of twelve songs with gaps, made
// quickly: a second of chords written over and over at changing levels,
// under hiss.
bool writeLongRecording(const QString& path)
{
    constexpr int Rate = 44100;
    constexpr qint64 Seconds = 3600;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!wavesplit::WriteWaveHeader(f, 2, Rate, 16, Seconds * Rate))
        return false;

    trackcorpus::Random r(77);
    std::vector<double> tone(Rate), hiss(size_t(Rate) * 2);
    for (int i = 0; i < Rate; ++i)
        tone[size_t(i)] = 0.5 * std::sin(2 * M_PI * 220.0 * i / Rate) + 0.3 * std::sin(2 * M_PI * 277.2 * i / Rate)
                          + 0.2 * std::sin(2 * M_PI * 329.6 * i / Rate);
    for (double& h : hiss)
        h = r.gaussian() * 100;
    std::vector<qint16> block(size_t(Rate) * 2);
    for (qint64 second = 0; second < Seconds; ++second) {
        const bool gap = second % 300 >= 297; // a 3-second gap every 5 minutes
        const double level = gap ? 0 : 6000 + 4000 * std::sin(second * 0.1);
        for (int i = 0; i < Rate; ++i) {
            const double v = level * tone[size_t(i)];
            block[size_t(2 * i)] = qToLittleEndian<qint16>(qint16(v + hiss[size_t(2 * i)]));
            block[size_t(2 * i + 1)] = qToLittleEndian<qint16>(qint16(-0.7 * v + hiss[size_t(2 * i + 1)]));
        }
        const qint64 bytes = qint64(block.size()) * 2;
        if (f.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes)
            return false;
    }
    return f.flush();
}

bool readThrough(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.read(buffer.data(), qint64(buffer.size()));
        if (n <= 0)
            break;
        total += n;
    }
    return total == f.size();
}

waveform::PcmFormat longFormat() { return waveform::PcmFormat{2, 16, 44100, 4}; }

bool findOnce(const QString& path, int* songs = nullptr)
{
    const waveform::TrackSearch search
        = waveform::findTracksInFile(path, 44, qint64(3600) * 44100 * 4, longFormat(), 0);
    if (songs && search.found)
        *songs = int(search.found->songs.size());
    return bool(search.found);
}

// Runs this program again to find the tracks alone; its peak memory comes
// from wait4, for that child alone.
double childPeakMb(const char* self, const QString& path)
{
    QByteArray program(self), flag("--find-only"), file = QFile::encodeName(path);
    char* argv[] = {program.data(), flag.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    // The two steps alone, to profile finding on the very recording the
    // figure is measured on.
    if (argc == 3 && std::strcmp(argv[1], "--find-only") == 0)
        return findOnce(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-long") == 0)
        return writeLongRecording(QString::fromLocal8Bit(argv[2])) ? 0 : 1;

    // --speed-only: the speed figure alone, without the corpus, for trying
    // a change to the level pass quickly.
    const bool speedOnly = argc == 2 && std::strcmp(argv[1], "--speed-only") == 0;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_findtracks-XXXXXX"));
    if (!dir.isValid())
        return 1;

    // The corpus, side by side: made, searched both ways, scored, removed.
    trackcorpus::Score automatic, known;
    for (const Entry& e : speedOnly ? std::vector<Entry>{} : corpus()) {
        const trackcorpus::SidePlan plan = trackcorpus::randomSide(e.name, e.kind, e.seed, e.options);
        const QString path = dir.filePath(QStringLiteral("side.wav"));
        trackcorpus::Truth truth;
        if (!trackcorpus::writeSide(QFile::encodeName(path).toStdString(), plan, &truth)) {
            std::fprintf(stderr, "could not write %s\n", e.name);
            return 1;
        }
        const qint64 frames = qint64(std::llround(truth.seconds * plan.rate));
        const Scored a = findAndScore(path, plan, truth, frames, 0);
        automatic += a.score;
        std::fprintf(stderr,
                     "%-17s %5.0f s, %d songs, %2d gaps: automatic %2d markers, %2d/%2d gaps found, "
                     "%2d/%2d breaks right",
                     e.name, truth.seconds, int(plan.songs.size()), a.score.gaps, a.markers, a.score.gapsFound,
                     a.score.gaps, a.score.breaksRight, a.score.breaks);
        if (!truth.gaps.empty()) {
            const Scored k = findAndScore(path, plan, truth, frames, int(truth.songs.size()));
            known += k.score;
            std::fprintf(stderr, "; counted %2d markers, %2d/%2d, %2d/%2d", k.markers, k.score.gapsFound, k.score.gaps,
                         k.score.breaksRight, k.score.breaks);
        }
        std::fprintf(stderr, "\n");
        QFile::remove(path);
    }

    // The cost of finding the tracks on a long recording, against reading it.
    const QString longPath = dir.filePath(QStringLiteral("RawRecording.wav"));
    if (!writeLongRecording(longPath)) {
        std::fprintf(stderr, "could not write the 60-minute recording\n");
        return 1;
    }
    int songs = 0;
    if (!readThrough(longPath) || !findOnce(longPath, &songs))
        return 1;
    std::vector<double> reads, finds, readClock, findClock, ratios;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        double before = bench::selfCpuSeconds();
        clock.start();
        if (!readThrough(longPath))
            return 1;
        readClock.push_back(clock.nsecsElapsed() / 1e9);
        reads.push_back(bench::selfCpuSeconds() - before);

        before = bench::selfCpuSeconds();
        clock.restart();
        if (!findOnce(longPath))
            return 1;
        findClock.push_back(clock.nsecsElapsed() / 1e9);
        finds.push_back(bench::selfCpuSeconds() - before);
        ratios.push_back(finds.back() / reads.back());
    }
    const double read = bench::median(reads);
    const double find = bench::median(finds);
    const double peak = childPeakMb(argv[0], longPath);
    std::fprintf(stderr,
                 "60 minutes, %d songs found; median of %d, processor: find %.3f s, read %.3f s "
                 "(round ratios %.3f-%.3f); clock: find %.3f s, read %.3f s\n",
                 songs, Rounds, find, read, *std::min_element(ratios.begin(), ratios.end()),
                 *std::max_element(ratios.begin(), ratios.end()), bench::median(findClock), bench::median(readClock));

    if (!speedOnly) {
        std::printf("find_tracks_recall: %.4f\n", automatic.recall());
        std::printf("find_tracks_precision: %.4f\n", automatic.precision());
        std::printf("find_tracks_recall_known_count: %.4f\n", known.recall());
        std::printf("find_tracks_precision_known_count: %.4f\n", known.precision());
    }
    std::printf("find_tracks_vs_full_read: %.4f\n", bench::median(ratios));
    std::printf("find_tracks_peak_rss_mb: %.1f\n", peak);
    return 0;
}
