// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/WaveHeader.h"
#include "support/WavFixture.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using wavfixture::put16;
using wavfixture::put32;

// A chunk as a writer that keeps to the rules puts it down: its size, its
// body, and a pad byte after a body of odd length. `claimed` >= 0 writes
// that size in place of the body's own.
QByteArray chunk(const char* id, const QByteArray& body, qint64 claimed = -1)
{
    QByteArray c(id, 4);
    put32(c, claimed >= 0 ? claimed : body.size());
    c += body;
    if (body.size() % 2)
        c.append('\0');
    return c;
}

QByteArray fmt16(int tag = 1, int channels = 2, int rate = 44100, int bits = 16)
{
    const int align = channels * bits / 8;
    QByteArray f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, std::int64_t(rate) * align);
    put16(f, align);
    put16(f, bits);
    return f;
}

// The extensible format with PCM samples: the 16 bytes, the size of the
// extension, valid bits, channel mask, and the sub-format, whose first two
// bytes say PCM.
QByteArray extensibleFmt(int channels, int rate)
{
    QByteArray f = fmt16(0xFFFE, channels, rate, 16);
    put16(f, 22);
    put16(f, 16);
    put32(f, channels == 1 ? 4 : 3);
    put16(f, 1);
    return f + QByteArray(14, '\0');
}

QByteArray riff(const QByteArray& chunks)
{
    QByteArray r("RIFF");
    put32(r, 4 + chunks.size());
    return r + "WAVE" + chunks;
}

} // namespace

TEST(WaveChunks, FindTheFormatAndTheSamplesWhateverComesBetween)
{
    const QByteArray samples(400, '\x11');
    const QByteArray extensible = extensibleFmt(2, 44100);
    const struct {
        const char* layout;
        QByteArray file;
        bool format;
        qint64 dataStart, dataBytes;
    } cases[] = {
        {"plain", riff(chunk("fmt ", fmt16()) + chunk("data", samples)), true, 44, 400},
        // A 3-byte chunk is followed by its pad byte: the data chunk starts
        // one byte later than the size alone says.
        {"odd-sized chunk before the data",
         riff(chunk("fmt ", fmt16()) + chunk("LIST", "abc") + chunk("data", samples)), true, 56, 400},
        {"odd-sized format chunk", riff(chunk("fmt ", fmt16() + "x") + chunk("data", samples)), true, 46, 400},
        {"samples before the format are not the samples", riff(chunk("data", samples) + chunk("fmt ", fmt16())), true,
         -1, 0},
        {"no data chunk", riff(chunk("fmt ", fmt16()) + chunk("LIST", "abcd")), true, -1, 0},
        // A recording cut short claims more than it holds.
        {"data running past the end", riff(chunk("fmt ", fmt16()) + chunk("data", samples, 1'000'000)), true, 44, 400},
        {"a chunk running past the end hides what would follow",
         riff(chunk("fmt ", fmt16()) + chunk("junk", "ab", 1'000'000) + chunk("data", samples)), true, -1, 0},
        {"format chunk too short", riff(chunk("fmt ", fmt16().left(14)) + chunk("data", samples)), false, -1, 0},
        {"extensible", riff(chunk("fmt ", extensible) + chunk("data", samples)), true, 68, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        QByteArray bytes = c.file;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const std::optional<common::WaveChunks> found = common::walkWaveChunks(buffer);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->format.has_value(), c.format);
        EXPECT_EQ(found->dataStart, c.dataStart);
        EXPECT_EQ(found->dataBytes, c.dataBytes);
    }
}

TEST(WaveChunks, ReadTheFormatFieldsAndRefuseWhatIsNotAWave)
{
    const QByteArray extensible = extensibleFmt(1, 48000);
    QByteArray bytes = riff(chunk("fmt ", extensible) + chunk("data", QByteArray(8, '\0')));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const auto found = common::walkWaveChunks(buffer);
    ASSERT_TRUE(found && found->format);
    EXPECT_EQ(found->format->formatTag, 0xFFFE);
    EXPECT_TRUE(found->format->extensiblePcm);
    EXPECT_EQ(found->format->channels, 1);
    EXPECT_EQ(found->format->sampleRate, 48000u);
    EXPECT_EQ(found->format->blockAlign, 2);
    EXPECT_EQ(found->format->bitsPerSample, 16);

    for (QByteArray notWave : {QByteArray("RIFF\x04\0\0\0AVI ", 12), QByteArray("RIFX"), QByteArray()}) {
        QBuffer b(&notWave);
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_FALSE(common::walkWaveChunks(b));
    }
}
