#include "platform/WaveRecorder.h"
#include "support/WizardRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>

using platform::MediaDevice;
using platform::WaveRecorder;

// These run against the private sound server of the test environment: its
// "Line-In" input (source "linein") plays whatever is written to the sink
// named in SPOOLWRIGHT_FEED_LINE, in real time.

namespace {

bool haveServer() { return std::getenv("SPOOLWRIGHT_TEST_PULSE") != nullptr; }

QString feedSink()
{
    const char* name = std::getenv("SPOOLWRIGHT_FEED_LINE");
    return name && *name ? QString::fromLocal8Bit(name) : QStringLiteral("feed_line");
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Frame n of the counter pattern: the low 16 bits of n on the left, a high
// part that is never 0 on the right, so silence cannot pass for a frame.
void counterFrame(quint32 n, char* out)
{
    qToLittleEndian<quint16>(quint16(n & 0xFFFF), out);
    qToLittleEndian<quint16>(quint16(0x4000 + (n >> 16)), out + 2);
}

// Plays `seconds` of the counter pattern into the Line-In input, paced by
// the server, for as long as the object lives. A second reader keeps the
// input running meanwhile: the test server's inputs deliver nothing for the
// first second or so after they have been idle, which a sound card does not.
class CounterFeed {
public:
    CounterFeed(const QString& folder, int seconds)
    {
        // The pattern comes back bit for bit only through an input at full
        // volume, whatever an earlier test left it at.
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-source-volume"), QStringLiteral("linein"),
                                                    QStringLiteral("100%")});
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-source-mute"), QStringLiteral("linein"),
                                                    QStringLiteral("0")});
        keepAlive_.setStandardOutputFile(QProcess::nullDevice());
        keepAlive_.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("linein"),
                                                   QStringLiteral("--latency-msec=20")});
        keepAlive_.waitForStarted();
        const QString path = QDir(folder).filePath(QStringLiteral("counter.raw"));
        QByteArray pcm(seconds * 44100 * 4, Qt::Uninitialized);
        for (quint32 n = 0; n < quint32(seconds * 44100); ++n)
            counterFrame(n, pcm.data() + 4 * n);
        writeFile(path, pcm);
        pacat_.start(QStringLiteral("pacat"),
                     {QStringLiteral("-p"), QStringLiteral("-d"), feedSink(), QStringLiteral("--latency-msec=50"),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                      QStringLiteral("--channels=2"), path});
        pacat_.waitForStarted();
        // Let the stream reach the input before anything is recorded.
        QTest::qWait(500);
    }
    ~CounterFeed()
    {
        for (QProcess* p : {&pacat_, &keepAlive_}) {
            p->kill();
            p->waitForFinished();
        }
    }

private:
    QProcess keepAlive_;
    QProcess pacat_;
};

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

QSet<QString> folderEntries(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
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
    rec.command(QStringLiteral("Open"));
    ASSERT_TRUE(rec.canRecord());
    EXPECT_EQ(rec.mode(), MediaDevice::ModeStopped);

    rec.command(QStringLiteral("Record"));
    EXPECT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(1200);
    rec.command(QStringLiteral("Pause"));
    EXPECT_EQ(rec.mode(), MediaDevice::ModePaused);
    const qint64 atPause = rec.recordedBytes();
    QTest::qWait(700);
    EXPECT_EQ(rec.recordedBytes(), atPause);   // nothing comes in while paused
    rec.command(QStringLiteral("Pause"));
    EXPECT_EQ(rec.mode(), MediaDevice::ModeRecording);
    QTest::qWait(1200);
    rec.command(QStringLiteral("Stop"));
    EXPECT_EQ(rec.mode(), MediaDevice::ModeStopped);
    EXPECT_GT(rec.position(), 2000);
    // Until "Save" the file is still the template.
    EXPECT_EQ(fileBytes(target), fileBytes(assetPath(QStringLiteral("high.wav"))));
    rec.command(QStringLiteral("Save"));
    rec.command(QStringLiteral("Close"));
    EXPECT_EQ(rec.mode(), MediaDevice::ModeNotOpen);
    EXPECT_EQ(folderEntries(dir.path()), (QSet<QString>{"RawRecording.wav", "counter.raw"}));

    const QByteArray file = fileBytes(target);
    expectCanonical(file, 2, 44100, 16);

    // Two unbroken stretches of the counter: every frame one more than the
    // one before, except once, where the pause skipped what played meanwhile.
    std::vector<qint64> stretches;
    qint64 previous = -1;
    qint64 gap = 0;
    int silent = 0;
    for (qsizetype at = 44; at + 4 <= file.size(); at += 4) {
        const quint16 low = qFromLittleEndian<quint16>(file.constData() + at);
        const quint16 high = qFromLittleEndian<quint16>(file.constData() + at + 2);
        if (low == 0 && high == 0) {
            ++silent;   // the input before the feed reached it
            continue;
        }
        ASSERT_GE(high, 0x4000) << "a frame that is not of the pattern at byte " << at;
        const qint64 n = (qint64(high - 0x4000) << 16) | low;
        if (previous >= 0 && n == previous + 1) {
            ++stretches.back();
        } else {
            ASSERT_TRUE(previous < 0 || n > previous) << "a frame came twice or out of order at byte " << at;
            if (previous >= 0)
                gap = n - previous - 1;
            stretches.push_back(1);
        }
        previous = n;
    }
    ASSERT_EQ(stretches.size(), 2u) << "frames were lost or doubled within a stretch";
    EXPECT_GT(stretches[0], 44100 * 9 / 10);
    EXPECT_GT(stretches[1], 44100 * 9 / 10);
    EXPECT_GT(gap, 44100 * 4 / 10);   // about the 0.7 s of the pause
    EXPECT_LT(gap, 44100 * 3);
    EXPECT_LT(silent, 44100 / 2);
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
    rec.command(QStringLiteral("Open"));
    rec.command(QStringLiteral("Record"));
    QTest::qWait(500);
    rec.command(QStringLiteral("Stop"));
    EXPECT_GT(rec.recordedBytes(), 0);
    rec.command(QStringLiteral("Close"));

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
    const struct { const char* name; QByteArray file; QByteArray source; bool canRecord; } cases[] = {
        {"8-bit mono template", WaveRecorder::canonicalHeader(mono8, 0), "linein", true},
        {"not a wave file", "RIFF....WAVEjunk", "linein", false},
        {"24-bit wave file", fileBytes(assetPath(QStringLiteral("high.wav"))).replace(34, 2, "\x18\x00", 2), "linein",
         false},
        {"an input the server does not have", fileBytes(assetPath(QStringLiteral("high.wav"))), "no_such_input",
         false},
    };
    CounterFeed feed(dir.path(), 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(QStringLiteral("RawRecording.wav"));
        writeFile(target, c.file);
        WaveRecorder rec([source = c.source] { return source; });
        rec.setFileName(target);
        rec.command(QStringLiteral("Open"));
        EXPECT_EQ(rec.canRecord(), c.canRecord);
        rec.command(QStringLiteral("Record"));
        EXPECT_EQ(rec.mode() == MediaDevice::ModeRecording, c.canRecord);
        if (!c.canRecord) {
            rec.command(QStringLiteral("Close"));
            EXPECT_EQ(fileBytes(target), c.file);
            continue;
        }
        QTest::qWait(600);
        rec.command(QStringLiteral("Stop"));
        rec.command(QStringLiteral("Save"));
        rec.command(QStringLiteral("Close"));
        const QByteArray saved = fileBytes(target);
        expectCanonical(saved, 1, 22050, 8);
        // About half a second of one-byte frames.
        EXPECT_GT(saved.size() - 44, 22050 / 4);
        EXPECT_LT(saved.size() - 44, 22050 * 2);
    }
}
