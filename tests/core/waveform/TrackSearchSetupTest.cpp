// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/TrackSearchSetup.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace waveform;

namespace {

RecordingFormat stereo16()
{
    RecordingFormat raw;
    raw.RawSourceFile = QStringLiteral("/tmp/side-a.wav");
    raw.RawChannelMode = QStringLiteral("Stereo");
    raw.RawSampleRate = 44100;
    raw.RawBlockAlign = 4;
    raw.RawBitsPerSample = 16;
    raw.RawDataOffset = 44;
    raw.Valid = true;
    return raw;
}

} // namespace

// The box is the user's own typing: only a plain count of tracks, or
// nothing, may start a search.
TEST(TrackSearchSetup, TakesOnlyAPlainCountOrNothingFromTheBox)
{
    const struct {
        const char* typed;
        std::optional<int> count;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"7", 7},
        {" 12 ", 12},
        {"07", 7},
        {"99", 99},
        {"0", std::nullopt},
        {"00", std::nullopt},
        {"100", std::nullopt},
        {"+5", std::nullopt},
        {"-1", std::nullopt},
        {"1 2", std::nullopt},
        {"1a", std::nullopt},
        {"x", std::nullopt},
        // A digit of another script is a digit, but not a number.
        {"\u0663", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedTrackCount(QString::fromUtf8(c.typed)), c.count) << '"' << c.typed << '"';
}

TEST(TrackSearchSetup, SearchesOnlyARecordingWithAKnownFormatLengthAndCanvas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RecordingFormat unread = stereo16();
    unread.Valid = false;
    const struct {
        RecordingFormat raw;
        double seconds;
        double width;
        bool search;
    } cases[] = {
        {stereo16(), 60, 30000, true},  {unread, 60, 30000, false},      {stereo16(), 0, 30000, false},
        {stereo16(), -1, 30000, false}, {stereo16(), nan, 30000, false}, {stereo16(), 60, 0, false},
        {stereo16(), 60, -10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canSearchForTracks(c.raw, c.seconds, c.width), c.search)
            << "valid " << c.raw.Valid << ", seconds " << c.seconds << ", width " << c.width;
}

TEST(TrackSearchSetup, ReadsTheRawRecordingInItsOwnFormat)
{
    RecordingFormat raw = stereo16();
    const SearchedData stereo = searchedData(raw, 2.5);
    EXPECT_EQ(stereo.path, "/tmp/side-a.wav");
    EXPECT_EQ(stereo.offset, 44);
    EXPECT_EQ(stereo.format.channels, 2);
    EXPECT_EQ(stereo.format.bitsPerSample, 16);
    EXPECT_EQ(stereo.format.sampleRate, 44100);
    EXPECT_EQ(stereo.format.blockAlign, 4);
    EXPECT_EQ(stereo.bytes, 110250 * 4);

    // Whatever the channel mode says other than "Stereo" is read as one
    // channel, as the track writer cuts it.
    raw.RawChannelMode = QStringLiteral("Error!");
    raw.RawBlockAlign = 3;
    raw.RawBitsPerSample = 24;
    raw.RawSampleRate = 48000;
    raw.RawDataOffset = 4096;
    const SearchedData mono = searchedData(raw, 1.0);
    EXPECT_EQ(mono.format.channels, 1);
    EXPECT_EQ(mono.format.bitsPerSample, 24);
    EXPECT_EQ(mono.format.sampleRate, 48000);
    EXPECT_EQ(mono.format.blockAlign, 3);
    EXPECT_EQ(mono.offset, 4096);
    EXPECT_EQ(mono.bytes, 48000 * 3);
}

// The length the drawing found is frames / rate held in a float: the bytes
// read are always the nearest whole frames, never a part of one, and a long
// side is read without overflow.
TEST(TrackSearchSetup, ReadsWholeFramesOfWhatTheWaveformShows)
{
    RecordingFormat raw = stereo16();
    raw.RawBlockAlign = 6;
    raw.RawBitsPerSample = 24;
    const struct {
        float seconds;
        std::int64_t frames;
    } cases[] = {
        {float(441001) / 44100, 441001},
        {1.00001f, 44100},
        {0.6f / 44100, 1},
        {0.4f / 44100, 0},
        {float(3 * 3600), std::int64_t(3 * 3600) * 44100},
    };
    for (const auto& c : cases) {
        const SearchedData data = searchedData(raw, c.seconds);
        EXPECT_EQ(data.bytes, c.frames * 6) << c.seconds;
        EXPECT_EQ(data.bytes % 6, 0) << c.seconds;
    }

    raw.RawBlockAlign = -4;
    EXPECT_EQ(searchedData(raw, 10).bytes, 0);
}
