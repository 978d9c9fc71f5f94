// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a 60-minute CD-quality recording into 12 tracks, against copying
// the same file with cp and against trimming the same 12 tracks with sox, all
// in this run on a warm cache. Prints, one per line:
//   track_cut_vs_cp: cut time / cp time, the cut choosing its way as the
//                    program does
//   track_cut_kernel_vs_cp, track_cut_mapped_vs_cp, track_cut_buffered_vs_cp:
//                    the same with each way of copying on its own, so that a
//                    host shows at once which way wins on it
//   track_cut_vs_sox: cut time / sox time (the 12 sox runs together)
//   track_cut_peak_rss_mb: the peak resident memory of this process, which
//                          holds nothing larger than the cut's own buffers
// Details, and the same ratios by the clock, go to stderr.

#include "BenchCommon.h"

#include "core/wavesplit/TrackWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

extern char** environ;

namespace {

constexpr int Rate = 44100;
constexpr int BlockAlign = 4;
constexpr int Seconds = 60 * 60;
constexpr int Tracks = 12;
// Each is timed this many times, taking turns, and the median of the rounds'
// ratios counts. Nine, because on a virtual machine whose host takes back
// memory the guest has freed, a whole cut now and then costs several times
// its usual time (the new page-cache pages are slow to touch the first
// time): the median has to stand up to a few such rounds. The time is the
// processor time each spends (user and system): with a warm cache the work
// is copying memory, and on a machine shared with other builds the clock
// mostly measures the neighbours.
constexpr int Rounds = 9;

bool writeRecording(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 dataSize = qint64(Seconds) * Rate * BlockAlign;
    if (!wavesplit::WriteWaveHeader(f, 2, Rate, 16, qint64(Seconds) * Rate))
        return false;

    // Noise-like samples, so that no file system can take a shortcut for
    // runs of zeros. One megabyte is made and written over and over, each
    // time a little shifted.
    QByteArray block(1 << 20, '\0');
    quint32 x = 12345;
    for (char& c : block) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    qint64 left = dataSize;
    int shift = 0;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size() - shift);
        if (f.write(block.constData() + shift, n) != n)
            return false;
        left -= n;
        shift = (shift + 4) % 4096;
    }
    return true;
}

struct Spent {
    double clock = 0; // seconds on the clock
    double cpu = 0;   // seconds of processor time, user and system
};

// Runs a program to its end and adds what it spent; its processor time comes
// from wait4, for this child alone.
bool run(const QString& program, const QStringList& args, Spent* spent = nullptr)
{
    std::vector<QByteArray> store{QFile::encodeName(program)};
    for (const QString& a : args)
        store.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "%s could not start\n", qPrintable(program));
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    if (spent) {
        spent->clock += clock.nsecsElapsed() / 1e9;
        spent->cpu += bench::cpuSeconds(usage);
    }
    return true;
}

void removeTracks(const QString& folder)
{
    for (int i = 1; i <= Tracks; ++i)
        QFile::remove(wavesplit::TrackFileName(folder, i));
}

QString wayName(wavesplit::CopyWay way)
{
    switch (way) {
    case wavesplit::CopyWay::Kernel: return QStringLiteral("kernel");
    case wavesplit::CopyWay::Mapped: return QStringLiteral("mapped");
    case wavesplit::CopyWay::Buffered: break;
    }
    return QStringLiteral("buffered");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_trackcut-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString raw = dir.filePath(QStringLiteral("RawRecording.wav"));
    const QString copy = dir.filePath(QStringLiteral("Copy.wav"));
    const QString ours = dir.filePath(QStringLiteral("ours")) + QStringLiteral("/");
    const QString soxed = dir.filePath(QStringLiteral("sox")) + QStringLiteral("/");
    QDir().mkpath(ours);
    QDir().mkpath(soxed);
    if (!writeRecording(raw)) {
        std::fprintf(stderr, "could not write the recording\n");
        return 1;
    }

    ModuleState m;
    m.TrackFolder = ours;
    m.TrackCount = Tracks;
    m.TrackStart = {0};
    m.TrackEnd = {0};
    const int length = Seconds / Tracks;
    for (int i = 0; i < Tracks; ++i) {
        m.TrackStart.push_back(std::int16_t(i * length));
        m.TrackEnd.push_back(std::int16_t((i + 1) * length));
    }
    m.Raw = {raw, QStringLiteral("Stereo"), Rate, BlockAlign, 16, 44, true};

    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty())
        std::fprintf(stderr, "sox not found: no track_cut_vs_sox\n");

    // Warm the cache: the recording is read once before anything is timed.
    if (!run(QStringLiteral("cp"), {raw, copy}))
        return 1;
    QFile::remove(copy);

    // Each round times cp, then the cut as the program does it (the way
    // chosen by timing), then each way on its own with cp again just before
    // it, and sox; every ratio is taken within its round and the median of
    // the rounds counts.
    struct Variant {
        const char* name;
        std::optional<wavesplit::CopyWay> way;
        std::vector<double> ratios = {}, clockRatios = {}, seconds = {};
    };
    std::vector<Variant> variants = {{"chosen", std::nullopt},
                                     {"kernel", wavesplit::CopyWay::Kernel},
                                     {"mapped", wavesplit::CopyWay::Mapped},
                                     {"buffered", wavesplit::CopyWay::Buffered}};
    std::vector<double> cpSeconds, soxRatios, soxSeconds;
    std::vector<QString> chosen;
    for (int round = 0; round < Rounds; ++round) {
        double chosenCpu = 0;
        // The ways take turns at going first: the first cut of a round
        // follows sox's twelve files being written and deleted.
        for (size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(k + size_t(round)) % variants.size()];
            Spent cpSpent;
            if (!run(QStringLiteral("cp"), {raw, copy}, &cpSpent))
                return 1;
            QFile::remove(copy);
            cpSeconds.push_back(cpSpent.cpu);

            wavesplit::CopyPlan plan = v.way ? wavesplit::CopyPlan(*v.way) : wavesplit::CopyPlan();
            QElapsedTimer clock;
            const double cpuBefore = bench::selfCpuSeconds();
            clock.start();
            if (auto error = wavesplit::WriteTrackFiles(m, {}, &plan)) {
                std::fprintf(stderr, "cut failed: %s: %s\n", qPrintable(error->file), qPrintable(error->cause));
                return 1;
            }
            const double elapsed = clock.nsecsElapsed() / 1e9;
            const double cpu = bench::selfCpuSeconds() - cpuBefore;
            removeTracks(ours);
            v.ratios.push_back(cpu / cpSpent.cpu);
            v.clockRatios.push_back(elapsed / cpSpent.clock);
            v.seconds.push_back(cpu);
            if (!v.way) {
                chosenCpu = cpu;
                chosen.push_back(plan.chosen() ? wayName(*plan.chosen()) : QStringLiteral("none"));
            }
        }

        if (!sox.isEmpty()) {
            Spent soxSpent;
            for (int i = 1; i <= Tracks; ++i) {
                if (!run(sox,
                         {raw, wavesplit::TrackFileName(soxed, i), QStringLiteral("trim"),
                          QString::number(m.TrackStart[i]), QString::number(length)},
                         &soxSpent))
                    return 1;
            }
            soxRatios.push_back(chosenCpu / soxSpent.cpu);
            soxSeconds.push_back(soxSpent.cpu);
            removeTracks(soxed);
        }
    }

    std::fprintf(stderr, "median of %d rounds, processor time: cp %.3f s", Rounds, bench::median(cpSeconds));
    for (const Variant& v : variants)
        std::fprintf(stderr, "; %s %.3f s (%.2fx cp, by the clock %.2fx, rounds %.2f-%.2f)", v.name,
                     bench::median(v.seconds), bench::median(v.ratios), bench::median(v.clockRatios),
                     *std::min_element(v.ratios.begin(), v.ratios.end()),
                     *std::max_element(v.ratios.begin(), v.ratios.end()));
    if (!soxSeconds.empty())
        std::fprintf(stderr, "; sox %.3f s", bench::median(soxSeconds));
    std::fprintf(stderr, "\nratios to cp, round by round:");
    for (const Variant& v : variants) {
        std::fprintf(stderr, "\n  %-8s", v.name);
        for (double r : v.ratios)
            std::fprintf(stderr, " %.2f", r);
    }
    std::fprintf(stderr, "\n  %-8s", "cp s");
    for (double c : cpSeconds)
        std::fprintf(stderr, " %.3f", c);
    std::fprintf(stderr, "\nway chosen by timing, round by round:");
    for (const QString& c : chosen)
        std::fprintf(stderr, " %s", qPrintable(c));
    std::fprintf(stderr, "\n");

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("track_cut_vs_cp: %.3f\n", bench::median(variants[0].ratios));
    for (size_t k = 1; k < variants.size(); ++k)
        std::printf("track_cut_%s_vs_cp: %.3f\n", variants[k].name, bench::median(variants[k].ratios));
    if (!soxRatios.empty())
        std::printf("track_cut_vs_sox: %.3f\n", bench::median(soxRatios));
    std::printf("track_cut_peak_rss_mb: %.1f\n", usage.ru_maxrss / 1024.0);
    return 0;
}
