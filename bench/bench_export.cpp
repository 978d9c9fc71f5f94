// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a 60-minute recording's tracks to FLAC, against the `flac` command
// encoding the same track files at the same compression level. Prints
//   export_flac_vs_flac_cli: <our time / the command's time>
//   export_flac_with_cleanup_vs_flac_cli: <the same with clicks, hum (auto)
//       and rumble cleaned on the way / the command's time>
//   export_peak_rss_mb: <the most memory the save ever held, in MiB>
// Ours is a whole album save: tags, a cover and ReplayGain measured while
// encoding, as the window does it.
// Both read the same files from the same (warm) cache; ours also reads every
// file back and compares it, flushes the saved files to the disk and removes
// the recording's temporary files, as a real save does.
#include "BenchCommon.h"

#include "core/common/RecordFormat.h"
#include "core/wavesplit/TrackWriter.h"
#include "exporter/core/ExportJob.h"
#include "exporter/core/OutputFormats.h"
#include "exporter/core/Playlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QBuffer>
#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kTracks = 12;
constexpr int kTrackSeconds = 300; // 12 x 5 minutes = 60 minutes
constexpr int kRounds = 3;

// Something like music for the encoder: a few drifting tones with a slow
// swell and a little noise, different in each track and channel.
bool writeTrack(const QString& path, int seed)
{
    const qint64 frames = qint64(kTrackSeconds) * kRate;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (!wavesplit::WriteWaveHeader(f, 2, kRate, 16, frames))
        return false;

    const double tones[3] = {110.0 * (1 + seed % 5), 277.2 + 13 * seed, 659.3 - 7 * seed};
    double c[3], s[3], cs[3], sn[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = 1;
        s[k] = 0;
        cs[k] = std::cos(2 * M_PI * tones[k] / kRate);
        sn[k] = std::sin(2 * M_PI * tones[k] / kRate);
    }
    std::uint32_t noise = 12345u + std::uint32_t(seed);
    std::vector<qint16> block;
    block.reserve(2 * kRate);
    for (qint64 i = 0; i < frames; ++i) {
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            const double nc = c[k] * cs[k] - s[k] * sn[k];
            s[k] = c[k] * sn[k] + s[k] * cs[k];
            c[k] = nc;
            v += s[k] / (k + 1);
        }
        const double swell = 0.55 + 0.45 * std::sin(2 * M_PI * double(i) / (kRate * 7.0));
        noise = noise * 1664525u + 1013904223u;
        const int n = int(noise >> 24) - 128;
        const int left = int(v * 9000 * swell) + n * 4;
        const int right = int(v * 7000 * swell) - n * 3;
        block.push_back(qint16(left));
        block.push_back(qint16(right));
        if (block.size() >= std::size_t(2 * kRate)) {
            f.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * 2));
            block.clear();
        }
    }
    f.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * 2));
    return f.error() == QFile::NoError;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "bench_export: no temporary folder\n");
        return 1;
    }
    const QString audio = work.filePath("audio");
    const QString reference = work.filePath("reference");
    QDir().mkpath(audio);
    QDir().mkpath(reference);
    QStringList wavs;
    for (int i = 1; i <= kTracks; ++i) {
        const QString path = QDir(audio).filePath(QStringLiteral("%1.wav").arg(i));
        if (!writeTrack(path, i)) {
            std::fprintf(stderr, "bench_export: cannot write %s\n", qPrintable(path));
            return 1;
        }
        wavs.append(path);
    }

    // A cover of the size a scanned sleeve has.
    exporter::CoverImage cover;
    {
        QImage image(1000, 1000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x ^ y) % 256));
        QBuffer buffer(&cover.data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        cover.mimeType = QStringLiteral("image/jpeg");
        cover.fileName = QStringLiteral("cover.jpg");
        cover.width = cover.height = 1000;
        cover.depth = 24;
    }

    // The command, one track at a time, as a script would run it.
    auto runReference = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kTracks; ++i) {
            QProcess flac;
            flac.start(QStringLiteral("flac"),
                       {QStringLiteral("-%1").arg(exporter::kFlacCompressionLevel), QStringLiteral("-s"),
                        QStringLiteral("-f"), QStringLiteral("-o"),
                        QDir(reference).filePath(QStringLiteral("%1.flac").arg(i + 1)), wavs[i]});
            if (!flac.waitForFinished(-1) || flac.exitStatus() != QProcess::NormalExit || flac.exitCode() != 0) {
                std::fprintf(stderr, "bench_export: flac failed: %s\n", flac.readAllStandardError().constData());
                return -1;
            }
        }
        return clock.nsecsElapsed() / 1e9;
    };

    // A whole save as the wizard hands it over: "Track N.wav" files and their
    // playlist in a folder of their own, removed once every track is saved
    // and checked. They are hard links to the same audio, so every round
    // starts from the same files without copying them.
    auto runOurs = [&](int round, const exporter::CleanupSettings& cleanup) -> double {
        const QString name = QStringLiteral("%1%2").arg(round).arg(cleanup.any() ? "-cleaned" : "");
        const QString recording = work.filePath(QStringLiteral("recording") + name);
        QDir().mkpath(recording);
        common::RecordWriter playlist;
        playlist.text(QStringLiteral("Bench Tape"));
        playlist.endRecord();
        for (int i = 0; i < kTracks; ++i) {
            const QString track = QDir(recording).filePath(QStringLiteral("Track %1.wav").arg(i + 1));
            if (::link(QFile::encodeName(wavs[i]).constData(), QFile::encodeName(track).constData()) != 0)
                return -1;
            playlist.text(QStringLiteral("Song number %1").arg(i + 1));
            playlist.text(track);
            playlist.endRecord();
        }
        const QString playlistPath = QDir(recording).filePath(QStringLiteral("Bench Tape.txt"));
        QFile f(playlistPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(playlist.bytes()) != playlist.bytes().size())
            return -1;
        f.close();
        const exporter::PlaylistResult list = exporter::readPlaylist(playlistPath);
        if (!list.ok)
            return -1;
        exporter::ExportRequest request;
        request.playlist = list.playlist;
        request.album = list.playlist.title;
        request.artist = QStringLiteral("Bench");
        request.year = QStringLiteral("2024");
        request.albumArtist = QStringLiteral("Bench");
        request.genre = QStringLiteral("Test");
        request.cover = cover;
        request.replayGain = true;
        request.folder = work.filePath(QStringLiteral("library") + name);
        request.cleanup = cleanup;
        request.format = *exporter::formatById(QStringLiteral("flac"));
        exporter::ExportJob job(request);
        QElapsedTimer clock;
        clock.start();
        const exporter::ExportResult result = job.run();
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!result.ok || !result.temporariesRemoved) {
            std::fprintf(stderr, "bench_export: save failed: %s %s\n", qPrintable(result.message),
                         qPrintable(result.cleanupNote));
            return -1;
        }
        return seconds;
    };

    // Turn about, keeping each side's best round: other work on the machine
    // only ever makes a round slower.
    double bestReference = 0, bestOurs = 0, bestCleaned = 0;
    double oursCpu = 0, cleanedCpu = 0;
    const exporter::CleanupSettings everything{exporter::ClickStrength::Normal, exporter::HumMode::Auto, true};
    for (int round = 0; round < kRounds; ++round) {
        const double r = runReference();
        double cpu = bench::selfCpuSeconds();
        const double o = runOurs(round, {});
        oursCpu += bench::selfCpuSeconds() - cpu;
        cpu = bench::selfCpuSeconds();
        const double c = runOurs(round, everything);
        cleanedCpu += bench::selfCpuSeconds() - cpu;
        if (r <= 0 || o <= 0 || c <= 0) {
            std::fprintf(stderr, "bench_export: a round failed\n");
            return 1;
        }
        bestReference = round == 0 ? r : std::min(bestReference, r);
        bestOurs = round == 0 ? o : std::min(bestOurs, o);
        bestCleaned = round == 0 ? c : std::min(bestCleaned, c);
    }
    const double referenceCpu = bench::childrenCpuSeconds() / kRounds;
    oursCpu /= kRounds;
    cleanedCpu /= kRounds;

    // The processor time tells what the figure becomes on a machine with no
    // core to spare: ours includes decoding every file again for the check.
    std::fprintf(stderr,
                 "bench_export: %d minutes; flac %.2f s (cpu %.2f s), ours %.2f s (cpu %.2f s), cleaned %.2f s "
                 "(cpu %.2f s)\n",
                 kTracks * kTrackSeconds / 60, bestReference, referenceCpu, bestOurs, oursCpu, bestCleaned, cleanedCpu);
    std::printf("export_flac_vs_flac_cli: %.3f\n", bestOurs / bestReference);
    std::printf("export_flac_with_cleanup_vs_flac_cli: %.3f\n", bestCleaned / bestReference);
    // The whole process, test audio writing included: what the save holds
    // must stay small whatever the album's length.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("export_peak_rss_mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
