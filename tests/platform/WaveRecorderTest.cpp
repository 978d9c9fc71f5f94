// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/WaveRecorder.h"
#include "platform/devices/TakeFile.h"
#include "platform/pulse/PulseCapture.h"
#include "support/Assets.h"
#include "support/CounterFeed.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <thread>

using platform::MediaCommand;
using platform::MediaDevice;
using platform::MediaRecorder;
using platform::WaveRecorder;

namespace {

struct Header {
    QByteArray riff, wave, fmt, data;
    quint32 riffSize, fmtSize, rate, byteRate, dataSize;
    quint16 tag, channels, align, bits;
};

Header readHeader(const QByteArray& b)
{
    Header h{};
    if (b.size() < 44)
        return h;
    const char* p = b.constData();
    h.riff = b.mid(0, 4);
    h.riffSize = qFromLittleEndian<quint32>(p + 4);
    h.wave = b.mid(8, 4);
    h.fmt = b.mid(12, 4);
    h.fmtSize = qFromLittleEndian<quint32>(p + 16);
    h.tag = qFromLittleEndian<quint16>(p + 20);
    h.channels = qFromLittleEndian<quint16>(p + 22);
    h.rate = qFromLittleEndian<quint32>(p + 24);
    h.byteRate = qFromLittleEndian<quint32>(p + 28);
    h.align = qFromLittleEndian<quint16>(p + 32);
    h.bits = qFromLittleEndian<quint16>(p + 34);
    h.data = b.mid(36, 4);
    h.dataSize = qFromLittleEndian<quint32>(p + 40);
    return h;
}

void expectCanonical(const QByteArray& file, int channels, int rate, int bits)
{
    const Header h = readHeader(file);
    EXPECT_EQ(h.riff, "RIFF");
    EXPECT_EQ(h.riffSize, quint32(file.size() - 8));
    EXPECT_EQ(h.wave, "WAVE");
    EXPECT_EQ(h.fmt, "fmt ");
    EXPECT_EQ(h.fmtSize, 16u);
    EXPECT_EQ(h.tag, 1);
    EXPECT_EQ(h.channels, channels);
    EXPECT_EQ(h.rate, quint32(rate));
    EXPECT_EQ(h.bits, bits);
    EXPECT_EQ(h.align, channels * bits / 8);
    EXPECT_EQ(h.byteRate, h.rate * h.align);
    EXPECT_EQ(h.data, "data");
    EXPECT_EQ(h.dataSize, quint32(file.size() - 44));
    EXPECT_EQ(h.dataSize % h.align, 0u);
}

// While it lives, no file of this process can grow beyond `bytes`: a write
// past it fails as on a full disk (the signal that would end the process is
// ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = nullptr;
};

QSet<QString> folderEntries(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

// The unbroken runs of the counter pattern in a 16-bit stereo WAV: where
// each begins in the file (frame of the data), the counter value it begins
// with, and how many frames of the pattern it holds; and how many frames of
// silence there were (the input before the feed reached it). A frame that is
// not of the pattern, comes twice or out of order fails the test.
// On PipeWire the feed itself is sometimes late under load: the server then
// plays silence in its place and skips some of what the feed plays next.
// That is the feed's doing, not the recorder's, so there a break that comes
// right after silence does not end a run; a break in the middle of sound
// does, on both servers.
struct CounterRun {
    qint64 takeFrame = 0;
    qint64 value = 0;
    qint64 frames = 0;
    qint64 last = 0; // the counter value it ends with
};

struct CounterRuns {
    std::vector<CounterRun> runs;
    qint64 silent = 0;
};

CounterRuns counterRuns(const QByteArray& file)
{
    const bool feedMayLag = qEnvironmentVariable("SPOOLWRIGHT_SOUND_SERVER") == "pipewire";
    CounterRuns found;
    std::vector<CounterRun>& runs = found.runs;
    qint64 previous = -1;
    bool afterSilence = false;
    for (qsizetype at = 44; at + 4 <= file.size(); at += 4) {
        const quint16 low = qFromLittleEndian<quint16>(file.constData() + at);
        const quint16 high = qFromLittleEndian<quint16>(file.constData() + at + 2);
        if (low == 0 && high == 0) {
            ++found.silent;
            afterSilence = true;
            continue;
        }
        EXPECT_GE(high, 0x4000) << "a frame that is not of the pattern at byte " << at << " of " << file.size() << ": "
                                << file.mid(at - 16, 36).toHex(' ').toStdString();
        if (high < 0x4000)
            return {};
        const qint64 n = (qint64(high - 0x4000) << 16) | low;
        EXPECT_TRUE(previous < 0 || n > previous) << "a frame came twice or out of order at byte " << at;
        if (previous >= 0 && (n == previous + 1 || (feedMayLag && afterSilence && n > previous)))
            ++runs.back().frames;
        else
            runs.push_back(CounterRun{(at - 44) / 4, n, 1, n});
        runs.back().last = n;
        previous = n;
        afterSilence = false;
    }
    return found;
}

std::string describe(const std::vector<CounterRun>& runs)
{
    std::string text = "counter runs:";
    for (const CounterRun& r : runs)
        text += " [at " + std::to_string(r.takeFrame) + ": " + std::to_string(r.value) + ".." + std::to_string(r.last)
                + ", " + std::to_string(r.frames) + " frames]";
    return text;
}

} // namespace

TEST(WaveRecorder, RecordsExactlyWhatCameInWithAPauseBetweenTwoStretches)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    ASSERT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));
    CounterFeed feed(dir.path(), 20);

    WaveRecorder rec([] { return QByteArray("linein"); });
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    ASSERT_TRUE(rec.canRecord());
    EXPECT_EQ(rec.mode(), MediaDevice::ModeStopped);

    rec.command(MediaCommand::Record);
    EXPECT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(1200);
    rec.command(MediaCommand::Pause);
    EXPECT_EQ(rec.mode(), MediaDevice::ModePaused);
    const qint64 atPause = rec.recordedBytes();
    QTest::qWait(700);
    EXPECT_EQ(rec.recordedBytes(), atPause); // nothing comes in while paused
    rec.command(MediaCommand::Pause);
    EXPECT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(1200);
    rec.command(MediaCommand::Stop);
    EXPECT_EQ(rec.mode(), MediaDevice::ModeStopped);
    EXPECT_GT(rec.position(), 2000);
    // Until "Save" the file is still the template.
    EXPECT_EQ(fileBytes(target), fileBytes(assetPath(QStringLiteral("high.wav"))));
    rec.command(MediaCommand::Save);
    rec.command(MediaCommand::Close);
    EXPECT_EQ(rec.mode(), MediaDevice::ModeNotOpen);
    EXPECT_EQ(folderEntries(dir.path()), (QSet<QString>{"RawRecording.wav", "counter.raw"}));

    const QByteArray file = fileBytes(target);
    expectCanonical(file, 2, 44100, 16);

    // Two unbroken stretches of the counter: every frame one more than the
    // one before, except once, where the pause skipped what played meanwhile.
    const CounterRuns found = counterRuns(file);
    const std::vector<CounterRun>& stretches = found.runs;
    SCOPED_TRACE(describe(stretches) + ", silence " + std::to_string(found.silent));
    ASSERT_EQ(stretches.size(), 2u) << "frames were lost or doubled within a stretch";
    EXPECT_GT(stretches[0].frames, 44100 * 9 / 10);
    EXPECT_GT(stretches[1].frames, 44100 * 9 / 10);
    const qint64 gap = stretches[1].value - stretches[0].last - 1;
    EXPECT_GT(gap, 44100 * 4 / 10); // about the 0.7 s of the pause
    EXPECT_LT(gap, 44100 * 3);
    EXPECT_LT(found.silent, 44100 / 2);
    // A pause is no loss of sound.
    EXPECT_TRUE(rec.lostSound().empty());
}

TEST(WaveRecorder, SoundTheServerDroppedIsReportedWhereItIsMissingAndAllItDeliveredIsKept)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    ASSERT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));
    CounterFeed feed(dir.path(), 20);

    WaveRecorder rec([] { return QByteArray("linein"); });
    // A server that holds a quarter of a second for the recording, which is
    // then not read for a second and a half, as on a machine too busy to
    // get to it: about 1.25 s cannot be kept.
    platform::PulseCapture::Buffering small;
    small.maxLengthMs = 250;
    rec.setBuffering(small);
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    ASSERT_TRUE(rec.canRecord());
    rec.command(MediaCommand::Record);
    ASSERT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(2000);
    EXPECT_TRUE(rec.lostSound().empty());
    rec.holdReadingFor(1500);
    // Told while the recording goes on, and the recording does go on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rec.lostSound().empty(); }, 5000));
    EXPECT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(1000);
    rec.command(MediaCommand::Stop);
    rec.command(MediaCommand::Save);
    ASSERT_EQ(rec.lostSound().size(), 1u);
    const MediaRecorder::LostSound lost = rec.lostSound().front();
    rec.command(MediaCommand::Close);

    // The counter runs unbroken up to the place reported and on from it:
    // every frame delivered is in the file, in order (counterRuns checks
    // that), and what is missing is missing there. The server may keep a
    // last few milliseconds within the stretch it dropped, so the break can
    // come in more than one piece, all at that place.
    const QByteArray file = fileBytes(target);
    expectCanonical(file, 2, 44100, 16);
    const std::vector<CounterRun> runs = counterRuns(file).runs;
    SCOPED_TRACE(describe(runs) + "; reported at " + std::to_string(lost.frame) + " for "
                 + std::to_string(lost.lengthMs) + " ms");
    ASSERT_GE(runs.size(), 2u);
    qint64 missing = 0;
    for (size_t k = 1; k < runs.size(); ++k) {
        EXPECT_NEAR(double(runs[k].takeFrame), double(lost.frame), 44100 * 0.15)
            << "a break far from the place reported";
        missing += runs[k].value - runs[k - 1].last - 1;
    }
    EXPECT_GT(missing, 44100 * 8 / 10);
    EXPECT_LT(missing, 44100 * 16 / 10);
    EXPECT_EQ(lost.ms, qint32(lost.frame * 1000 / 44100));
    // As long as what is missing, never shorter (to within the rounding to
    // whole ms); measured 0 to 1 ms longer on both servers.
    EXPECT_GE(lost.lengthMs, missing * 1000 / 44100);
    EXPECT_LE(lost.lengthMs, missing * 1000 / 44100 + 10);
    EXPECT_GT(runs.front().frames, 44100 * 2); // all from the start to the stall
    EXPECT_GT(runs.back().frames, 44100 * 1);
}

TEST(WaveRecorder, CloseWithoutSaveLeavesTheFileAsItWas)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    ASSERT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));
    const QByteArray before = fileBytes(target);
    CounterFeed feed(dir.path(), 5);

    WaveRecorder rec([] { return QByteArray("linein"); });
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    rec.command(MediaCommand::Record);
    QTest::qWait(500);
    rec.command(MediaCommand::Stop);
    EXPECT_GT(rec.recordedBytes(), 0);
    rec.command(MediaCommand::Close);

    EXPECT_EQ(fileBytes(target), before);
    EXPECT_EQ(folderEntries(dir.path()), (QSet<QString>{"RawRecording.wav", "counter.raw"}));
    EXPECT_EQ(rec.recordedBytes(), 0);
}

TEST(WaveRecorder, TheFileGivesTheFormatAndOnlyAReadableFileAndAKnownInputCanRecord)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    QAudioFormat mono8;
    mono8.setSampleRate(22050);
    mono8.setChannelCount(1);
    mono8.setSampleFormat(QAudioFormat::UInt8);
    const struct {
        const char* name;
        QByteArray file;
        QByteArray source;
        bool canRecord;
    } cases[] = {
        {"8-bit mono template", platform::canonicalWaveHeader(mono8, 0), "linein", true},
        {"not a wave file", "RIFF....WAVEjunk", "linein", false},
        {"24-bit wave file", fileBytes(assetPath(QStringLiteral("high.wav"))).replace(34, 2, "\x18\x00", 2), "linein",
         false},
        {"an input the server does not have", fileBytes(assetPath(QStringLiteral("high.wav"))), "no_such_input", false},
    };
    CounterFeed feed(dir.path(), 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
        writeFile(target, c.file);
        WaveRecorder rec([source = c.source] { return source; });
        rec.setFileName(target);
        rec.command(MediaCommand::Open);
        EXPECT_EQ(rec.canRecord(), c.canRecord);
        rec.command(MediaCommand::Record);
        EXPECT_EQ(rec.mode() == MediaDevice::ModeRecording, c.canRecord);
        if (!c.canRecord) {
            rec.command(MediaCommand::Close);
            EXPECT_EQ(fileBytes(target), c.file);
            continue;
        }
        QTest::qWait(600);
        rec.command(MediaCommand::Stop);
        rec.command(MediaCommand::Save);
        rec.command(MediaCommand::Close);
        const QByteArray saved = fileBytes(target);
        expectCanonical(saved, 1, 22050, 8);
        // About half a second of one-byte frames.
        EXPECT_GT(saved.size() - 44, 22050 / 4);
        EXPECT_LT(saved.size() - 44, 22050 * 2);
    }
}

TEST(WaveRecorder, WhileRecordingTheFileOnDiskIsAPlayableWaveOfTheSamplesUpToItsLastHeaderUpdate)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    ASSERT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));
    CounterFeed feed(dir.path(), 10);

    WaveRecorder rec([] { return QByteArray("linein"); }, 250);
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    rec.command(MediaCommand::Record);
    const QString take = rec.takePath();
    ASSERT_FALSE(take.isEmpty());
    EXPECT_TRUE(QFileInfo(take).fileName().startsWith(QStringLiteral(".RawRecording.wav.")));

    // Looked at as a player would, twice while the recording goes on.
    quint32 previous = 0;
    for (int look = 0; look < 2; ++look) {
        QTest::qWait(1300);
        const QByteArray file = fileBytes(take);
        const Header h = readHeader(file);
        ASSERT_EQ(h.riff, "RIFF");
        EXPECT_EQ(h.riffSize, h.dataSize + 36);
        EXPECT_EQ(h.data, "data");
        EXPECT_EQ(h.dataSize % 4, 0u);
        EXPECT_LE(qint64(h.dataSize), file.size() - 44);
        // At most an update interval and a little behind what came in.
        EXPECT_GT(h.dataSize, previous);
        EXPECT_GT(qint64(h.dataSize), rec.recordedBytes() - 44100 * 4 * 6 / 10);
        previous = h.dataSize;
        // What the header describes is the signal: silence until the feed
        // reached the input, then the counter without a gap.
        qint64 last = -1;
        for (qsizetype at = 44; at < 44 + qsizetype(h.dataSize); at += 4) {
            const quint16 low = qFromLittleEndian<quint16>(file.constData() + at);
            const quint16 high = qFromLittleEndian<quint16>(file.constData() + at + 2);
            if (last < 0 && low == 0 && high == 0)
                continue;
            ASSERT_GE(high, 0x4000) << "at byte " << at;
            const qint64 n = (qint64(high - 0x4000) << 16) | low;
            ASSERT_TRUE(last < 0 || n == last + 1) << "a gap at byte " << at;
            last = n;
        }
        EXPECT_GE(last, 0);
    }
    EXPECT_EQ(fileBytes(target), fileBytes(assetPath(QStringLiteral("high.wav"))));
    rec.command(MediaCommand::Stop);
    rec.command(MediaCommand::Close);
    EXPECT_FALSE(QFile::exists(take));
}

namespace {

// A recorder that records "Line-In" into a copy of the template at `target`.
std::unique_ptr<WaveRecorder> recordingInto(const QString& target)
{
    EXPECT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));
    auto rec = std::make_unique<WaveRecorder>([] { return QByteArray("linein"); });
    rec->setFileName(target);
    rec->command(MediaCommand::Open);
    rec->command(MediaCommand::Record);
    EXPECT_EQ(rec->mode(), MediaDevice::ModeRecording);
    return rec;
}

// Waits until the recorder's mode is `mode`, for at most `ms`.
bool waitForMode(const WaveRecorder& rec, int mode, int ms)
{
    return QTest::qWaitFor([&] { return rec.mode() == mode; }, ms);
}

} // namespace

TEST(WaveRecorder, ASaveThatFailsLeavesTheWholeRecordingWhereTheNextStartFindsIt)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    CounterFeed feed(dir.path(), 5);
    const auto recorder = recordingInto(target);
    WaveRecorder& rec = *recorder;
    QTest::qWait(600);
    rec.command(MediaCommand::Stop);
    const qint64 recorded = rec.recordedBytes();
    ASSERT_GT(recorded, 0);

    // Something in the way of the saved file that no rename or copy replaces
    // (even for root): a folder with a file in it.
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("RawRecording.wav/in the way")));
    rec.command(MediaCommand::Save);
    EXPECT_EQ(rec.fault(), MediaRecorder::Fault::SaveFailed);
    EXPECT_FALSE(rec.faultText().isEmpty());
    rec.command(MediaCommand::Close);

    const QString kept = rec.keptRecording();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), dir.path());
    const QByteArray file = fileBytes(kept);
    expectCanonical(file, 2, 44100, 16);
    EXPECT_EQ(file.size() - 44, recorded);

    // It is an interrupted recording now: the next start finds it whole and
    // can put it in place once the way is clear.
    platform::OrphanedTakes orphans;
    ASSERT_TRUE(orphans.find(target, true));
    EXPECT_EQ(orphans.heldPath(), kept);
    EXPECT_EQ(orphans.heldDataBytes(), recorded);
    ASSERT_TRUE(QDir(target).removeRecursively());
    ASSERT_TRUE(orphans.keep(target));
    EXPECT_EQ(fileBytes(target), file);
}

TEST(WaveRecorder, AFolderDeletedUnderTheRecordingIsMadeAgainForTheSave)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir feedDir;
    CounterFeed feed(feedDir.path(), 5);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("RawRecording.wav"));
    const auto recorder = recordingInto(target);
    WaveRecorder& rec = *recorder;
    QTest::qWait(600);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QTest::qWait(300);
    rec.command(MediaCommand::Stop);
    const qint64 recorded = rec.recordedBytes();
    rec.command(MediaCommand::Save);
    EXPECT_EQ(rec.fault(), MediaRecorder::Fault::None);
    rec.command(MediaCommand::Close);

    const QByteArray file = fileBytes(target);
    expectCanonical(file, 2, 44100, 16);
    EXPECT_EQ(file.size() - 44, recorded);
    EXPECT_GT(recorded, 44100 * 4 / 2);
}

TEST(WaveRecorder, ADiskThatTakesNoMoreEndsTheRecordingWithWhatItTook)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    CounterFeed feed(dir.path(), 10);
    const auto recorder = recordingInto(target);
    WaveRecorder& rec = *recorder;
    {
        // The disk fills up: no file of this process grows beyond 200,000
        // bytes, as a file system with that much room would refuse it.
        FileSizeLimit limit(200000);
        EXPECT_TRUE(waitForMode(rec, MediaDevice::ModeStopped, 5000));
    }
    EXPECT_EQ(rec.fault(), MediaRecorder::Fault::DiskFull);
    const qint64 recorded = rec.recordedBytes();
    EXPECT_GT(recorded, 100000);
    EXPECT_LE(recorded, 200000 - 44);
    QTest::qWait(300);
    EXPECT_EQ(rec.recordedBytes(), recorded); // nothing more is taken in

    rec.command(MediaCommand::Save);
    rec.command(MediaCommand::Close);
    const QByteArray file = fileBytes(target);
    expectCanonical(file, 2, 44100, 16);
    EXPECT_EQ(file.size() - 44, recorded - recorded % 4);
}

// The recorder's three threads together (libpulse's, the take file's
// checkpoints, and the one that drains the capture into the take) through a
// pause and a save, on the idle test input: no player and no pactl, as the
// thread-checked build must run it without starting a process.
TEST(WaveRecorderThreads, AnIdleInputRecordedThroughAPauseIsSavedAsWholeFramesOfSilence)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    ASSERT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));

    WaveRecorder rec([] { return QByteArray("linein"); }, 100);
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    ASSERT_TRUE(rec.canRecord());
    rec.command(MediaCommand::Record);
    ASSERT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(800);
    rec.command(MediaCommand::Pause);
    QTest::qWait(300);
    rec.command(MediaCommand::Pause);
    QTest::qWait(800);
    rec.command(MediaCommand::Stop);
    EXPECT_GT(rec.position(), 1200);
    rec.command(MediaCommand::Save);
    rec.command(MediaCommand::Close);

    const QByteArray file = fileBytes(target);
    expectCanonical(file, 2, 44100, 16);
    const QByteArray data = file.mid(44);
    EXPECT_GT(data.size(), 44100 * 4 * 12 / 10);
    EXPECT_EQ(data.size() % 4, 0);
    EXPECT_EQ(data.count('\0'), data.size()) << "the monitor of an idle input is silent";
    EXPECT_TRUE(rec.lostSound().empty());
}

namespace {

// The frames of raw 16-bit stereo that hold the counter pattern, in the
// order they came: each one's counter value and its place among all the
// frames; silence is left out.
struct Counted {
    std::vector<quint32> values, frames; // 32 bits: a 30-minute check holds two of them
};

Counted counterValues(const char* data, qint64 bytes)
{
    Counted c;
    c.values.reserve(size_t(bytes / 4));
    c.frames.reserve(size_t(bytes / 4));
    for (qint64 at = 0; at + 4 <= bytes; at += 4) {
        const quint16 low = qFromLittleEndian<quint16>(data + at);
        const quint16 high = qFromLittleEndian<quint16>(data + at + 2);
        if (high >= 0x4000) {
            c.values.push_back((quint32(high - 0x4000) << 16) | low);
            c.frames.push_back(quint32(at / 4));
        }
    }
    return c;
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

qint64 serverPid()
{
    QFile f(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// The recorder's side of the stall test, in a process of its own: records
// Line-In into `target` and tells on its standard output how it goes, until
// it is killed.
//   alive <ms since Record> <frames in the take> <frames reported lost>
//   lost <frame> <frames>
void recordUntilKilled(const QString& target)
{
    WaveRecorder rec([] { return QByteArray("linein"); });
    rec.setFileName(target);
    rec.command(MediaCommand::Open);
    if (!rec.canRecord())
        return;
    QElapsedTimer since;
    since.start();
    rec.command(MediaCommand::Record);
    if (rec.mode() != MediaDevice::ModeRecording)
        return;
    std::printf("recording\n");
    std::fflush(stdout);
    size_t told = 0;
    qint64 lostFrames = 0;
    for (;;) {
        QTest::qWait(100);
        const auto lost = rec.lostSound();
        for (; told < lost.size(); ++told) {
            // LostSound keeps the length in ms; the frames come from it.
            const qint64 frames = qint64(lost[told].lengthMs) * 44100 / 1000;
            lostFrames += frames;
            std::printf("lost %lld %lld\n", (long long)lost[told].frame, (long long)frames);
        }
        std::printf("alive %lld %lld %lld %d\n", (long long)since.elapsed(), (long long)(rec.recordedBytes() / 4),
                    (long long)lostFrames, int(rec.mode()));
        std::fflush(stdout);
    }
}

} // namespace

// The recorder under a server that stalls: the server's process is stopped
// (SIGSTOP) for random moments while a recording runs, then the recorder's
// process is killed. The take it leaves is offered; it holds every frame the
// server delivered, in order (a second reader of the same input, parec,
// shows what was delivered); nothing is missing but what was reported, at
// its place; and the recorder went on recording throughout.
// SPOOLWRIGHT_STALL_SECONDS and SPOOLWRIGHT_STALL_STOPS make it longer
// (scripts/stall-check.sh); SPOOLWRIGHT_STALL_SEED replays a run.
TEST(WaveRecorder, UnderAStallingServerKeepsAllItDeliveredAndReportsWhatItLost)
{
    if (!haveServer())
        GTEST_SKIP() << "needs the test sound server";
    if (qEnvironmentVariableIsSet("SPOOLWRIGHT_STALL_TARGET")) {
        recordUntilKilled(qEnvironmentVariable("SPOOLWRIGHT_STALL_TARGET"));
        return;
    }
    const int seconds = envInt("SPOOLWRIGHT_STALL_SECONDS", 40);
    const int stops = envInt("SPOOLWRIGHT_STALL_STOPS", 8);
    const quint32 seed
        = quint32(envInt("SPOOLWRIGHT_STALL_SEED", int(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff)));
    SCOPED_TRACE("SPOOLWRIGHT_STALL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const qint64 server = serverPid();
    ASSERT_GT(server, 0) << "no PID file of the sound server";

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
    ASSERT_TRUE(QFile::copy(assetPath(QStringLiteral("high.wav")), target));
    CounterFeed feed(dir.path(), seconds + 30);
    // What the server delivers from the input, to a reader of its own.
    QProcess reference;
    reference.setStandardOutputFile(dir.filePath(QStringLiteral("reference.raw")));
    reference.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("linein"), QStringLiteral("--raw"),
                                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                              QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=100")});
    ASSERT_TRUE(reference.waitForStarted());

    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SPOOLWRIGHT_STALL_TARGET"), target);
    recorder.setProcessEnvironment(env);
    recorder.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=WaveRecorder.UnderAStallingServerKeepsAllItDeliveredAndReportsWhatItLost")});
    ASSERT_TRUE(recorder.waitForStarted());
    QByteArray told;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            told += recorder.readAllStandardOutput();
            return told.contains("recording\n");
        },
        10000))
        << told.toStdString();
    QElapsedTimer since;
    since.start();

    // The stops, spread over the recording: when each began (ms since the
    // recording started) and how long it was.
    struct Stop {
        qint64 at, ms;
    };
    std::vector<Stop> done;
    const qint64 slot = qint64(seconds) * 1000 / (stops + 1);
    for (int i = 1; i <= stops; ++i) {
        const qint64 length = std::uniform_int_distribution<qint64>(20, 2000)(random);
        const qint64 at = i * slot + std::uniform_int_distribution<qint64>(-slot / 3, slot / 3)(random);
        while (since.elapsed() < at) {
            QTest::qWait(10);
            told += recorder.readAllStandardOutput();
        }
        const qint64 began = since.elapsed();
        ::kill(pid_t(server), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(length));
        ::kill(pid_t(server), SIGCONT);
        done.push_back({began, since.elapsed() - began});
    }
    while (since.elapsed() < qint64(seconds) * 1000) {
        QTest::qWait(50);
        told += recorder.readAllStandardOutput();
    }
    // Still recording, and not hung: what it tells comes up to now.
    QTest::qWait(1000);
    told += recorder.readAllStandardOutput();
    ASSERT_EQ(recorder.state(), QProcess::Running) << "the recorder ended: " << told.toStdString();
    ::kill(pid_t(recorder.processId()), SIGKILL);
    recorder.waitForFinished();
    told += recorder.readAllStandardOutput();
    QTest::qWait(500);
    reference.terminate();
    reference.waitForFinished();

    // What it told, last first.
    std::vector<MediaRecorder::LostSound> lost;
    qint64 aliveMs = 0, aliveFrames = 0, aliveLost = 0;
    int aliveMode = -1;
    // Each report's frames in the take and reported lost, less the time it
    // stands for: (ms, frames).
    std::vector<std::pair<qint64, double>> balances;
    for (const QByteArray& line : told.split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() == 3 && w[0] == "lost")
            lost.push_back({w[1].toLongLong(), qint32(w[1].toLongLong() * 1000 / 44100),
                            qint32(w[2].toLongLong() * 1000 / 44100)});
        if (w.size() == 5 && w[0] == "alive") {
            aliveMs = w[1].toLongLong();
            aliveFrames = w[2].toLongLong();
            aliveLost = w[3].toLongLong();
            aliveMode = w[4].toInt();
            balances.emplace_back(aliveMs, double(aliveFrames + aliveLost) - double(aliveMs) * 44.1);
        }
    }
    std::string stopsText = "stops (ms since start, length):";
    for (const Stop& s : done)
        stopsText += " " + std::to_string(s.at) + "+" + std::to_string(s.ms);
    std::string lostText = "; reported lost (take ms, length ms):";
    for (const auto& l : lost)
        lostText += " " + std::to_string(l.ms) + "+" + std::to_string(l.lengthMs);
    SCOPED_TRACE(stopsText + lostText);
    std::printf("seed %u; %s%s; %lld ms recorded: %lld frames in the take, %lld reported lost\n", seed,
                stopsText.c_str(), lostText.c_str(), (long long)aliveMs, (long long)aliveFrames, (long long)aliveLost);
    EXPECT_EQ(aliveMode, int(MediaDevice::ModeRecording)) << "the recording did not go on to the end";
    EXPECT_GT(aliveMs, qint64(seconds) * 1000);
    // Nothing missing without a word: what is in the take and what was
    // reported lost make up the time recorded. Give or take what was on its
    // way: a report comes between two fragments, and on PipeWire the server
    // holds up to two of them (the fragment it is filling and the rest of a
    // period), so the best of the last second's reports is taken. Without a
    // stop that came out 18 to 39 ms short on PulseAudio and from 51 ms short
    // to 22 ms over on PipeWire (three runs on each), and each loss is
    // measured to within a millisecond.
    // Less, too, by what a stop too short to be told from jitter cost
    // (PipeWire loses about the stop less a period, PulseAudio nothing).
    // And either way by the input's clock against the system's: the test
    // server's PulseAudio input delivers at 44102.1 Hz by the monotonic
    // clock (48 ppm, 87 ms in the release check's 30 minutes), PipeWire's
    // at 44100.0; a sound card's crystal is off by up to about 100 ppm,
    // which is allowed for.
    double balance = -1e18;
    for (const auto& [ms, frames] : balances) {
        if (ms >= aliveMs - 1000)
            balance = std::max(balance, frames);
    }
    qint64 shortStopsMs = 0;
    for (const Stop& s : done) {
        if (s.ms < 350)
            shortStopsMs += s.ms;
    }
    std::printf(
        "time recorded less frames in the take and reported lost: %.0f ms; stops shorter than 350 ms: %lld ms\n",
        -balance / 44.1, (long long)shortStopsMs);
    const double clocks = double(aliveMs) * 44.1 * 100e-6;
    EXPECT_LE(balance, 44100 * 0.05 + clocks) << "more reported lost than was missing";
    EXPECT_GE(balance, -44100 * (0.1 + double(shortStopsMs) / 1000) - clocks) << "missing without a word";

    // The take is offered after the kill, and holds all that the header
    // on the disk describes.
    platform::OrphanedTakes takes;
    ASSERT_TRUE(takes.find(target, false));
    Counted mine;
    {
        const QByteArray take = fileBytes(takes.heldPath());
        ASSERT_GE(take.size(), 44 + takes.heldDataBytes());
        mine = counterValues(take.constData() + 44, takes.heldDataBytes());
    }
    EXPECT_GT(takes.heldDataBytes(), (qint64(seconds) - 4) * 44100 * 4 - (aliveLost * 4));

    // Every frame the server delivered is in the take, in order: the take's
    // counter values follow those of the reference one for one, except
    // where the take reported sound lost.
    std::vector<quint32> theirs;
    {
        const QByteArray refBytes = fileBytes(dir.filePath(QStringLiteral("reference.raw")));
        theirs = counterValues(refBytes.constData(), refBytes.size()).values;
    }
    ASSERT_GT(mine.values.size(), size_t(44100));
    ASSERT_FALSE(theirs.empty());
    std::string shortText;
    for (size_t i = 1; i < mine.values.size(); ++i) {
        const quint32 value = mine.values[i];
        if (value <= mine.values[i - 1]) {
            ADD_FAILURE() << "a frame came twice or out of order at frame " << mine.frames[i] << " of the take";
            break;
        }
        // The reference's frames between this one and the one before: what
        // the server delivered that is not in the take.
        const auto from = std::upper_bound(theirs.begin(), theirs.end(), mine.values[i - 1]);
        const auto to = std::lower_bound(theirs.begin(), theirs.end(), value);
        const qint64 missing = qint64(to - from);
        if (missing == 0)
            continue;
        const qint64 at = qint64(mine.frames[i]);
        if (missing < 44100 / 4) {
            // Shorter than the recorder can tell from the server's jitter.
            shortText += " " + std::to_string(at * 1000 / 44100) + "+" + std::to_string(missing * 1000 / 44100);
            continue;
        }
        const bool reported = std::any_of(lost.begin(), lost.end(), [&](const MediaRecorder::LostSound& l) {
            return std::abs(l.frame - at) < 44100 / 2;
        });
        EXPECT_TRUE(reported) << missing << " frames the server delivered are missing from the take at its frame " << at
                              << " (" << at * 1000 / 44100 << " ms), without a word";
    }
    if (!shortText.empty())
        std::printf("short stretches missing from the take (ms, length ms):%s\n", shortText.c_str());
    // Each loss is reported where a stop was.
    qint64 lostBefore = 0;
    for (const auto& l : lost) {
        const bool nearAStop = std::any_of(done.begin(), done.end(), [&](const Stop& s) {
            const qint64 takeMs = s.at - lostBefore;
            return l.ms > takeMs - 1500 && l.ms < takeMs + s.ms + 1500;
        });
        EXPECT_TRUE(nearAStop) << "sound reported lost at " << l.ms << " ms, where the server did not stall";
        lostBefore += l.lengthMs;
    }
}
