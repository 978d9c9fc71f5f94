// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/TrackExport.h"

#include "support/FakeCleaner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <vector>

using namespace exporter;

namespace {

constexpr int kFrames = 20000;

// A WAV file of `bits` per sample whose values use every bit, the lowest
// included, so that a read-back that drops or shifts bits shows. With
// `flipFrame` set, that frame's last channel differs in its lowest bit only.
QString writeWave(const QString& path, int bits, int channels, int flipFrame = -1)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return QString::fromLocal8Bit(sf_strerror(nullptr));
    std::vector<int> samples(std::size_t(kFrames) * std::size_t(channels));
    std::uint32_t noise = 2024u;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const int value = int(noise >> (32 - bits)) - (1 << (bits - 1));
        samples[i] = value;
    }
    if (flipFrame >= 0)
        samples[std::size_t(flipFrame * channels + channels - 1)] ^= 1;
    for (int& s : samples)
        s = int(std::uint32_t(s) << (32 - bits)); // the library's int samples fill all 32 bits
    const bool ok = sf_writef_int(f, samples.data(), kFrames) == kFrames;
    sf_close(f);
    return ok ? QString() : QStringLiteral("short write");
}

QString saveAs(const QString& format, const QString& source, const QString& target, const CleanerFactory& cleaner = {},
               EncodedDigest* digest = nullptr)
{
    QString error;
    const auto audio = probeSource(source, &error);
    if (!audio)
        return error;
    const OutputFormat chosen = *formatById(format);
    const auto subtype = losslessSubtype(chosen, audio->format, audio->channels, audio->sampleRate);
    if (!subtype)
        return QStringLiteral("no lossless subtype");
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return out.errorString();
    return writeTrack(source, out, chosen, *subtype, TrackTags{}, {}, nullptr, 0, cleaner, digest);
}

QString saveAsFlac(const QString& source, const QString& target) { return saveAs("flac", source, target); }

// Every sample as the audio library gives it: the sample's bits at the top.
std::vector<int> samplesOf(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<int> out(std::size_t(info.frames) * std::size_t(info.channels));
    out.resize(std::size_t(sf_readf_int(f, out.data(), info.frames)) * std::size_t(info.channels));
    sf_close(f);
    return out;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

} // namespace

// The read-back of a FLAC file compares every bit of every sample at each
// sample width a track can have, and names the first frame that differs.
TEST(TrackExport, FlacReadBackComparesEveryBitAtEachSampleWidth)
{
    struct Case {
        int bits;
        int channels;
    };
    for (const Case c : {Case{8, 1}, Case{16, 2}, Case{24, 2}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        QTemporaryDir temp;
        const QString source = temp.filePath("source.wav");
        const QString twin = temp.filePath("twin.wav");
        const QString saved = temp.filePath("saved.flac");
        ASSERT_EQ(writeWave(source, c.bits, c.channels), QString());
        ASSERT_EQ(writeWave(twin, c.bits, c.channels, 12345), QString());
        ASSERT_EQ(saveAsFlac(source, saved), QString());

        EXPECT_EQ(verifyTrack(saved, source, {}), QString());
        EXPECT_EQ(verifyTrack(saved, twin, {}), "the saved file differs from the track at frame 12345");
    }
}

// A 16-bit stereo track and its FLAC copy, for the checks of a saved file.
class SavedFlac : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(writeWave(source, 16, 2), QString());
        ASSERT_EQ(saveAsFlac(source, saved), QString());
    }

    QTemporaryDir temp;
    const QString source = temp.filePath("source.wav");
    const QString saved = temp.filePath("saved.flac");
};

// A saved file cut short or damaged in its audio is never taken for the
// track, however the decoder meets the fault.
TEST_F(SavedFlac, ReadBackRefusesACutOrDamagedFile)
{
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = whole;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    for (const Case& c : {Case{"cut", whole.left(whole.size() - 3000)}, Case{"header only", whole.left(200)},
                          Case{"flipped", flipped}}) {
        SCOPED_TRACE(c.what);
        const QString damaged = temp.filePath(QStringLiteral("%1.flac").arg(c.what));
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        const QString reason = verifyTrack(damaged, source, {});
        EXPECT_TRUE(reason.startsWith("the saved file ")) << reason.toStdString();
    }
}

// Asking to stop while the check runs ends it as a stop, not as a pass.
TEST_F(SavedFlac, ReadBackStopsWhenAsked)
{
    EXPECT_EQ(verifyTrack(saved, source, [](qint64) { return false; }), stoppedReason());
}

// A cleaned track's file holds what the cleaner gave (late, as a filter
// that looks ahead gives it), after an analysis pass over the whole track;
// its check compares it with those samples, not with the track file, and
// still refuses every damage the plain check refuses.
TEST(TrackExport, ACleanedTrackIsSavedAsTheCleanerGaveItAndCheckedAgainstThat)
{
    struct Case {
        const char* format;
        int bits;
        int channels;
    };
    for (const Case c :
         {Case{"flac", 8, 1}, Case{"flac", 16, 2}, Case{"flac", 24, 2}, Case{"wav", 16, 2}, Case{"aiff", 24, 1}}) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.bits) + " bits");
        QTemporaryDir temp;
        const QString source = temp.filePath("source.wav");
        const QString cleaned = temp.filePath(QStringLiteral("cleaned.%1").arg(c.format));
        const QString plain = temp.filePath(QStringLiteral("plain.%1").arg(c.format));
        ASSERT_EQ(writeWave(source, c.bits, c.channels), QString());
        const std::vector<int> original = samplesOf(source);

        fixtures::CleanerLog log;
        EncodedDigest digest;
        ASSERT_EQ(saveAs(c.format, source, cleaned, fixtures::FakeCleaner::factory(&log), &digest), QString());
        EXPECT_EQ(log.made, 1);
        EXPECT_EQ(log.analysed, kFrames) << "the analysis pass saw the whole track";
        EXPECT_EQ(log.processed, kFrames);
        EXPECT_EQ(digest.frames, kFrames);

        const int shift = 32 - c.bits;
        std::vector<int> expected;
        for (int s : original)
            expected.push_back(int(std::uint32_t(fixtures::FakeCleaner::expected(s >> shift, c.bits)) << shift));
        EXPECT_EQ(samplesOf(cleaned), expected);
        EXPECT_EQ(samplesOf(source), original) << "the track file is never changed";

        EXPECT_EQ(verifyTrack(cleaned, source, {}, &digest), QString());
        EXPECT_TRUE(verifyTrack(cleaned, source, {}).contains("differs from the track"))
            << "the file holds the cleaned sound, not the track's";
        ASSERT_EQ(saveAs(c.format, source, plain), QString());
        EXPECT_TRUE(verifyTrack(plain, source, {}, &digest).contains("differs from the cleaned track"))
            << verifyTrack(plain, source, {}, &digest).toStdString();

        QFile f(cleaned);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        f.close();
        QByteArray flipped = whole;
        flipped[whole.size() * 3 / 4] = char(flipped[whole.size() * 3 / 4] ^ 0x10);
        for (const auto& [what, bytes] :
             {std::pair{"cut", whole.left(whole.size() - 3000)}, std::pair{"flipped", flipped}}) {
            const QString damaged = temp.filePath(QStringLiteral("%1.%2").arg(what, c.format));
            writeBytes(damaged, bytes);
            const QString reason = verifyTrack(damaged, source, {}, &digest);
            EXPECT_TRUE(reason.startsWith("the saved file ")) << what << ": " << reason.toStdString();
        }
        EXPECT_EQ(verifyTrack(
                      cleaned, source, [](qint64) { return false; }, &digest),
                  stoppedReason());
    }
}

// A cleaner that runs out of memory, or gives back fewer frames than it
// was given, fails the track with the reason instead of saving a wrong file.
TEST(TrackExport, ACleanerThatFailsOrLosesFramesFailsTheTrack)
{
    struct Case {
        const char* what;
        fixtures::FakeCleaner::Options options;
        const char* reason;
    };
    fixtures::FakeCleaner::Options outOfMemory;
    outOfMemory.failAt = kFrames / 2;
    fixtures::FakeCleaner::Options losesFrames;
    losesFrames.dropLast = 5;
    for (const Case& c : {Case{"out of memory", outOfMemory, "there was not enough memory to clean it"},
                          Case{"loses frames", losesFrames, "the clean-up gave 19995 frames for the track's 20000"}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        const QString source = temp.filePath("source.wav");
        ASSERT_EQ(writeWave(source, 16, 2), QString());
        fixtures::CleanerLog log;
        EncodedDigest digest;
        EXPECT_EQ(saveAs("flac", source, temp.filePath("saved.flac"), fixtures::FakeCleaner::factory(&log, c.options),
                         &digest),
                  c.reason);
    }
}
