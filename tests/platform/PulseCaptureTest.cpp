// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pulse/PulseCapture.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using platform::PulseCapture;

namespace {

bool haveServer() { return qEnvironmentVariable("SPOOLWRIGHT_TEST_PULSE") == QLatin1String("1"); }

// Reads what the capture holds until `ms` have passed, the way the recorder
// does: on its own thread, while libpulse's thread keeps adding to it.
QByteArray readFor(PulseCapture& capture, int ms)
{
    QByteArray got;
    char buffer[4096];
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QTest::qWait(5);
        for (qint64 n; (n = capture.read(buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
    }
    return got;
}

} // namespace

// No player is started here: the test input's monitor gives silence, and
// the test starts no other process, so that the thread-checked build sees
// the capture's two threads alone.
TEST(PulseCapture, EverythingTheServerHandsOverIsReadOnceInWholeFramesThroughPausesAndARestart)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    const int frameBytes = 4;

    PulseCapture capture;
    int readyCalls = 0;
    capture.onReadyRead = [&] { ++readyCalls; };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(capture.start("linein", format));
        EXPECT_TRUE(capture.running());
        QByteArray got = readFor(capture, 400);
        ASSERT_TRUE(capture.setPaused(true));
        got += readFor(capture, 200);
        ASSERT_TRUE(capture.setPaused(false));
        got += readFor(capture, 400);
        capture.stop();
        EXPECT_FALSE(capture.running());
        // What was queued before the stop is still read, and nothing after.
        char rest[65536];
        for (qint64 n; (n = capture.read(rest, sizeof rest)) > 0;)
            got.append(rest, n);
        EXPECT_EQ(capture.bytesAvailable(), 0);

        // Half a second of running at the least (the fragments are 50 ms).
        EXPECT_GE(got.size(), 44100 * frameBytes / 2);
        EXPECT_EQ(got.size() % frameBytes, 0);
        // The monitor of an idle input is silent, but on PipeWire it can
        // still hand over, first, the last period (2048 frames) of what a
        // test before this one played into the input.
        const qsizetype stale = round == 0 ? std::min<qsizetype>(got.size(), 2048 * frameBytes) : 0;
        EXPECT_EQ(got.mid(stale).count('\0'), got.size() - stale) << "the monitor of an idle input is silent";
    }
    EXPECT_GT(readyCalls, 0);
}
