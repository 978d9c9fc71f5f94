// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ExportJob.h"
#include "exporter/core/Loudness.h"
#include "exporter/core/OutputFormats.h"
#include "exporter/core/Tagging.h"
#include "exporter/core/TrackExport.h"

#include "support/ExporterFixtures.h"
#include "support/FakeCleaner.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <cmath>

using namespace exporter;
using fixtures::Recording;

namespace {

// Encodes a one-colour picture in memory, with `format` naming Qt's image writer ("png", "jpg").
// The default 40 by 30 is what the FLAC test looks for in metaflac's listing, so the two change
// together.
QByteArray imageBytes(const char* format, int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes the picture to "front.<format>" in `folder`, which must exist, and reads it back through
// loadCover, so a test holds the cover as the exporter itself would load it. If loading fails the
// test is marked failed but goes on with an empty cover.
CoverImage coverFrom(const QString& folder, const char* format)
{
    const QString path = QDir(folder).filePath(QStringLiteral("front.%1").arg(format));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(imageBytes(format));
    // Closed before loadCover opens the path by name, so that no bytes are still waiting in the
    // buffer.
    f.close();
    QString error;
    const auto cover = loadCover(path, &error);
    EXPECT_TRUE(cover) << error.toStdString();
    return cover.value_or(CoverImage{});
}

// An album of three tracks with every album field filled, titles coming from the recording's
// playlist. Tests change single fields afterwards. `format` must be an id that formatById knows,
// as its result is dereferenced unchecked.
ExportRequest albumRequest(const Recording& rec, const QString& folder, const QString& format)
{
    const PlaylistResult list = readPlaylist(rec.playlist);
    EXPECT_TRUE(list.ok) << list.error.toStdString();
    ExportRequest r;
    r.playlist = list.playlist;
    r.album = "Night Songs";
    r.albumArtist = "The Examples";
    r.artist = "The Examples";
    r.year = "1987";
    r.genre = "Folk";
    r.disc = 2;
    r.discs = 3;
    // An empty first field leaves the track with the album-wide artist: tracks 1 and 3 are
    // expected to say "The Examples", track 2 "Guest Singer". The second field is the side
    // position that comes back as VINYLTRACK.
    r.tracks = {{"", "A1", ""}, {"Guest Singer", "A2", ""}, {"", "B1", ""}};
    r.folder = folder;
    r.format = *formatById(format);
    return r;
}

// The exit code stays -1 when the program did not start, crashed or ran too long, so a check
// against 0 fails in those cases too.
struct ToolRun {
    int exitCode = -1;
    QString out;
};

// Runs a command line tool to its end, waiting at most 30 seconds. The output is all of standard
// output followed by all of standard error, not interleaved as the tool wrote it, so a failing
// check can print what the tool complained about.
ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

// "NAME=value" lines as metaflac exports them.
QMap<QString, QString> exportedTags(const QString& path)
{
    QMap<QString, QString> tags;
    const ToolRun r = run("metaflac", {"--export-tags-to=-", path});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        // Split at the first "=" only, so a value may hold more of them: "TITLE=a=b" gives "a=b"
        // under TITLE. Lines without a name in front are passed over. Names are put in upper case
        // because Vorbis comment names do not depend on case; if a name comes twice, the last
        // value stays.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            tags.insert(line.left(eq).toUpper(), line.mid(eq + 1));
    }
    return tags;
}

// Turns "5.00 dB" into 5.0 by cutting the three characters of the unit. A missing tag arrives here
// as empty text, which fails the check and then reads as 0.
double gainOf(const QString& text)
{
    EXPECT_TRUE(text.endsWith(" dB")) << text.toStdString();
    return text.chopped(3).toDouble();
}

// Interleaved stereo 16-bit frames of a sine at `dbfs` in both channels.
std::vector<int> sine(double dbfs, double seconds, int rate = 48000, double hz = 1000)
{
    // Decibels to a linear amplitude below full scale: -23 dBFS gives 10^(-1.15) = 0.0708, times
    // 32767 is about 2320. `dbfs` must not be above 0, or the samples no longer fit in 16 bits.
    const double amplitude = std::pow(10.0, dbfs / 20.0) * 32767.0;
    std::vector<int> out;
    const qint64 frames = qint64(seconds * rate);
    for (qint64 i = 0; i < frames; ++i) {
        const int v = int(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// Writes each vector of interleaved stereo samples as a numbered WAV file in `folder`, with a
// playlist that names them, so that a test can choose exact levels where makeRecording brings its
// own sound. `folder` must exist.
Recording recordingOf(const QString& folder, const std::vector<std::vector<int>>& tracks, int rate = 48000)
{
    Recording rec;
    rec.folder = folder;
    rec.title = "Levels";
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        fixtures::Audio a;
        a.sampleRate = rate;
        a.samples = tracks[i];
        const QString path = QDir(folder).filePath(QStringLiteral("Track %1.wav").arg(i + 1));
        fixtures::writeWav(path, a);
        rec.audio.push_back(a);
        rec.names.append(QStringLiteral("Level %1").arg(i + 1));
        rec.trackFiles.append(path);
    }
    rec.playlist = QDir(folder).filePath("Levels.txt");
    QFile f(rec.playlist);
    f.open(QIODevice::WriteOnly);
    // The playlist is flushed to disk when `f` goes out of scope on return, before a caller can
    // read it.
    f.write(fixtures::playlistBytes(rec.title, rec.names, rec.trackFiles));
    return rec;
}

// Measures samples directly with the exporter's meter, as the reference for the gains read back
// from files.
double loudnessOf(const std::vector<int>& stereo, int rate = 48000)
{
    LoudnessMeter m(2, rate);
    std::vector<short> s(stereo.begin(), stereo.end());
    // The meter counts frames, not samples, so the stereo length is halved.
    m.add(s.data(), long(s.size() / 2));
    // Without a loudness the result is NaN, which no EXPECT_NEAR accepts, so a missing measurement
    // cannot pass as a number.
    return m.loudness().value_or(NAN);
}

} // namespace

// Exports three tracks and reads them back with flac and metaflac rather than with the exporter's
// own code, so a mistake shared by its writer and reader would still show. The second title holds
// characters a file name cannot: each of the eight becomes one underscore there, while the TITLE
// tag must keep them.
TEST(AlbumTags, FlacCarriesEveryFieldTheCoverAndReplayGainAsTheCommandLineToolsReadThem)
{
    QTemporaryDir temp;
    const Recording rec
        = fixtures::makeRecording(temp.path(), "Tape", {"Intro", "Song: Who? <1/2> | *\\", "Outro"}, 30000);
    const QString library = temp.filePath("lib");
    ExportRequest request = albumRequest(rec, library, "flac");
    request.cover = coverFrom(temp.path(), "jpg");
    request.musicBrainzAlbumId = "0a1b2c3d-0000-4000-8000-000000000001";
    // Only the second track gets an id, so the loop below can also check that the other two come
    // out without one.
    request.tracks[1].musicBrainzTrackId = "0a1b2c3d-0000-4000-8000-000000000002";
    ExportJob job(request);
    const ExportResult r = job.run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Stops here on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(r.savedFiles.size(), 3);
    // The name the file system refuses is cleaned in the file name only.
    EXPECT_EQ(QFileInfo(r.savedFiles[1]).fileName(), "02 - Song_ Who_ _1_2_ _ __.flac");

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const QString path = r.savedFiles[i];
        EXPECT_EQ(run("flac", {"-t", "-s", path}).exitCode, 0);
        // The audio must come back sample for sample: neither the tags nor the measured gain may
        // touch it.
        EXPECT_EQ(fixtures::asStored(fixtures::decode(path), 16), rec.audio[std::size_t(i)].samples);

        const QMap<QString, QString> tags = exportedTags(path);
        EXPECT_EQ(tags.value("TITLE"), rec.names[i]);
        EXPECT_EQ(tags.value("ARTIST"), i == 1 ? "Guest Singer" : "The Examples");
        EXPECT_EQ(tags.value("ALBUM"), "Night Songs");
        EXPECT_EQ(tags.value("ALBUMARTIST"), "The Examples");
        EXPECT_EQ(tags.value("DATE"), "1987");
        EXPECT_EQ(tags.value("GENRE"), "Folk");
        EXPECT_EQ(tags.value("TRACKNUMBER"), QString::number(i + 1));
        EXPECT_EQ(tags.value("TRACKTOTAL"), "3");
        EXPECT_EQ(tags.value("DISCNUMBER"), "2");
        EXPECT_EQ(tags.value("DISCTOTAL"), "3");
        EXPECT_EQ(tags.value("VINYLTRACK"), QStringList({"A1", "A2", "B1"})[i]);
        EXPECT_EQ(tags.value("MUSICBRAINZ_ALBUMID"), request.musicBrainzAlbumId);
        EXPECT_EQ(tags.value("MUSICBRAINZ_TRACKID"), i == 1 ? request.tracks[1].musicBrainzTrackId : QString());
        // The peak is a linear value with six decimals, 1.000000 being full scale, unlike the
        // gains, which are decibels with two decimals and a sign only when negative.
        EXPECT_TRUE(tags.value("REPLAYGAIN_TRACK_PEAK").contains(QRegularExpression(R"(^[01]\.\d{6}$)")));
        EXPECT_TRUE(tags.value("REPLAYGAIN_TRACK_GAIN").contains(QRegularExpression(R"(^-?\d+\.\d\d dB$)")))
            << tags.value("REPLAYGAIN_TRACK_GAIN").toStdString();
        EXPECT_TRUE(tags.value("REPLAYGAIN_ALBUM_GAIN").contains(QRegularExpression(R"(^-?\d+\.\d\d dB$)")));
        EXPECT_EQ(tags.value("REPLAYGAIN_ALBUM_PEAK"), "1.000000") << "the fixture starts at full scale";
        EXPECT_FALSE(tags.contains("COMMENT")) << "the room kept for the tags is not a tag";

        const ToolRun list = run("metaflac", {"--list", "--block-type=PICTURE", path});
        EXPECT_EQ(list.exitCode, 0);
        EXPECT_TRUE(list.out.contains("type: 3 (Cover (front))")) << list.out.toStdString();
        EXPECT_TRUE(list.out.contains("MIME type: image/jpeg")) << list.out.toStdString();
        EXPECT_TRUE(list.out.contains("width: 40")) << list.out.toStdString();
        EXPECT_TRUE(list.out.contains("height: 30")) << list.out.toStdString();
        // The stored length equals the loaded cover's, so the picture went in as it was and was
        // not encoded again.
        EXPECT_TRUE(list.out.contains(QStringLiteral("data length: %1").arg(request.cover.data.size())));
    }
    // The same cover, as it was, beside the tracks.
    QFile cover(QDir(library).filePath("cover.jpg"));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    EXPECT_EQ(cover.readAll(), request.cover.data);
}

// The tags, the cover and then the album gain go into the room the encoder
// kept in front of the audio: the file keeps its size, so the tag library
// never moved the audio (on a long track, a copy of the whole file).
TEST(AlbumTags, FlacTagsFitInTheRoomKeptWhenEncodingSoTheAudioIsNeverMoved)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Tape", {"Song"}, 44100 * 3);
    // A cover of noise does not shrink when stored, so a miscounted picture shows.
    QImage noise(120, 90, QImage::Format_RGB32);
    // A fixed seed and a plain congruential step, wrapping at 32 bits, give the same picture on
    // every run.
    std::uint32_t seed = 1;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits become red, green and blue; the low bits of such a generator
            // repeat too soon to be noise.
            noise.setPixel(x, y, seed >> 8);
        }
    }
    ASSERT_TRUE(noise.save(temp.filePath("noise.png")));
    QString error;
    const CoverImage bigCover = loadCover(temp.filePath("noise.png"), &error).value_or(CoverImage{});
    // The raw pixels take 120 * 90 * 3 = 32400 bytes, so a PNG above 20000 shows that compression
    // hardly helped. It also catches a cover that failed to load and is empty.
    ASSERT_GT(bigCover.data.size(), 20000) << error.toStdString();

    TrackTags plain;
    plain.title = "Song";
    plain.number = 1;
    TrackTags wide; // every field, in letters of several bytes each
    // One round is 14 characters but 26 bytes in UTF-8, so twelve rounds are 168 characters and
    // 312 bytes. Room counted in characters would fall 144 bytes short for each of the six fields.
    const QString text = QString::fromUtf8("Ünïcödé ☂ 雨の歌 ").repeated(12);
    wide.title = wide.artist = wide.album = wide.albumArtist = wide.genre = wide.position = text;
    wide.year = "1987";
    wide.number = 12;
    wide.count = 12;
    wide.disc = 2;
    wide.discs = 3;
    wide.musicBrainzAlbumId = wide.musicBrainzTrackId = "0a1b2c3d-0000-4000-8000-000000000001";

    const struct {
        const char* name;
        TrackTags tags;
        CoverImage cover;
    } cases[] = {{"plain, no cover", plain, {}}, {"every field and a large cover", wide, bigCover}};
    const OutputFormat flac = *formatById("flac");
    const SourceAudio source = *probeSource(rec.trackFiles[0], &error);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, 0 or 1, is its file name. This needs the loop variable to be a
        // reference into the array; on a copy the subtraction would mean nothing.
        const QString path = temp.filePath(QStringLiteral("%1.flac").arg(&c - cases));
        QFile out(path);
        // NewOnly refuses a file that is already there, so each case needs its own name.
        ASSERT_TRUE(out.open(QIODevice::ReadWrite | QIODevice::NewOnly));
        LoudnessMeter meter(source.channels, source.sampleRate);
        // The room is worked out from the same tags and cover that writeTags gets below; if they
        // differed, the sizes compared here would prove nothing. The meter is fed during this
        // call, so its values are read only afterwards. An empty string means success.
        ASSERT_EQ(writeTrack(rec.trackFiles[0], out, flac,
                             *losslessSubtype(flac, source.format, source.channels, source.sampleRate), c.tags, {},
                             &meter, tagRoomToReserve(flac, c.tags, c.cover)),
                  QString());
        // Closed first, so that the size read next, the one both later writes must keep, is that
        // of the complete file.
        out.close();
        const qint64 encoded = QFileInfo(path).size();

        ReplayGainValues gain;
        gain.trackLoudness = meter.loudness();
        gain.trackPeak = meter.peak();
        // Tags, cover and track gain go in first and the album gain in a second write, so the size
        // is checked after each: the second write has to find room as well.
        ASSERT_EQ(writeTags(path, flac, c.tags, c.cover, &gain), QString());
        EXPECT_EQ(QFileInfo(path).size(), encoded);
        gain.albumLoudness = -70.0; // the widest gain text there is
        gain.albumPeak = 1.0;
        ASSERT_EQ(writeAlbumGain(path, flac, gain), QString());
        EXPECT_EQ(QFileInfo(path).size(), encoded);

        EXPECT_EQ(run("flac", {"-t", "-s", path}).exitCode, 0);
        EXPECT_EQ(fixtures::asStored(fixtures::decode(path), 16), rec.audio[0].samples);
        const QMap<QString, QString> tags = exportedTags(path);
        EXPECT_EQ(tags.value("TITLE"), c.tags.title);
        // The target is -18, so -18 - (-70) = 52.00.
        EXPECT_EQ(tags.value("REPLAYGAIN_ALBUM_GAIN"), "52.00 dB");
        EXPECT_FALSE(tags.contains("COMMENT"));
        const ToolRun list = run("metaflac", {"--list", "--block-type=PICTURE", path});
        // One comparison serves both cases: the large picture must be listed when the case has a
        // cover and must be absent when it has none.
        EXPECT_EQ(list.out.contains(QStringLiteral("data length: %1").arg(bigCover.data.size())), !c.cover.isEmpty())
            << list.out.toStdString();
    }
}

// The same album as WAV and as AIFF, read back with TagLib directly. The second track is the one
// looked at, because it has an artist of its own.
TEST(AlbumTags, WavAndAiffCarryTheFieldsInId3AndTheTagLibraryReadsThemBack)
{
    for (const QString format : {"wav", "aiff"}) {
        SCOPED_TRACE(format.toStdString());
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Tape", {"Intro", "Song", "Outro"});
        const QString library = temp.filePath("lib");
        ExportRequest request = albumRequest(rec, library, format);
        request.cover = coverFrom(temp.path(), "png");
        const ExportResult r = ExportJob(request).run();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const QString path = r.savedFiles.value(1);
        EXPECT_EQ(fixtures::asStored(fixtures::decode(path), 16), rec.audio[1].samples);

        // Kept in a variable because both files below are opened from its bytes.
        const QByteArray name = QFile::encodeName(path);
        TagLib::RIFF::WAV::File wav(name.constData());
        TagLib::RIFF::AIFF::File aiff(name.constData());
        // The tag belongs to its file object, so `wav` and `aiff` have to outlive every use of
        // `id3`. Both are opened on the same path, but only the one that matches the format is
        // asked for its tag.
        TagLib::ID3v2::Tag* id3 = format == "wav" ? wav.ID3v2Tag() : aiff.tag();
        ASSERT_TRUE(id3);
        const TagLib::PropertyMap p = id3->properties();
        // A missing field gives an empty string, so it shows as a failed comparison instead of
        // reading the front of an empty list.
        auto value = [&](const char* key) {
            return p.contains(key) ? QString::fromStdString(p[key].front().to8Bit(true)) : QString();
        };
        EXPECT_EQ(value("TITLE"), "Song");
        EXPECT_EQ(value("ARTIST"), "Guest Singer");
        EXPECT_EQ(value("ALBUM"), "Night Songs");
        EXPECT_EQ(value("ALBUMARTIST"), "The Examples");
        EXPECT_EQ(value("DATE"), "1987");
        EXPECT_EQ(value("GENRE"), "Folk");
        // ID3 keeps number and total in one text, "2/3", where the FLAC file has TRACKNUMBER and
        // TRACKTOTAL apart. The disc reads the same here only because it is also the second of
        // three.
        EXPECT_EQ(value("TRACKNUMBER"), "2/3");
        EXPECT_EQ(value("DISCNUMBER"), "2/3");
        EXPECT_EQ(value("VINYLTRACK"), "A2");
        EXPECT_FALSE(value("REPLAYGAIN_TRACK_GAIN").isEmpty());
        EXPECT_FALSE(value("REPLAYGAIN_ALBUM_GAIN").isEmpty());
        const TagLib::ID3v2::FrameList pictures = id3->frameListMap()["APIC"];
        ASSERT_EQ(pictures.size(), 1u);
        // The frame list holds base class pointers; the cast gives null if the frame was not
        // parsed as a picture, and the next line stops the test then.
        const auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
        ASSERT_TRUE(apic);
        EXPECT_EQ(apic->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        EXPECT_EQ(apic->mimeType(), "image/png");
        EXPECT_EQ(apic->picture().size(), unsigned(request.cover.data.size()));
        EXPECT_TRUE(QFile::exists(QDir(library).filePath("cover.png")));
    }
}

TEST(AlbumTags, TheLoudnessOfEbuTech3341CaseOneIsMinus23AndItsGainIsWrittenNotApplied)
{
    // A 1 kHz sine at -23 dBFS in both channels reads -23.0 LUFS.
    EXPECT_NEAR(loudnessOf(sine(-23, 20)), -23.0, 0.1);

    QTemporaryDir temp;
    // Twenty seconds of sine, then five seconds of digital silence as a second track.
    const Recording rec = recordingOf(temp.path(), {sine(-23, 20), std::vector<int>(2 * 48000 * 5, 0)});
    ExportRequest request = albumRequest(rec, temp.filePath("lib"), "flac");
    // albumRequest describes three tracks and this recording has two, so the details are dropped.
    request.tracks.clear();
    const ExportResult r = ExportJob(request).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    const QMap<QString, QString> sineTags = exportedTags(r.savedFiles.value(0));
    EXPECT_NEAR(gainOf(sineTags.value("REPLAYGAIN_TRACK_GAIN")), 5.0, 0.1); // -18 - (-23)
    // The peak is linear: 10^(-23 / 20) is about 0.0708.
    EXPECT_NEAR(sineTags.value("REPLAYGAIN_TRACK_PEAK").toDouble(), std::pow(10.0, -23 / 20.0), 0.001);
    EXPECT_EQ(fixtures::decode(r.savedFiles.value(0)).samples.size(), rec.audio[0].samples.size());
    EXPECT_EQ(fixtures::asStored(fixtures::decode(r.savedFiles.value(0)), 16), rec.audio[0].samples)
        << "the gain is only a tag";

    // Silence has no loudness to correct: no track gain at all (libebur128
    // gives minus infinity), while the album's comes from the sine alone.
    const QMap<QString, QString> silentTags = exportedTags(r.savedFiles.value(1));
    EXPECT_FALSE(silentTags.contains("REPLAYGAIN_TRACK_GAIN"));
    EXPECT_FALSE(silentTags.contains("REPLAYGAIN_TRACK_PEAK"));
    // The loudness gate leaves the silence out. Averaged over all 25 seconds, the album would read
    // about 1 dB quieter and the gain would be near 6 instead of 5.
    EXPECT_NEAR(gainOf(silentTags.value("REPLAYGAIN_ALBUM_GAIN")), 5.0, 0.1);
}

TEST(AlbumTags, TheAlbumGainIsTheLoudnessOfTheTracksPlayedOneAfterTheOther)
{
    // Levels, lengths and pitches all differ, so neither an average of the three track loudnesses
    // nor a sum that ignores length would match. The -30 dBFS track lies more than 10 dB under the
    // mean of the whole, so the relative gate leaves its forty seconds out.
    const std::vector<std::vector<int>> tracks
        = {sine(-12, 30, 44100, 440), sine(-30, 40, 44100, 1000), sine(-20, 20, 44100, 3000)};
    std::vector<int> whole;
    for (const auto& t : tracks)
        whole.insert(whole.end(), t.begin(), t.end());
    // The reference: all samples end to end through a single meter.
    const double concatenated = loudnessOf(whole, 44100);

    QTemporaryDir temp;
    const Recording rec = recordingOf(temp.path(), tracks, 44100);
    ExportRequest request = albumRequest(rec, temp.filePath("lib"), "flac");
    const ExportResult r = ExportJob(request).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    for (int i = 0; i < 3; ++i) {
        const QMap<QString, QString> tags = exportedTags(r.savedFiles.value(i));
        // Every track must carry the same album gain, whatever its own level.
        EXPECT_NEAR(gainOf(tags.value("REPLAYGAIN_ALBUM_GAIN")), -18 - concatenated, 0.05) << i;
        // The album's peak is that of its loudest track, 10^(-12 / 20) or about 0.251, also in the
        // two quieter files.
        EXPECT_NEAR(tags.value("REPLAYGAIN_ALBUM_PEAK").toDouble(), std::pow(10.0, -12 / 20.0), 0.001);
        // The tag is rounded to two decimals, which alone can be off by 0.005, so 0.01 is about as
        // narrow as this check can be.
        EXPECT_NEAR(gainOf(tags.value("REPLAYGAIN_TRACK_GAIN")), -18 - loudnessOf(tracks[std::size_t(i)], 44100), 0.01);
    }
    // The quiet track's own gain would lift it far more than the album's:
    // the album gain keeps the balance between the tracks.
    EXPECT_GT(gainOf(exportedTags(r.savedFiles.value(1)).value("REPLAYGAIN_TRACK_GAIN")) - (-18 - concatenated), 10);
}

TEST(AlbumTags, WithoutReplayGainNoGainFieldIsWritten)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Tape", {"Intro"});
    ExportRequest request = albumRequest(rec, temp.filePath("lib"), "flac");
    request.replayGain = false;
    const ExportResult r = ExportJob(request).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QMap<QString, QString> tags = exportedTags(r.savedFiles.value(0));
    // Shows that tags were written at all; without it, a file with no tags would pass the loop
    // below.
    EXPECT_EQ(tags.value("TITLE"), "Intro");
    for (const QString& key : tags.keys())
        EXPECT_FALSE(key.startsWith("REPLAYGAIN")) << key.toStdString();
}

TEST(AlbumTags, ACoverThatIsNotAUsableImageIsRefusedWithAMessage)
{
    QTemporaryDir temp;
    // The file is closed when the lambda returns, so its bytes are on disk before loadCover sees
    // the path.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(temp.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString text = write("notes.jpg", "these are not pixels");
    // Sixty bytes keep the PNG signature and the header chunk (8 + 25 bytes) but not the whole
    // picture, so the type is recognised and only the decoding fails. That is why this case
    // expects a different message from the text file.
    const QString cut = write("cut.png", imageBytes("png").left(60));
    // A GIF signature, refused for its type even though GIF is an image format.
    const QString gif = write("anim.gif", QByteArray("GIF89a") + QByteArray(40, '\0'));
    QFile huge(temp.filePath("huge.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Begins as a real JPEG and is then stretched to one byte over the limit, so that the size is
    // the only reason to refuse it.
    huge.write(imageBytes("jpg"));
    ASSERT_TRUE(huge.resize(kLargestCover + 1));
    huge.close();

    struct Case {
        QString path;
        QString says;
    };
    for (const Case& c : {Case{text, "is not a PNG or JPEG image"}, Case{gif, "is not a PNG or JPEG image"},
                          Case{cut, "cannot be read as an image"}, Case{huge.fileName(), "can be at most 16 MiB"},
                          Case{temp.filePath("gone.png"), "does not exist"}}) {
        QString error;
        EXPECT_FALSE(loadCover(c.path, &error)) << c.path.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        // The message must name the file as well as the reason.
        EXPECT_TRUE(error.contains(QFileInfo(c.path).fileName())) << error.toStdString();
    }

    // A PNG named ".jpg" is labelled by what it is.
    const QString misnamed = write("front.jpg", imageBytes("png"));
    QString error;
    const auto cover = loadCover(misnamed, &error);
    ASSERT_TRUE(cover) << error.toStdString();
    EXPECT_EQ(cover->mimeType, "image/png");
    // The name the cover gets beside the tracks follows the detected type too, not the suffix it
    // came with.
    EXPECT_EQ(cover->fileName, "cover.png");
}

TEST(AlbumTags, FormatsWithoutRoomForTagsSayWhatTheyCannotKeep)
{
    EXPECT_TRUE(fieldsNotKept(*formatById("flac")).isEmpty());
    EXPECT_TRUE(fieldsNotKept(*formatById("wav")).isEmpty());
    EXPECT_TRUE(fieldsNotKept(*formatById("aiff")).isEmpty());
    // Goes through the exporter's own list, so a format added there is checked without a change
    // here. Formats tagged after the audio are skipped; the three named above must keep every
    // field.
    for (const OutputFormat& f : outputFormats()) {
        if (tagsWrittenAfterAudio(f))
            continue;
        SCOPED_TRACE(f.id.toStdString());
        EXPECT_TRUE(fieldsNotKept(f).contains("cover"));
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Tape", {"Intro"});
        ExportRequest request = albumRequest(rec, temp.filePath("lib"), f.id);
        request.cover = coverFrom(temp.path(), "png");
        const ExportResult r = ExportJob(request).run();
        // A cover the format cannot hold is no error: the export still has to succeed.
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        // What it does keep, it keeps.
        if (!fieldsNotKept(f).contains("title")) {
            EXPECT_EQ(fixtures::tag(r.savedFiles.value(0), SF_STR_TITLE), "Intro");
            EXPECT_EQ(fixtures::tag(r.savedFiles.value(0), SF_STR_ALBUM), "Night Songs");
            EXPECT_EQ(fixtures::tag(r.savedFiles.value(0), SF_STR_GENRE), "Folk");
        }
    }
}

// ReplayGain is measured on the sound as saved: a clean-up that halves the
// level (6.02 dB) raises the gain by as much.
TEST(AlbumTags, TheGainOfACleanedTrackIsMeasuredOnTheCleanedSound)
{
    QTemporaryDir temp;
    const Recording rec = recordingOf(temp.path(), {sine(-23, 20)});
    ExportRequest request = albumRequest(rec, temp.filePath("lib"), "flac");
    request.tracks.clear();
    ExportJob job(request);
    // The factory is given the log's address, so the log has to live until run() has returned.
    fixtures::CleanerLog log;
    job.makeCleaner = fixtures::FakeCleaner::factory(&log);
    const ExportResult r = job.run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QMap<QString, QString> tags = exportedTags(r.savedFiles.value(0));
    // The sine at -23 comes out at -29.02 after halving, so the gain is -18 + 29.02 = 11.02. A
    // gain measured before the clean-up would still read 5.
    EXPECT_NEAR(gainOf(tags.value("REPLAYGAIN_TRACK_GAIN")), 5.0 + 6.02, 0.1);
    EXPECT_NEAR(gainOf(tags.value("REPLAYGAIN_ALBUM_GAIN")), 5.0 + 6.02, 0.1);
    // Half of 0.0708, about 0.035: the peak is taken from the cleaned sound as well.
    EXPECT_NEAR(tags.value("REPLAYGAIN_TRACK_PEAK").toDouble(), std::pow(10.0, -23 / 20.0) / 2, 0.001);
}
