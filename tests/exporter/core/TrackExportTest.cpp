#include "exporter/core/TrackExport.h"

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

QString saveAsFlac(const QString& source, const QString& target)
{
    QString error;
    const auto audio = probeSource(source, &error);
    if (!audio)
        return error;
    const OutputFormat flac = *formatById(QStringLiteral("flac"));
    const auto subtype = losslessSubtype(flac, audio->format, audio->channels, audio->sampleRate);
    if (!subtype)
        return QStringLiteral("no lossless subtype");
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return out.errorString();
    return writeTrack(source, out, flac, *subtype, TrackTags{}, {});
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
