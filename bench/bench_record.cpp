// SPDX-License-Identifier: GPL-3.0-or-later
// A 60-minute 16-bit stereo recording through the real recorder, fed faster
// than real time, and what it cost and lost.
//
// The input is a pipe source of the sound server, loaded by this program for
// the run and unloaded after it: it delivers whatever is written to its fifo
// as fast as it is written. A counter pattern is written, never more than two
// seconds of audio ahead of what the recorder has stored, so the server's
// buffers never overflow and a frame missing from the file is the recorder's
// loss. The saved file is then read back and every frame checked.
//
// Prints:
//   record_60min_peak_rss_mb: peak resident memory of the whole process
//   record_60min_lost_frames: frames lost, doubled, out of order or foreign
//
// An optional argument gives another length in minutes (for a quick try).
// Needs the test sound server (PULSE_SERVER and friends in the environment).

#include "platform/devices/WaveRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using platform::MediaCommand;

namespace {

constexpr int Rate = 44100;
constexpr int FrameBytes = 4;
constexpr qint64 Window = 2LL * Rate * FrameBytes;
const QByteArray SourceName = "spoolwright_bench_pipe";

// Frame n: the low 16 bits of n on the left, a high part that is never 0 on
// the right, so silence or stray data cannot pass for a frame.
void counterFrame(quint32 n, char* out)
{
    qToLittleEndian<quint16>(quint16(n & 0xFFFF), out);
    qToLittleEndian<quint16>(quint16(0x4000 + (n >> 16)), out + 2);
}

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

QString pactl(const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    const bool done = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Reads the saved file back: frames missing, doubled, out of order or not of
// the pattern, against `total` frames fed.
qint64 countLostFrames(const QString& path, qint64 total)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 44)
        return total;
    const QByteArray header = f.read(44);
    const quint32 dataSize = qFromLittleEndian<quint32>(header.constData() + 40);
    if (header.left(4) != "RIFF" || header.mid(36, 4) != "data" || qint64(dataSize) != f.size() - 44)
        return total;

    qint64 expected = 0;
    qint64 lost = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 n = f.read(buffer.data(), qint64(buffer.size()));
        if (n <= 0)
            break;
        for (qint64 at = 0; at + FrameBytes <= n; at += FrameBytes) {
            const quint16 low = qFromLittleEndian<quint16>(buffer.data() + at);
            const quint16 high = qFromLittleEndian<quint16>(buffer.data() + at + 2);
            if (high < 0x4000) {
                ++lost; // not a frame that was fed
                continue;
            }
            const qint64 frame = (qint64(high - 0x4000) << 16) | low;
            if (frame == expected) {
                ++expected;
            } else if (frame > expected) {
                lost += frame - expected;
                expected = frame + 1;
            } else {
                ++lost; // doubled or out of order
            }
        }
    }
    return lost + (total - expected);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    const qint64 totalFrames = qint64(minutes * 60 * Rate);
    const qint64 totalBytes = totalFrames * FrameBytes;
    if (totalFrames <= 0 || totalFrames >= (qint64(0xBFFF) << 16)) {
        std::fprintf(stderr, "bench_record: a length between 0 and about 18 hours, in minutes\n");
        return 2;
    }
    if (!std::getenv("PULSE_SERVER") && !std::getenv("SPOOLWRIGHT_TEST_PULSE")) {
        std::fprintf(stderr, "bench_record: needs the test sound server\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("feed.fifo"));
    bool loaded = false;
    const QString module
        = pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                 QStringLiteral("source_name=") + QString::fromLatin1(SourceName), QStringLiteral("file=") + fifo,
                 QStringLiteral("format=s16le"), QStringLiteral("rate=44100"), QStringLiteral("channels=2")},
                &loaded);
    if (!loaded) {
        std::fprintf(stderr, "bench_record: the sound server refused the pipe source\n");
        return 2;
    }
    const auto unload = [&] { pactl({QStringLiteral("unload-module"), module}); };

    // The input shows up in the device list once the server has announced it.
    QElapsedTimer wait;
    wait.start();
    bool seen = false;
    while (!seen && wait.elapsed() < 5000) {
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            seen = seen || d.id() == SourceName;
        if (!seen) {
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
    }

    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    {
        QAudioFormat cd;
        cd.setSampleRate(Rate);
        cd.setChannelCount(2);
        cd.setSampleFormat(QAudioFormat::Int16);
        QFile t(target);
        t.open(QIODevice::WriteOnly);
        t.write(platform::canonicalWaveHeader(cd, 0));
    }

    platform::WaveRecorder rec([] { return SourceName; });
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    if (!rec.canRecord()) {
        std::fprintf(stderr, "bench_record: the recorder cannot record from the pipe source\n");
        unload();
        return 2;
    }
    // The recorder reads first, so that nothing waits in the fifo unread.
    rec.command(MediaCommand::Record);
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "bench_record: cannot open the fifo\n");
        rec.command(MediaCommand::Close);
        unload();
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    qint64 lastProgress = 0;
    qint64 lastRecorded = -1;
    std::vector<char> chunk(64 * 1024);
    qint64 chunkStart = 0; // byte offset of chunk[0] in the pattern
    qint64 chunkEnd = 0;

    QTimer feeder;
    feeder.setInterval(2);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 recorded = rec.recordedBytes();
        if (recorded != lastRecorded) {
            lastRecorded = recorded;
            lastProgress = clock.elapsed();
        }
        while (written < totalBytes && written - recorded < Window) {
            if (written >= chunkEnd) {
                chunkStart = written;
                chunkEnd = std::min(totalBytes, chunkStart + qint64(chunk.size()));
                for (qint64 b = chunkStart; b < chunkEnd; b += FrameBytes)
                    counterFrame(quint32(b / FrameBytes), chunk.data() + (b - chunkStart));
            }
            const qint64 room = std::min(chunkEnd - written, Window - (written - recorded));
            const ssize_t n = ::write(fd, chunk.data() + (written - chunkStart), size_t(room));
            if (n <= 0)
                break; // the fifo is full for now
            written += n;
        }
        // Done when all of it is stored, or when nothing more arrives.
        if ((written >= totalBytes && recorded >= totalBytes) || clock.elapsed() - lastProgress > 10000)
            app.quit();
    });
    feeder.start();
    app.exec();
    feeder.stop();
    const double seconds = clock.elapsed() / 1000.0;

    rec.command(MediaCommand::Stop);
    rec.command(MediaCommand::Save);
    rec.command(MediaCommand::Close);
    ::close(fd);
    const double rss = peakRssMb();
    unload();

    const qint64 lost = countLostFrames(target, totalFrames);
    std::fprintf(stderr, "bench_record: %.1f minutes recorded in %.1f s (%.1f x real time)\n", minutes, seconds,
                 minutes * 60 / std::max(seconds, 0.001));
    std::printf("record_60min_peak_rss_mb: %.1f\n", rss);
    std::printf("record_60min_lost_frames: %lld\n", static_cast<long long>(lost));
    return 0;
}
