// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/recording/RecordingAnalysis.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using platform::MessageRequest;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

QByteArray le32(qint64 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(quint32(v), b.data());
    return b;
}

// The fmt chunk's size field and body: tag, channels, rate, bytes per
// second, block align, bits, and any extension bytes.
QByteArray fmtBody(int tag, int channels, int rate, int bits, const QByteArray& extra = {})
{
    const int align = channels * bits / 8;
    return le32(16 + extra.size()) + le16(tag) + le16(channels) + le32(rate) + le32(qint64(rate) * align) + le16(align)
           + le16(bits) + extra;
}

QByteArray dataChunk(int bytes) { return QByteArray("data") + le32(bytes) + QByteArray(bytes, '\x11'); }

QByteArray riff(const QByteArray& afterWave)
{
    return QByteArray("RIFF") + le32(4 + afterWave.size()) + "WAVE" + afterWave;
}

QByteArray canonical(int tag = 1, int channels = 2, int rate = 44100, int bits = 16)
{
    return riff("fmt " + fmtBody(tag, channels, rate, bits) + dataChunk(8));
}

// Values an earlier analysis left, so that a test sees which ones this
// analysis replaced.
RecordingFormat previous()
{
    RecordingFormat r;
    r.RawSourceFile = QStringLiteral("earlier.wav");
    r.RawChannelMode = QStringLiteral("Mono");
    r.RawSampleRate = 11025;
    r.RawBlockAlign = 1;
    r.RawBitsPerSample = 8;
    r.RawDataOffset = 99;
    r.Valid = true;
    return r;
}

int openFileCount() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

const MessageRequest Corrupted{"The wave recording is corrupted. Please try again.", "Error", MsgIcon::Warning,
                               MsgButtons::Ok, platform::MsgAnswer::Ok};

struct Expected {
    QString mode;
    int rate;
    int align;
    int bits;
    int offset;
};

struct Case {
    const char* name;
    QByteArray bytes;
    bool ok;
    Expected after;
};

} // namespace

TEST(Analysis, ReadsHeadersAndKeepsEarlierValuesWhereItFails)
{
    const RecordingFormat before = previous();
    // A "d" that does not begin "data" inside a LIST chunk; the scan passes it
    // when it lies within the first 90 bytes of its scan and gives up beyond.
    const QByteArray listNear = QByteArray("LIST") + le32(6) + "xxdxxx";
    const QByteArray listFar = QByteArray("LIST") + le32(92) + QByteArray(86, 'x') + "dxxxxx";
    // "fmt " two bytes off the 4-byte grid is not seen; the fields are then
    // read at offset 400, where this file has a different format.
    QByteArray offGrid = QByteArray("RIFF") + le32(0) + "WAVE" + "xx" + "fmt " + fmtBody(1, 1, 8000, 8);
    offGrid += QByteArray(400 - offGrid.size(), 'x');
    offGrid += fmtBody(1, 2, 22050, 16) + dataChunk(4);
    QByteArray noD = canonical();
    noD.replace(36, 4, "xxxx");
    noD.insert(36, QByteArray(100, 'x'));
    // Found by fuzzing: after 100 bytes without a "d" the next three bytes
    // are still compared, and "ata" there ends the search as found.
    const QByteArray noDThenAta = canonical().left(36) + QByteArray(99, 'x') + "Lata" + le32(8) + QByteArray(8, '\x11');

    QByteArray noFrame = canonical();
    noFrame.replace(32, 2, le16(0));

    const Case cases[] = {
        {"canonical", canonical(), true, {"Stereo", 44100, 4, 16, 44}},
        {"18-byte fmt",
         riff("fmt " + fmtBody(1, 2, 44100, 16, le16(0)) + dataChunk(4)),
         true,
         {"Stereo", 44100, 4, 16, 46}},
        {"mono 8-bit", canonical(1, 1, 22050, 8), true, {"Mono", 22050, 1, 8, 44}},
        {"format tag 3", canonical(3, 2, 48000, 16), true, {"Stereo", 48000, 4, 16, 44}},
        {"fmt off the grid", offGrid, true, {"Stereo", 22050, 4, 16, 400 + 20 + 8}},
        {"d without ata early",
         riff("fmt " + fmtBody(1, 2, 44100, 16) + listNear + dataChunk(4)),
         true,
         {"Stereo", 44100, 4, 16, int(36 + listNear.size() + 8)}},
        // Failures: what was read before the failing field is this file's,
        // the rest keeps the earlier analysis's values.
        {"24 bits", canonical(1, 2, 44100, 24), false, {"Stereo", 44100, 6, 8, 99}},
        {"0 channels", canonical(1, 0, 44100, 16), false, {"Error!", 11025, 1, 8, 99}},
        {"6 channels", canonical(1, 6, 44100, 16), false, {"Error!", 11025, 1, 8, 99}},
        // A format that cannot be cut by: the tracks would come out empty.
        {"rate 0", canonical(1, 2, 0, 16), false, {"Stereo", 0, 1, 8, 99}},
        {"block align 0", noFrame, false, {"Stereo", 44100, 0, 8, 99}},
        {"d without ata late",
         riff("fmt " + fmtBody(1, 2, 44100, 16) + listFar + dataChunk(4)),
         false,
         {"Stereo", 44100, 4, 16, 99}},
        {"100 bytes without d", noD, false, {"Stereo", 44100, 4, 16, 99}},
        {"100 bytes without d, then ata", noDThenAta, true, {"Stereo", 44100, 4, 16, 36 + 100 + 3 + 4}},
        {"truncated in fmt", canonical().left(28), false, {"Stereo", 44100, 1, 8, 99}},
        {"truncated in data size", canonical().left(42), false, {"Stereo", 44100, 4, 16, 99}},
        {"empty", QByteArray(), false, {"Mono", 11025, 1, 8, 99}},
    };

    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("RawRecording.wav"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        RecordingFormat raw = before;
        fakes::FakeMessageBoxes msg;
        const int filesBefore = openFileCount();

        EXPECT_EQ(recording::AnalyzeRecording(path, raw, msg), c.ok);

        EXPECT_EQ(openFileCount(), filesBefore);
        EXPECT_EQ(raw.Valid, c.ok);
        EXPECT_EQ(raw.RawSourceFile, path);
        EXPECT_EQ(raw.RawChannelMode, c.after.mode);
        EXPECT_EQ(raw.RawSampleRate, c.after.rate);
        EXPECT_EQ(raw.RawBlockAlign, c.after.align);
        EXPECT_EQ(raw.RawBitsPerSample, c.after.bits);
        EXPECT_EQ(raw.RawDataOffset, c.after.offset);
        if (c.ok) {
            EXPECT_TRUE(msg.shown.empty());
        } else {
            ASSERT_EQ(msg.shown.size(), 1u);
            EXPECT_EQ(msg.shown[0], Corrupted);
        }
    }
}

TEST(Analysis, AFileThatCannotBeReadIsReportedAndLeavesNoValidFormat)
{
    QTemporaryDir dir;
    RecordingFormat raw = previous();
    fakes::FakeMessageBoxes msg;
    const int filesBefore = openFileCount();

    EXPECT_FALSE(recording::AnalyzeRecording(dir.filePath(QStringLiteral("missing.wav")), raw, msg));
    EXPECT_FALSE(recording::AnalyzeRecording(dir.path(), raw, msg)); // a folder

    EXPECT_EQ(openFileCount(), filesBefore);
    EXPECT_FALSE(raw.Valid);
    EXPECT_EQ(raw.RawSampleRate, 11025);
    ASSERT_EQ(msg.shown.size(), 2u);
    EXPECT_EQ(msg.shown[0], Corrupted);
}

TEST(Analysis, ADataChunkBeyondTheSixteenBitOffsetIsRefused)
{
    // Every "d" here lies early in its scan, so the scan would go on through
    // the whole file; the offset of the samples could not be kept anyway.
    QByteArray filler;
    for (int i = 0; i < 9000; ++i)
        filler += "dxyz";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.wav"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(riff("fmt " + fmtBody(1, 2, 44100, 16) + filler + dataChunk(4)));
    }
    RecordingFormat raw = previous();
    fakes::FakeMessageBoxes msg;
    EXPECT_FALSE(recording::AnalyzeRecording(path, raw, msg));
    EXPECT_EQ(raw.RawDataOffset, 99);
    EXPECT_EQ(msg.shown.size(), 1u);
}
