// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/WaveReader.h"
#include "support/WavFixture.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace wavfixture;
using waveform::HeaderRead;
using waveform::readWaveHeader;

namespace {

HeaderRead readBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readWaveHeader(buffer);
}

} // namespace

TEST(WaveReader, CanonicalHeaderFindsBothTagsAtOnce)
{
    const HeaderRead r = readBytes(wav({}, samples16({100, -100, 200, -200, 300, -300})));
    ASSERT_TRUE(r.header);
    EXPECT_EQ(r.header->dataStart, 45);
    EXPECT_EQ(r.header->channels, 2);
    EXPECT_EQ(r.header->channelMode(), "Stereo");
    EXPECT_EQ(r.header->sampleRate, 44100);
    EXPECT_EQ(r.header->blockAlign, 4);
    EXPECT_EQ(r.header->bitsPerSample, 16);
    EXPECT_EQ(r.header->frames, 3);
    EXPECT_DOUBLE_EQ(r.header->seconds, 3.0 / 44100.0);
    EXPECT_EQ(r.sampleRate, 44100);
}

TEST(WaveReader, EighteenByteFormatChunkIsSkippedByTheDataSearch)
{
    Header h;
    h.channels = 1;
    h.blockAlign = 2;
    h.fmtExtra = QByteArray(2, '\0');
    const HeaderRead r = readBytes(wav(h, samples16({1, 2})));
    ASSERT_TRUE(r.header);
    EXPECT_EQ(r.header->dataStart, 47);
    EXPECT_EQ(r.header->channelMode(), "Mono");
    EXPECT_EQ(r.header->frames, 2);
}

// The "data" search counts bytes from where the format fields end. A "d"
// that does not start "data" restarts the count one byte after it; a false
// "d" met only after 90 bytes, or no "d" within 100, ends the search in an
// error. A true "data" is taken wherever the first 100 bytes hold its "d".
TEST(WaveReader, DataSearchCountsAndRestartsAfterFalseD)
{
    struct Case {
        const char* what;
        QByteArray before;
        bool found;
    };
    const std::vector<Case> cases = {
        {"data's d is the 91st byte", QByteArray(90, 'x'), true},
        {"data's d is the 100th byte", QByteArray(99, 'x'), true},
        {"no d within 100 bytes", QByteArray(100, 'x'), false},
        {"a false d as the 90th byte", QByteArray(89, 'x') + "dog", true},
        {"a false d as the 91st byte", QByteArray(90, 'x') + "dog", false},
        {"the count restarts after a false d (90th again)", "dog" + QByteArray(87, 'x') + "dog", true},
        {"the count restarts after a false d (91st)", "dog" + QByteArray(88, 'x') + "dog", false},
        {"a chunk in between holding d's", QByteArray("LIST\x0a\0\0\0dd-da-dat-x", 19), true},
    };
    for (const Case& c : cases) {
        Header h;
        h.beforeData = c.before;
        const HeaderRead r = readBytes(wav(h, samples16({7, 7})));
        EXPECT_EQ(bool(r.header), c.found) << c.what;
        if (r.header && c.found) {
            EXPECT_EQ(r.header->dataStart, 45 + c.before.size()) << c.what;
        }
    }
}

// Found by fuzzing: after 100 bytes without a "d" the next three bytes are
// still compared, and "ata" there is taken as the end of the tag.
TEST(WaveReader, AtaRightAfterAHundredBytesWithoutDEndsTheSearch)
{
    const QByteArray good = wav({}, samples16({7, 7}));
    const QByteArray bytes = good.left(36) + QByteArray(99, 'x') + "Lata" + good.mid(40);
    const HeaderRead r = readBytes(bytes);
    ASSERT_TRUE(r.header);
    EXPECT_EQ(r.header->dataStart, 36 + 100 + 3 + 4 + 1);
    EXPECT_EQ(r.header->frames, 1);
}

TEST(WaveReader, UndrawableHeadersAreErrors)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool rateKnown;
    };
    Header threeChannels;
    threeChannels.channels = 3;
    Header bits24;
    bits24.bits = 24;
    bits24.blockAlign = 6;
    Header noAlign;
    noAlign.blockAlign = 0;
    Header noRate;
    noRate.rate = 0;
    Header negativeRate;
    negativeRate.rate = -44100;
    const QByteArray good = wav({}, samples16({1, 2}));
    const std::vector<Case> cases = {
        {"3 channels", wav(threeChannels, samples16({1, 2, 3})), false},
        {"24 bits", wav(bits24, QByteArray(6, '\0')), true},
        {"block align 0", wav(noAlign, samples16({1, 2})), true},
        {"sample rate 0", wav(noRate, samples16({1, 2})), true},
        {"negative sample rate", wav(negativeRate, samples16({1, 2})), true},
        {"file ends inside the format fields", good.left(26), false},
        {"file ends before the data size", good.left(42), true},
        {"no data tag at all", good.left(36) + QByteArray(120, 'x'), true},
        {"empty file", QByteArray(), false},
    };
    for (const Case& c : cases) {
        const HeaderRead r = readBytes(c.bytes);
        EXPECT_FALSE(r.header) << c.what;
        // The rate read before a later field failed is still reported.
        EXPECT_EQ(r.sampleRate.has_value(), c.rateKnown) << c.what;
    }
}

TEST(WaveReader, FrameCountRoundsHalfToEven)
{
    struct Case {
        int dataBytes;
        int frames;
    };
    for (const Case c : {Case{10, 2}, Case{6, 2}, Case{14, 4}, Case{2, 0}, Case{8, 2}}) {
        Header h;
        h.dataBytes = c.dataBytes;
        const HeaderRead r = readBytes(wav(h, QByteArray(c.dataBytes, '\0')));
        ASSERT_TRUE(r.header) << c.dataBytes;
        EXPECT_EQ(r.header->frames, c.frames) << c.dataBytes << " bytes";
    }
}

TEST(WaveReader, SecondsAreNotRoundedAndHugeSizesStayPositive)
{
    Header h;
    h.rate = 44100;
    h.dataBytes = 4 * 44100 * 10 + 4 * 441; // 10.01 s
    HeaderRead r = readBytes(wav(h, QByteArray()));
    ASSERT_TRUE(r.header);
    EXPECT_DOUBLE_EQ(r.header->seconds, 10.01);

    // A data size above 2 GB is a long recording, not a negative one.
    h.dataBytes = 0xF0000000LL;
    r = readBytes(wav(h, QByteArray()));
    ASSERT_TRUE(r.header);
    EXPECT_EQ(r.header->frames, 0x3C000000);
    EXPECT_GT(r.header->seconds, 0);
}

TEST(WaveReader, FormatTagOnlyCountsOnFourByteBoundaries)
{
    // A file whose "fmt " lies off the four-byte grid is not found in the
    // first 400 bytes; reading then goes on at byte 400, here past the end.
    QByteArray bytes = wav({}, samples16({1, 2}));
    bytes.insert(12, "xx");
    EXPECT_FALSE(readBytes(bytes).header);
}
