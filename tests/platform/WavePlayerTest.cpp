// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/WavePlayer.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <type_traits>

using platform::MediaCommand;
using platform::MediaDevice;
using platform::WavePlayer;

namespace {

bool haveTestServer() { return std::getenv("SPOOLWRIGHT_TEST_PULSE") != nullptr; }

// A recording of `seconds` of a quiet tone, 16-bit stereo at 44.1 kHz.
QString writeTone(const QTemporaryDir& dir, double seconds, wavfixture::Header h = {})
{
    const int frames = int(seconds * h.rate);
    QByteArray samples;
    samples.reserve(frames * h.blockAlign);
    for (int i = 0; i < frames; ++i) {
        const int v = int(3000 * std::sin(2 * M_PI * 440.0 * i / h.rate));
        for (int c = 0; c < h.channels; ++c)
            wavfixture::put16(samples, v);
    }
    const QString path = dir.filePath("tone.wav");
    wavfixture::writeFile(path, wavfixture::wav(h, samples));
    return path;
}

// Collects what the player reports, with the time each done came.
struct Recorder {
    explicit Recorder(WavePlayer& p)
    {
        clock.start();
        p.onDone = [this](int code) {
            codes.push_back(code);
            doneAtMs.push_back(clock.elapsed());
        };
        p.onStatusUpdate = [this] { ++updates; };
    }
    std::vector<int> codes;
    std::vector<qint64> doneAtMs;
    int updates = 0;
    QElapsedTimer clock;
};

class WavePlayerTest : public ::testing::Test {
protected:
    // Opens a tone of `seconds` with notification on.
    void openTone(double seconds)
    {
        player.setFileName(writeTone(dir, seconds));
        player.setNotify(true);
        player.command(MediaCommand::Open);
    }

    QTemporaryDir dir;
    WavePlayer player;
};

} // namespace

TEST_F(WavePlayerTest, OpensPlayableFilesOnlyAndIgnoresRecording)
{
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);
    // It cannot record: it is no recorder at all.
    static_assert(!std::is_base_of_v<platform::MediaRecorder, WavePlayer>);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool opens;
    };
    wavfixture::Header mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    mono8.blockAlign = 1;
    wavfixture::Header bits24;
    bits24.bits = 24;
    bits24.blockAlign = 6;
    wavfixture::Header oddAlign;
    oddAlign.blockAlign = 3;
    wavfixture::Header listFirst;
    listFirst.beforeData = QByteArray("LIST\x04\0\0\0abcd", 12);
    const QByteArray fourFrames = wavfixture::samples16({1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<Case> cases = {
        {"canonical", wavfixture::wav({}, fourFrames), true},
        {"8-bit mono", wavfixture::wav(mono8, QByteArray(10, '\x80')), true},
        {"another chunk before the data", wavfixture::wav(listFirst, fourFrames), true},
        {"24 bits", wavfixture::wav(bits24, QByteArray(12, '\0')), false},
        {"block align not the frame size", wavfixture::wav(oddAlign, fourFrames), false},
        {"not a WAV file", QByteArray("hello, this is text and not sound at all"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.wav");
        ASSERT_TRUE(wavfixture::writeFile(path, c.bytes));
        player.command(MediaCommand::Close);
        player.setFileName(path);
        player.command(MediaCommand::Open);
        EXPECT_EQ(player.mode(), c.opens ? MediaDevice::ModeStopped : MediaDevice::ModeNotOpen) << c.what;
        EXPECT_EQ(player.position(), 0) << c.what;
    }

    // A recording command changes nothing; a file that cannot be opened
    // leaves the open one open.
    player.setFileName(writeTone(dir, 1.0));
    player.command(MediaCommand::Open);
    ASSERT_EQ(player.mode(), MediaDevice::ModeStopped);
    EXPECT_EQ(player.lengthMs(), 1000);
    player.command(MediaCommand::Record);
    player.command(MediaCommand::Save);
    EXPECT_EQ(player.mode(), MediaDevice::ModeStopped);
    player.setFileName(dir.filePath("missing.wav"));
    player.command(MediaCommand::Open);
    EXPECT_EQ(player.mode(), MediaDevice::ModeStopped);
    EXPECT_EQ(player.lengthMs(), 1000);
    player.command(MediaCommand::Close);
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);
    // Playing, pausing or stopping a closed device does nothing.
    for (MediaCommand c : {MediaCommand::Play, MediaCommand::Pause, MediaCommand::Stop})
        player.command(c);
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);
}

TEST_F(WavePlayerTest, StatusUpdatesComeAtTheIntervalWhileOpen)
{
    Recorder rec(player);
    player.setUpdateInterval(50);
    QTest::qWait(200);
    EXPECT_EQ(rec.updates, 0); // nothing while closed
    player.setFileName(writeTone(dir, 1.0));
    player.command(MediaCommand::Open);
    QTest::qWait(520);
    EXPECT_GE(rec.updates, 6);
    EXPECT_LE(rec.updates, 12);
    player.command(MediaCommand::Close);
    const int atClose = rec.updates;
    QTest::qWait(200);
    EXPECT_EQ(rec.updates, atClose);
}

TEST_F(WavePlayerTest, OneSecondRangeReportsDoneOnceAboutASecondLater)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    openTone(3.0);
    Recorder rec(player);
    // The end first, as the preview gives it.
    player.setTo(2500);
    player.setFrom(1500);
    player.command(MediaCommand::Play);
    ASSERT_EQ(player.mode(), MediaDevice::ModePlaying);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.codes.empty(); }, 4000));
    EXPECT_EQ(rec.codes, std::vector<int>{1});
    EXPECT_GE(rec.doneAtMs[0], 950);
    EXPECT_LE(rec.doneAtMs[0], 1600);
    EXPECT_EQ(player.mode(), MediaDevice::ModeStopped);
    EXPECT_EQ(player.position(), 2500);
    QTest::qWait(300);
    EXPECT_EQ(rec.codes.size(), 1u);

    // Without an end the play runs to the end of the file; without a start
    // it goes on from where it is.
    player.setFrom(2600);
    player.command(MediaCommand::Play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.codes.size() == 2; }, 3000));
    EXPECT_EQ(rec.codes.back(), 1);
    EXPECT_EQ(player.position(), 3000);
    EXPECT_LE(rec.doneAtMs[1] - rec.doneAtMs[0], 1300);
}

TEST_F(WavePlayerTest, PositionMovesInRealTimeAndPauseHoldsIt)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    openTone(4.0);
    Recorder rec(player);
    player.setFrom(1000);
    player.command(MediaCommand::Play);
    QTest::qWait(600);
    const qint32 early = player.position();
    EXPECT_GE(early, 1000 + 300);
    EXPECT_LE(early, 1000 + 700);
    QTest::qWait(400);
    const qint32 later = player.position();
    EXPECT_GE(later - early, 250);
    EXPECT_LE(later - early, 550);

    player.command(MediaCommand::Pause);
    EXPECT_EQ(player.mode(), MediaDevice::ModePaused);
    QTest::qWait(100);
    const qint32 held = player.position();
    QTest::qWait(500);
    EXPECT_LE(std::abs(player.position() - held), 30);
    EXPECT_EQ(player.mode(), MediaDevice::ModePaused);

    player.command(MediaCommand::Pause); // resumes
    EXPECT_EQ(player.mode(), MediaDevice::ModePlaying);
    QTest::qWait(400);
    EXPECT_GE(player.position() - held, 200);
    EXPECT_TRUE(rec.codes.empty());
}

TEST_F(WavePlayerTest, InterruptedPlaysNeverReportSuccess)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    openTone(2.0);
    Recorder rec(player);

    // Stop: aborted, and the range's end never reports.
    player.setFrom(0);
    player.setTo(800);
    player.command(MediaCommand::Play);
    QTest::qWait(300);
    player.command(MediaCommand::Stop);
    EXPECT_EQ(player.mode(), MediaDevice::ModeStopped);
    const qint32 stoppedAt = player.position();
    EXPECT_GE(stoppedAt, 100);
    EXPECT_LE(stoppedAt, 600);
    QTest::qWait(900);
    EXPECT_EQ(rec.codes, std::vector<int>{MediaDevice::NotifyAborted});

    // A new play replaces a running one: superseded, then the new one ends.
    rec.codes.clear();
    player.setFrom(0);
    player.command(MediaCommand::Play);
    QTest::qWait(200);
    player.setFrom(1700);
    player.setTo(1900);
    player.command(MediaCommand::Play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.codes.size() == 2; }, 2000));
    EXPECT_EQ(rec.codes, (std::vector<int>{MediaDevice::NotifySuperseded, MediaDevice::NotifySuccessful}));

    // Close while paused: aborted, and the device is closed.
    rec.codes.clear();
    player.setFrom(0);
    player.command(MediaCommand::Play);
    QTest::qWait(100);
    player.command(MediaCommand::Pause);
    player.command(MediaCommand::Close);
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);
    QTest::qWait(2200);
    EXPECT_EQ(rec.codes, std::vector<int>{MediaDevice::NotifyAborted});

    // Without notification nothing is reported at all.
    rec.codes.clear();
    player.setNotify(false);
    player.command(MediaCommand::Open);
    player.setFrom(1800);
    player.command(MediaCommand::Play);
    QTest::qWait(600);
    EXPECT_EQ(player.mode(), MediaDevice::ModeStopped);
    EXPECT_TRUE(rec.codes.empty());
}

TEST_F(WavePlayerTest, ShortPlaysHeardToTheirEndOneAfterAnother)
{
    if (!haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    // Each play ends as the server runs dry, and its output is let go while
    // the server may still be answering it: the moment a crash once hid in.
    openTone(3.0);
    Recorder rec(player);
    constexpr int Plays = 12;
    for (int i = 0; i < Plays; ++i) {
        const qint32 from = 200 * i;
        player.setFrom(from);
        player.setTo(from + 120);
        player.command(MediaCommand::Play);
        ASSERT_EQ(player.mode(), MediaDevice::ModePlaying) << "play " << i;
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.codes.size() == size_t(i + 1); }, 3000)) << "play " << i;
        EXPECT_EQ(player.position(), from + 120) << "play " << i;
    }
    QTest::qWait(300);
    EXPECT_EQ(rec.codes, std::vector<int>(Plays, MediaDevice::NotifySuccessful));
}
