// SPDX-License-Identifier: GPL-3.0-or-later
// What the program costs the machine while it records.
//
// The whole wizard on its real services is taken through its pages to a
// recording of the sound server's line input, which is fed a tape-like
// signal in real time. While the run goes on the Recording page draws the
// live input on its scope and the recorder writes it to disk. The process's
// CPU time (every thread: the window, the audio input's, the sound server
// library's) over a stretch of wall time is its share of one core. The level
// meter of the Volume Setup page is measured the same way while it shows
// the input, and reported to stderr.
//
// Prints: idle_cpu_percent_recording: <percent of one core>
// Needs the test sound server (PULSE_SERVER, SPOOLWRIGHT_FEED_LINE).

#include "BenchCommon.h"
#include "BenchWizard.h"

#include "platform/devices/QtWaveInput.h"
#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>

#include <cmath>
#include <cstdio>

namespace {

// Lets the program run by itself for `ms`, as it does while the user waits.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Percent of one core used over `seconds` of running by itself.
double cpuPercentOver(double seconds)
{
    QElapsedTimer wall;
    const double cpu0 = bench::selfCpuSeconds();
    wall.start();
    idle(int(seconds * 1000));
    return (bench::selfCpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
}

// A minute of music-like sound: a tone whose loudness swings, over noise.
QByteArray tapeSignal(int seconds)
{
    QByteArray pcm(seconds * 44100 * 4, '\0');
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    std::uint32_t x = 2463534242u;
    for (int f = 0; f < seconds * 44100; ++f) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const double t = f / 44100.0;
        const double loud = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t);
        const double v = loud * (12000 * std::sin(2 * M_PI * 330 * t) + 3000 * (double(x) / 2147483648.0 - 1));
        s[2 * f] = qint16(v);
        s[2 * f + 1] = qint16(-v);
    }
    return pcm;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessSet();
    if (!std::getenv("SPOOLWRIGHT_TEST_PULSE")) {
        std::fprintf(stderr, "bench_recording_cpu: needs the test sound server (see scripts/pulse-env.sh)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));

    QTemporaryDir programDir;
    QTemporaryDir tempDir;
    if (!bench::fillProgramFolder(programDir.path(), "\"Bench run (one minute)\",1,0\r\n", tempDir.path())) {
        std::fprintf(stderr, "bench_recording_cpu: cannot set up a program folder\n");
        return 1;
    }

    // The tape deck.
    QFile tape(QDir(tempDir.path()).filePath(QStringLiteral("tape.raw")));
    if (!tape.open(QIODevice::WriteOnly) || tape.write(tapeSignal(60)) <= 0)
        return 1;
    tape.close();
    QProcess deck;
    deck.start(QStringLiteral("pacat"),
               {QStringLiteral("-p"), QStringLiteral("-d"), qEnvironmentVariable("SPOOLWRIGHT_FEED_LINE", "feed_line"),
                QStringLiteral("--latency-msec=100"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"), tape.fileName()});
    if (!deck.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_recording_cpu: pacat did not start\n");
        return 1;
    }

    int status = 0;
    {
        bench::RealWizard wizard(programDir.path());
        auto& real = wizard.real;
        auto& window = wizard.window;
        auto& w = wizard.w;
        window.Form_Load();

        // Welcome, Cable Hookup, then the meter on Volume Setup.
        window.cmdNext()->click();
        window.cmdNext()->click();
        auto& volume = *window.wizard().parts.sourceLevel;
        const int lineIn = volume.cboRec->findText(QStringLiteral("Line-In"));
        if (lineIn < 0 || w.CurrentScreen != 10 || !real.meterIn.isActive()) {
            std::fprintf(stderr, "bench_recording_cpu: the line input or its meter is not there\n");
            status = 1;
        } else {
            volume.cboRec->setCurrentIndex(lineIn);
            emit volume.cboRec->activated(lineIn);
            idle(1000);
            const double meter = cpuPercentOver(5.0);

            // Record Options, the bench's row, and the run.
            window.cmdNext()->click();
            auto& options = *window.wizard().parts.recordOptions;
            options.cboRecordFrom->setCurrentIndex(options.cboRecordFrom->findText("Bench run (one minute)"));
            emit options.cboRecordFrom->activated(options.cboRecordFrom->currentIndex());
            window.cmdNext()->click();
            if (w.CurrentScreen != 2 || !window.wizard().parts.recording->timRecord->isActive()) {
                std::fprintf(stderr, "bench_recording_cpu: the run did not start (%d boxes shown)\n",
                             wizard.boxes.shown);
                status = 1;
            } else {
                idle(2000);
                const qint64 bytes0 = real.recorder.recordedBytes();
                const double recording = cpuPercentOver(10.0);
                const qint64 bytes = real.recorder.recordedBytes() - bytes0;
                if (bytes < 9 * 44100 * 4) {
                    std::fprintf(stderr, "bench_recording_cpu: only %lld bytes were recorded in 10 s\n",
                                 static_cast<long long>(bytes));
                    status = 1;
                } else {
                    std::fprintf(stderr, "bench_recording_cpu: level meter showing the input: %.2f %% of a core\n",
                                 meter);
                    std::printf("idle_cpu_percent_recording: %.2f\n", recording);
                }
            }
            // The run is stopped and abandoned, as Stop would.
            window.wizard().parts.recording->CloseRecording();
        }
    }
    deck.kill();
    deck.waitForFinished(5000);
    return status;
}
