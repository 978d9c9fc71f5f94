// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/wavesplit/TrackWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

using wavesplit::TrackFileName;
using wavesplit::WriteTrackFile;
using wavesplit::WriteTrackFiles;

namespace {

// A raw recording as the recorder leaves it: RIFF header, a fmt chunk of
// `fmtSize` bytes, the data chunk with `data`, then optionally a trailing
// chunk that is not sound.
struct RawLayout {
    int channels;
    int rate;
    int bits;
    QByteArray data;
    int fmtSize = 16;
    QByteArray trailer{};
};

QByteArray rawFile(const RawLayout& s)
{
    QByteArray b;
    auto u32 = [&b](quint32 v) {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
    };
    auto u16 = [&b](quint16 v) {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
    };
    const int align = s.bits / 8 * s.channels;
    b.append("RIFF");
    u32(quint32(4 + 8 + s.fmtSize + 8 + s.data.size() + s.trailer.size()));
    b.append("WAVEfmt ");
    u32(quint32(s.fmtSize));
    u16(1);
    u16(quint16(s.channels));
    u32(quint32(s.rate));
    u32(quint32(s.rate * align));
    u16(quint16(align));
    u16(quint16(s.bits));
    b.append(QByteArray(s.fmtSize - 16, '\0'));
    b.append("data");
    u32(quint32(s.data.size()));
    b.append(s.data);
    b.append(s.trailer);
    return b;
}

// Sample bytes that differ from byte to byte, so that a copy from the wrong
// offset cannot pass for the right one.
QByteArray pattern(qint64 size, int seed = 7)
{
    QByteArray b(size, '\0');
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char((x >> 16) & 0xFF);
    }
    return b;
}

struct Header {
    QByteArray riff, wave, fmt, dataTag;
    quint32 riffSize, fmtSize, rate, bytesPerSecond, dataSize;
    quint16 format, channels, blockAlign, bits;
};

Header parseHeader(const QByteArray& f)
{
    auto u32 = [&f](int at) { return qFromLittleEndian<quint32>(f.constData() + at); };
    auto u16 = [&f](int at) { return qFromLittleEndian<quint16>(f.constData() + at); };
    return {f.mid(0, 4), f.mid(8, 4), f.mid(12, 4), f.mid(36, 4), u32(4),  u32(16), u32(24),
            u32(28),     u32(40),     u16(20),      u16(22),      u16(32), u16(34)};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The format as a good analysis of `s` stores it.
RecordingFormat formatOf(const RawLayout& s, const QString& path)
{
    RecordingFormat raw;
    raw.RawSourceFile = path;
    raw.RawChannelMode = s.channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono");
    raw.RawSampleRate = s.rate;
    raw.RawBlockAlign = std::int16_t(s.bits / 8 * s.channels);
    raw.RawBitsPerSample = std::int16_t(s.bits);
    raw.RawDataOffset = std::int16_t(12 + 8 + s.fmtSize + 8);
    raw.Valid = true;
    return raw;
}

struct Fixture {
    QTemporaryDir dir;
    QString folder = dir.path() + "/";
    QString rawPath = folder + "RawRecording.wav";
    RawLayout layout;
    RecordingFormat raw;
    QByteArray rawBytes;

    explicit Fixture(RawLayout l) : layout(std::move(l))
    {
        rawBytes = rawFile(layout);
        writeFile(rawPath, rawBytes);
        raw = formatOf(layout, rawPath);
    }
    QString track(int n) const { return TrackFileName(folder, n); }
};

} // namespace

TEST(TrackWriter, HeaderAndSampleBytesFollowTheRecording)
{
    struct Case {
        const char* name;
        int channels, rate, bits, fmtSize, recordedSeconds, start, end;
        qint64 expectDataSize, expectSourceOffset;
        quint32 expectBytesPerSecond;
        quint16 expectBlockAlign;
    };
    const Case cases[] = {
        // 3 s from second 10 of CD-quality stereo: 44 + 10 x 44100 x 4.
        {"16-bit stereo", 2, 44100, 16, 16, 14, 10, 13, 529200, 1764044, 176400, 4},
        // One second of 8-bit mono has an odd size and gets no pad byte.
        {"8-bit mono", 1, 11025, 8, 16, 3, 1, 2, 11025, 44 + 11025, 11025, 1},
        {"equal bounds", 2, 44100, 16, 16, 8, 5, 5, 0, 44 + 5 * 176400, 176400, 4},
        // An 18-byte fmt chunk moves the samples to 46.
        {"16-bit mono, long fmt", 1, 22050, 16, 18, 4, 1, 3, 88200, 46 + 44100, 44100, 2},
        {"8-bit stereo", 2, 8000, 8, 16, 3, 2, 3, 16000, 44 + 32000, 16000, 2},
        // 4,096 bytes a second: source and track line up page for page.
        {"pages lined up", 2, 1024, 16, 16, 6, 3, 5, 8192, 44 + 3 * 4096, 4096, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 align = c.bits / 8 * c.channels;
        Fixture fx({c.channels, c.rate, c.bits, pattern(qint64(c.recordedSeconds) * c.rate * align), c.fmtSize});
        ASSERT_FALSE(WriteTrackFile(fx.raw, std::int16_t(c.start), std::int16_t(c.end), fx.track(1)));

        const QByteArray out = readAll(fx.track(1));
        ASSERT_EQ(out.size(), 44 + c.expectDataSize);
        const Header h = parseHeader(out);
        EXPECT_EQ(h.riff, "RIFF");
        EXPECT_EQ(h.riffSize, quint32(36 + c.expectDataSize));
        EXPECT_EQ(h.wave, "WAVE");
        EXPECT_EQ(h.fmt, "fmt ");
        EXPECT_EQ(h.fmtSize, 16u);
        EXPECT_EQ(h.format, 1);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.rate, quint32(c.rate));
        EXPECT_EQ(h.bytesPerSecond, c.expectBytesPerSecond);
        EXPECT_EQ(h.blockAlign, c.expectBlockAlign);
        EXPECT_EQ(h.bits, c.bits);
        EXPECT_EQ(h.dataTag, "data");
        EXPECT_EQ(h.dataSize, quint32(c.expectDataSize));
        EXPECT_TRUE(out.mid(44) == fx.rawBytes.mid(c.expectSourceOffset, c.expectDataSize));
    }
}

TEST(TrackWriter, HeaderCarriesComputedBlockAlignNotTheRecordingsOwn)
{
    // An analysis that stored a block align of 8 for 16-bit stereo (a header
    // that says so): the track's header says 4, as its samples are.
    Fixture fx({2, 8000, 16, pattern(3 * 8000 * 4)});
    RecordingFormat raw = fx.raw;
    raw.RawBlockAlign = 8;
    ASSERT_FALSE(WriteTrackFile(raw, 0, 1, fx.track(1)));
    const Header h = parseHeader(readAll(fx.track(1)));
    EXPECT_EQ(h.blockAlign, 4);
    EXPECT_EQ(h.bytesPerSecond, 32000u);
    EXPECT_EQ(h.dataSize, 32000u);

    // Sample data a WAV header cannot describe is refused, not wrapped.
    QBuffer big;
    big.open(QIODevice::WriteOnly);
    EXPECT_FALSE(wavesplit::WriteWaveHeader(big, 2, 44100, 16, 30000LL * 44100));
    EXPECT_EQ(big.size(), 0);
}

TEST(TrackWriter, ReplacesAnOlderLongerFileCompletely)
{
    Fixture fx({1, 11025, 8, pattern(2 * 11025)});
    writeFile(fx.track(1), QByteArray(300000, char(0xFF)));
    ASSERT_FALSE(WriteTrackFile(fx.raw, 0, 1, fx.track(1)));
    const QByteArray out = readAll(fx.track(1));
    EXPECT_EQ(out.size(), 44 + 11025);
    EXPECT_TRUE(out.mid(44) == fx.rawBytes.mid(44, 11025));
}

TEST(TrackWriter, FramesPastTheRecordedDataAreSilence)
{
    // 2.5 s of sound followed by a chunk of non-sound bytes: the track from
    // 2 to 3 s holds the last half second, then half a second of silence,
    // never the trailing chunk.
    struct Case {
        const char* name;
        int channels, bits;
        char silence;
    };
    const Case cases[] = {{"16-bit stereo", 2, 16, 0}, {"8-bit mono", 1, 8, char(0x80)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rate = 8000;
        const qint64 align = c.bits / 8 * c.channels;
        const qint64 second = rate * align;
        Fixture fx({c.channels, rate, c.bits, pattern(second * 5 / 2), 16, QByteArray("LIST") + QByteArray(4000, 'x')});
        ASSERT_FALSE(WriteTrackFile(fx.raw, 2, 3, fx.track(1)));
        const QByteArray out = readAll(fx.track(1));
        ASSERT_EQ(out.size(), 44 + second);
        EXPECT_TRUE(out.mid(44, second / 2) == fx.rawBytes.mid(44 + 2 * second, second / 2));
        EXPECT_TRUE(out.mid(44 + second / 2) == QByteArray(second / 2, c.silence));

        // A track wholly past the end is all silence.
        ASSERT_FALSE(WriteTrackFile(fx.raw, 3, 4, fx.track(2)));
        EXPECT_TRUE(readAll(fx.track(2)).mid(44) == QByteArray(second, c.silence));
    }
}

TEST(TrackWriter, TracksReadBackByAnotherReaderEqualTheSourceFrames)
{
    struct Case {
        const char* name;
        int channels, rate, bits, format;
    };
    const Case cases[]
        = {{"16-bit stereo", 2, 44100, 16, SF_FORMAT_PCM_16}, {"8-bit mono", 1, 11025, 8, SF_FORMAT_PCM_U8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 align = c.bits / 8 * c.channels;
        Fixture fx({c.channels, c.rate, c.bits, pattern(6LL * c.rate * align, 3)});
        ASSERT_FALSE(WriteTrackFile(fx.raw, 2, 5, fx.track(1)));

        SF_INFO info{};
        SNDFILE* sf = sf_open(QFile::encodeName(fx.track(1)).constData(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | c.format);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        ASSERT_EQ(info.frames, 3LL * c.rate);
        std::vector<short> got(size_t(info.frames * info.channels));
        EXPECT_EQ(sf_readf_short(sf, got.data(), info.frames), info.frames);
        sf_close(sf);

        // The source frames from second 2, decoded by hand from the raw bytes.
        const char* src = fx.rawBytes.constData() + 44 + 2LL * c.rate * align;
        std::vector<short> want(got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            if (c.bits == 16)
                want[i] = qFromLittleEndian<qint16>(src + 2 * i);
            else
                want[i] = short((int(quint8(src[i])) - 128) * 256);
        }
        EXPECT_TRUE(got == want);
    }
}

TEST(TrackWriter, WritesEveryTrackInOrderWithItsCaption)
{
    Fixture fx({1, 8000, 8, pattern(11 * 8000)});
    ModuleState m;
    m.TrackFolder = fx.folder;
    m.Raw = fx.raw;
    m.TrackCount = 11;
    m.TrackStart = {0};
    m.TrackEnd = {0};
    for (int i = 0; i < 11; ++i) {
        m.TrackStart.push_back(std::int16_t(i));
        m.TrackEnd.push_back(std::int16_t(i + 1));
    }
    QStringList events;
    wavesplit::TrackProgress progress;
    progress.caption = [&](const QString& caption) { events.append(caption); };
    progress.position = [&](int i) { events.append(QString::number(i)); };
    ASSERT_FALSE(WriteTrackFiles(m, progress));

    QStringList want;
    for (int i = 1; i <= 11; ++i)
        want << QStringLiteral("Copying track %1 of 11.").arg(i) << QString::number(i);
    EXPECT_EQ(events, want);
    EXPECT_EQ(fx.track(11), fx.folder + "Track 11.wav");
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(readAll(fx.track(i)).mid(44) == fx.rawBytes.mid(44 + (i - 1) * 8000, 8000)) << i;
    EXPECT_FALSE(QFile::exists(fx.folder + "Track 12.wav"));
}

TEST(TrackWriter, FailuresNameTheFileAndTheCauseAndKeepTheRecording)
{
    Fixture fx({1, 8000, 8, pattern(4 * 8000)});
    auto threeTracks = [&](const QString& folder) {
        ModuleState m;
        m.TrackFolder = folder;
        m.Raw = fx.raw;
        m.TrackCount = 3;
        m.TrackStart = {0, 0, 1, 2};
        m.TrackEnd = {0, 1, 2, 3};
        return m;
    };
    std::vector<int> positions;
    wavesplit::TrackProgress progress;
    progress.position = [&](int i) { positions.push_back(i); };

    {
        SCOPED_TRACE("the disk fills up at track 2");
        ASSERT_TRUE(QFile::link("/dev/full", fx.track(2)));
        const auto error = WriteTrackFiles(threeTracks(fx.folder), progress);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->file, fx.track(2));
        EXPECT_EQ(error->cause, qt_error_string(ENOSPC));
        EXPECT_EQ(positions, std::vector<int>{1});
        EXPECT_EQ(readAll(fx.track(1)).size(), 44 + 8000); // the track before is whole
        EXPECT_FALSE(QFileInfo::exists(fx.track(2)));      // the broken one is gone
        EXPECT_FALSE(QFileInfo::exists(fx.track(3)));      // nothing after it is tried
    }
    {
        SCOPED_TRACE("the track folder is a file");
        const QString notAFolder = fx.folder + "plain";
        writeFile(notAFolder, "x");
        const auto error = WriteTrackFiles(threeTracks(notAFolder + "/"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->file, notAFolder + "/Track 1.wav");
        EXPECT_FALSE(error->cause.isEmpty());
    }
    {
        SCOPED_TRACE("the raw recording is missing");
        ModuleState m = threeTracks(fx.folder);
        m.Raw.RawSourceFile = fx.folder + "Gone.wav";
        const auto error = WriteTrackFiles(m);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->file, fx.folder + "Gone.wav");
        EXPECT_EQ(error->cause, qt_error_string(ENOENT));
    }
    {
        SCOPED_TRACE("the recording's format was never read");
        QDir(fx.folder).remove("Track 1.wav");
        ModuleState m = threeTracks(fx.folder);
        m.Raw.Valid = false;
        ASSERT_TRUE(WriteTrackFiles(m));
        EXPECT_FALSE(QFileInfo::exists(fx.track(1)));
    }
    {
        SCOPED_TRACE("a track longer than a WAV file can hold");
        RecordingFormat big = fx.raw;
        big.RawSampleRate = 192000;
        big.RawBitsPerSample = 16;
        big.RawChannelMode = "Stereo";
        const auto error = WriteTrackFile(big, 0, 30000, fx.track(3));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->file, fx.track(3));
        EXPECT_FALSE(QFileInfo::exists(fx.track(3)));
    }
    EXPECT_TRUE(readAll(fx.rawPath) == fx.rawBytes);
}

TEST(TrackWriter, CutsFromBeyondTwoGigabytesOfRecording)
{
    // Second 12,200 of CD-quality stereo lies past 2^31 bytes, where 32-bit
    // offsets would wrap. The file is sparse: only the second that is cut
    // holds data.
    QTemporaryDir dir;
    const QString rawPath = dir.filePath("RawRecording.wav");
    const qint64 second = 176400;
    const qint64 start = 44 + 12200 * second;
    const QByteArray wanted = pattern(second, 11);
    {
        RawLayout layout{2, 44100, 16, {}};
        QByteArray header = rawFile(layout);
        const quint32 dataSize = quint32(12300 * second);
        qToLittleEndian(dataSize, header.data() + 40);
        qToLittleEndian(quint32(36 + dataSize), header.data() + 4);
        QFile f(rawPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header);
        ASSERT_TRUE(f.resize(44 + dataSize));
        ASSERT_TRUE(f.seek(start));
        ASSERT_EQ(f.write(wanted), second);
    }
    RecordingFormat raw = formatOf({2, 44100, 16, {}}, rawPath);
    const QString track = dir.filePath("Track 1.wav");
    ASSERT_FALSE(WriteTrackFile(raw, 12200, 12201, track));
    const QByteArray out = readAll(track);
    ASSERT_EQ(out.size(), 44 + second);
    EXPECT_TRUE(out.mid(44) == wanted);
}

TEST(TrackWriter, CopiesLongTracksWholeAlsoAcrossFileSystems)
{
    // A track longer than the stretch of the recording the writer holds at
    // a time, within one file system and into another (where the kernel will
    // not copy on its own, also where the pages line up), comes out whole:
    // by each way of copying, and by the way a run picks after timing them
    // all on its first megabytes.
    QTemporaryDir shm(QStringLiteral("/dev/shm/trackwriter-XXXXXX"));
    struct Case {
        const char* name;
        int rate;
        bool otherFileSystem;
    };
    struct Way {
        const char* name;
        std::optional<wavesplit::CopyWay> way;
    };
    const Way ways[] = {{"timed", std::nullopt},
                        {"kernel", wavesplit::CopyWay::Kernel},
                        {"mapped", wavesplit::CopyWay::Mapped},
                        {"buffered", wavesplit::CopyWay::Buffered}};
    for (const Case& c :
         {Case{"lined up", 65536, false}, Case{"not lined up", 44100, false},
          Case{"lined up, other file system", 65536, true}, Case{"not lined up, other file system", 44100, true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherFileSystem && !shm.isValid())
            continue; // no /dev/shm here
        const qint64 second = qint64(c.rate) * 4;
        Fixture fx({2, c.rate, 16, pattern(62 * second, 5)});
        const QString track = c.otherFileSystem ? shm.filePath("Track 1.wav") : fx.track(1);
        for (const Way& w : ways) {
            SCOPED_TRACE(w.name);
            wavesplit::CopyPlan plan = w.way ? wavesplit::CopyPlan(*w.way) : wavesplit::CopyPlan();
            ASSERT_FALSE(WriteTrackFile(fx.raw, 1, 61, track, &plan));
            const QByteArray out = readAll(track);
            ASSERT_EQ(out.size(), 44 + 60 * second);
            EXPECT_TRUE(out.mid(44) == fx.rawBytes.mid(44 + second, 60 * second));
            // A track that does not line up is timed, and the run keeps
            // the fastest way for its later tracks.
            if (!w.way && c.rate == 44100) {
                EXPECT_TRUE(plan.chosen().has_value());
            }
        }
    }
}
