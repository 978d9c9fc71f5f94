// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ExportJob.h"
#include "exporter/core/OutputFormats.h"
#include "handoff/UnsavedRecordings.h"

#include "support/ExporterFixtures.h"
#include "support/FakeCleaner.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace exporter;
using fixtures::Recording;

namespace {

ExportRequest requestFor(const Recording& rec, const QString& folder, const QString& format = "flac")
{
    const PlaylistResult list = readPlaylist(rec.playlist);
    EXPECT_TRUE(list.ok) << list.error.toStdString();
    ExportRequest r;
    r.playlist = list.playlist;
    r.album = list.playlist.title;
    r.artist = "The Examples";
    r.year = "1979";
    r.folder = folder;
    r.format = *formatById(format);
    return r;
}

bool allExist(const QStringList& paths)
{
    for (const QString& p : paths) {
        if (!QFile::exists(p))
            return false;
    }
    return true;
}

// What a failed save must leave: every track file and the playlist as they
// were, and no unfinished file in the library.
void expectNothingLost(const Recording& rec, const QString& library)
{
    EXPECT_TRUE(allExist(rec.trackFiles)) << "the track files stay";
    EXPECT_TRUE(QFile::exists(rec.playlist)) << "the playlist stays";
    for (std::size_t i = 0; i < rec.audio.size(); ++i) {
        if (QFile::exists(rec.trackFiles[qsizetype(i)])) {
            const auto d = fixtures::decode(rec.trackFiles[qsizetype(i)]);
            EXPECT_EQ(fixtures::asStored(d, rec.audio[i].bits), rec.audio[i].samples) << "track file " << i + 1;
        }
    }
    for (const QString& f : fixtures::filesIn(library))
        EXPECT_FALSE(f.endsWith(".part")) << "an unfinished file was left: " << f.toStdString();
}

// Writes through a real file but lets a test make it fail or lie.
class TroubledFile : public QFile {
public:
    enum Trouble { FillsUp, FlipsAByte };
    TroubledFile(const QString& path, Trouble trouble, qint64 at) : QFile(path), trouble_(trouble), at_(at) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 from = pos();
        if (trouble_ == FillsUp && from + len > at_) {
            const qint64 room = std::max<qint64>(at_ - from, 0);
            if (room > 0)
                QFile::writeData(data, room);
            setErrorString("No space left on device");
            return room > 0 ? room : -1;
        }
        if (trouble_ == FlipsAByte && from <= at_ && at_ < from + len) {
            QByteArray copy(data, len);
            copy[at_ - from] = char(copy[at_ - from] ^ 0x10);
            return QFile::writeData(copy.constData(), len);
        }
        return QFile::writeData(data, len);
    }

private:
    Trouble trouble_;
    qint64 at_;
};

// Opens troubled files for the tracks whose file name starts with `prefix`.
auto troubledFor(const QString& prefix, TroubledFile::Trouble trouble, qint64 at)
{
    return [=](const QString& path, QString* error) -> std::unique_ptr<QIODevice> {
        if (!QFileInfo(path).fileName().startsWith("." + prefix))
            return openNewFile(path, error);
        auto f = std::make_unique<TroubledFile>(path, trouble, at);
        if (!f->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            *error = f->errorString();
            return nullptr;
        }
        return f;
    };
}

} // namespace

TEST(ExportJob, SavesThreeTracksAsFlacAndWavSampleForSampleWithTheirTags)
{
    for (const QString format : {"flac", "wav"}) {
        SCOPED_TRACE(format.toStdString());
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song, take 2", "Outro"});
        const QString library = temp.filePath("Music/Side A");
        ExportJob job(requestFor(rec, library, format));
        std::vector<ExportProgress> seen;
        const ExportResult r = job.run([&](const ExportProgress& p) { seen.push_back(p); });
        ASSERT_TRUE(r.ok) << r.message.toStdString();

        const QStringList expected = {"01 - Intro." + format, "02 - Song, take 2." + format, "03 - Outro." + format};
        EXPECT_EQ(fixtures::filesIn(library), expected);
        ASSERT_EQ(r.savedFiles.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString path = QDir(library).filePath(expected[i]);
            EXPECT_EQ(r.savedFiles[i], path);
            const fixtures::Decoded d = fixtures::decode(path);
            ASSERT_TRUE(d.ok) << i;
            EXPECT_EQ(d.major, format == "flac" ? SF_FORMAT_FLAC : SF_FORMAT_WAV);
            EXPECT_EQ(d.subtype, SF_FORMAT_PCM_16);
            EXPECT_EQ(d.channels, 2);
            EXPECT_EQ(d.sampleRate, 44100);
            EXPECT_EQ(fixtures::asStored(d, 16), rec.audio[std::size_t(i)].samples) << "track " << i + 1;
            EXPECT_EQ(fixtures::tag(path, SF_STR_TITLE), rec.names[i]);
            EXPECT_EQ(fixtures::tag(path, SF_STR_ALBUM), "Side A");
            EXPECT_EQ(fixtures::tag(path, SF_STR_ARTIST), "The Examples");
            EXPECT_EQ(fixtures::tag(path, SF_STR_DATE), "1979");
            if (format == "flac") { // a plain number, the count in TRACKTOTAL
                EXPECT_EQ(fixtures::tag(path, SF_STR_TRACKNUMBER), QString::number(i + 1));
            }
        }

        // Checked and saved: the recording's temporary files are gone.
        EXPECT_TRUE(r.temporariesRemoved) << r.cleanupNote.toStdString();
        for (const QString& f : rec.trackFiles)
            EXPECT_FALSE(QFile::exists(f));
        EXPECT_FALSE(QFile::exists(rec.playlist));

        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i].overallFraction, seen[i - 1].overallFraction);
        EXPECT_DOUBLE_EQ(seen.back().overallFraction, 1.0);
        for (const ExportProgress& p : seen) {
            EXPECT_GE(p.track, 1);
            EXPECT_LE(p.track, 3);
            EXPECT_EQ(p.trackCount, 3);
        }
    }
}

TEST(ExportJob, EveryOfferedFormatHoldsSixteenBitStereoAndEightBitMonoExactly)
{
    ASSERT_GE(outputFormats().size(), 2u);
    EXPECT_EQ(outputFormats()[0].id, "flac");
    EXPECT_EQ(outputFormats()[1].id, "wav");
    for (const OutputFormat& format : outputFormats()) {
        for (const int bits : {16, 8}) {
            SCOPED_TRACE(format.id.toStdString() + " " + std::to_string(bits));
            QTemporaryDir temp;
            const int channels = bits == 8 ? 1 : 2;
            const Recording rec = fixtures::makeRecording(temp.path(), "T", {"One"}, 5000, channels, bits);
            ExportRequest request = requestFor(rec, temp.filePath("out"), format.id);
            request.removeTemporaries = false;
            const ExportResult r = ExportJob(request).run();
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            const fixtures::Decoded d = fixtures::decode(r.savedFiles.value(0));
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.channels, channels);
            EXPECT_EQ(fixtures::asStored(d, bits), rec.audio[0].samples);
        }
    }
}

TEST(ExportJob, NamesWithCharactersFileSystemsRefuseAreSavedUnderCleanNamesAndKeepTheirTitles)
{
    QTemporaryDir temp;
    // (The wizard never writes a double quote into a name: the playlist
    // format has no way to hold one.)
    const QStringList names = {"AC/DC: Live?", "a<b>|c*d?", "   ", "back\\slash\ttab", "Same", "Same"};
    const Recording rec = fixtures::makeRecording(temp.path(), "Odd", names, 2000);
    const QString library = temp.filePath("lib");
    const ExportResult r = ExportJob(requestFor(rec, library, "wav")).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QStringList expected = {"01 - AC_DC_ Live_.wav",   "02 - a_b__c_d_.wav", "03 - Track 3.wav",
                                  "04 - back_slash_tab.wav", "05 - Same.wav",      "06 - Same.wav"};
    EXPECT_EQ(fixtures::filesIn(library), expected);
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(fixtures::tag(QDir(library).filePath(expected[i]), SF_STR_TITLE),
                  names[i].trimmed().isEmpty() ? QString("Track %1").arg(i + 1) : names[i]);
        EXPECT_EQ(fixtures::asStored(fixtures::decode(QDir(library).filePath(expected[i])), 16),
                  rec.audio[std::size_t(i)].samples);
    }
}

TEST(ExportJob, AMissingOrUnreadableTrackFileStopsTheSaveBeforeAnythingIsWritten)
{
    const struct {
        const char* label;
        QByteArray replacement;
        const char* expected;
    } cases[] = {
        {"missing", {}, "does not exist"},
        {"not audio", "this is not a wave file", "cannot be read as audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir temp;
        Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song", "Outro"});
        QFile::remove(rec.trackFiles[1]);
        if (!c.replacement.isNull()) {
            QFile f(rec.trackFiles[1]);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.replacement);
        }
        const QString library = temp.filePath("lib");
        const ExportResult r = ExportJob(requestFor(rec, library)).run();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failedTrack, 2);
        EXPECT_TRUE(r.message.contains("Track 2 (\"Song\")")) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(rec.trackFiles[1])) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.expected)) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(library)) << "nothing was written, not even the folder";
        EXPECT_TRUE(QFile::exists(rec.trackFiles[0]) && QFile::exists(rec.trackFiles[2])
                    && QFile::exists(rec.playlist));
    }
}

TEST(ExportJob, AFolderThatCannotBeCreatedIsReportedAndNothingIsRemoved)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"});
    // A plain file where a folder would have to be: no user, root included,
    // can make a folder inside it.
    QFile blocker(temp.filePath("not a folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString library = temp.filePath("not a folder/Side A");
    const ExportResult r = ExportJob(requestFor(rec, library)).run();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("cannot be created")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(library)) << r.message.toStdString();
    expectNothingLost(rec, temp.filePath("none"));
}

TEST(ExportJob, ADiskThatFillsUpPartWayFailsThatTrackAndKeepsTheRecording)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song", "Outro"}, 44100);
    const QString library = temp.filePath("small disk");
    QDir().mkpath(library);
    // A real, small file system: about one and a half tracks fit.
    if (::mount("tmpfs", QFile::encodeName(library).constData(), "tmpfs", 0, "size=280k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(library)};

    ExportJob job(requestFor(rec, library, "wav"));
    job.parallelTracks = 1; // one track after the other, so the disk fills in track 2
    const ExportResult r = job.run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedTrack, 2);
    EXPECT_TRUE(r.message.contains("No space left on device")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("Track 2 (\"Song\")")) << r.message.toStdString();
    EXPECT_EQ(fixtures::filesIn(library), QStringList{"01 - Intro.wav"});
    EXPECT_EQ(r.savedFiles, QStringList{QDir(library).filePath("01 - Intro.wav")});
    EXPECT_EQ(fixtures::asStored(fixtures::decode(r.savedFiles.value(0)), 16), rec.audio[0].samples);
    expectNothingLost(rec, library);
}

TEST(ExportJob, AWriteThatFailsPartWayEndsTheSaveInTrackOrderWhileTracksRunSideBySide)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song", "Outro", "Coda"}, 44100);
    const QString library = temp.filePath("lib");
    ExportJob job(requestFor(rec, library));
    job.parallelTracks = 2;
    // Track 2 runs out of room only once the other worker has finished and
    // checked track 3 and begun track 4: a later track is ready first, and
    // still must not be kept.
    static std::atomic<bool> laterTrackDone;
    laterTrackDone = false;
    struct SlowFullFile : TroubledFile {
        using TroubledFile::TroubledFile;
        qint64 writeData(const char* data, qint64 len) override
        {
            while (!laterTrackDone)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return TroubledFile::writeData(data, len);
        }
    };
    job.openOutput = [](const QString& path, QString* error) -> std::unique_ptr<QIODevice> {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(".04 - "))
            laterTrackDone = true;
        if (!name.startsWith(".02 - "))
            return openNewFile(path, error);
        auto f = std::make_unique<SlowFullFile>(path, TroubledFile::FillsUp, 30000);
        f->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered);
        return f;
    };
    const ExportResult r = job.run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedTrack, 2);
    EXPECT_TRUE(r.message.contains("No space left on device")) << r.message.toStdString();
    // And where they are.
    EXPECT_TRUE(r.message.endsWith("temporary files were kept in \"" + temp.path() + "\".")) << r.message.toStdString();
    // Track 1 was saved whole; nothing after the failed track is kept.
    EXPECT_EQ(fixtures::filesIn(library), QStringList{"01 - Intro.flac"});
    EXPECT_EQ(r.savedFiles, QStringList{QDir(library).filePath("01 - Intro.flac")});
    EXPECT_EQ(fixtures::asStored(fixtures::decode(QDir(library).filePath("01 - Intro.flac")), 16),
              rec.audio[0].samples);
    expectNothingLost(rec, library);
}

TEST(ExportJob, AFileThatDoesNotReadBackAsItsSourceIsNeverGivenItsName)
{
    for (const QString format : {"wav", "flac"}) {
        SCOPED_TRACE(format.toStdString());
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"});
        const QString library = temp.filePath("lib");
        ExportJob job(requestFor(rec, library, format));
        job.openOutput = troubledFor("01 - ", TroubledFile::FlipsAByte, 40000);
        const ExportResult r = job.run();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failedTrack, 1);
        EXPECT_TRUE(r.message.contains("Track 1 (\"Intro\")")) << r.message.toStdString();
        if (format == "wav") {
            EXPECT_TRUE(r.message.contains("differs from the track at frame")) << r.message.toStdString();
        }
        EXPECT_FALSE(QFile::exists(QDir(library).filePath("01 - Intro." + format)));
        expectNothingLost(rec, library);
    }
}

TEST(ExportJob, FilesAlreadyInTheFolderAreRefusedReplacedOrKeptBeside)
{
    QTemporaryDir temp;
    const QString library = temp.filePath("lib");
    QDir().mkpath(library);
    const QString old = QDir(library).filePath("01 - Intro.flac");
    auto writeOld = [&] {
        QFile f(old);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("an older recording");
    };
    auto oldIsIntact = [&] {
        QFile f(old);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "an older recording";
    };
    writeOld();

    QDir().mkpath(temp.filePath("rec1"));
    const Recording rec = fixtures::makeRecording(temp.filePath("rec1"), "Side A", {"Intro", "Song"});
    {
        ExportJob job(requestFor(rec, library));
        EXPECT_EQ(job.existingFiles(), QStringList{"01 - Intro.flac"});
        const ExportResult r = job.run();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains("\"01 - Intro.flac\" is already in the folder")) << r.message.toStdString();
        EXPECT_TRUE(oldIsIntact());
        EXPECT_EQ(fixtures::filesIn(library), QStringList{"01 - Intro.flac"});
        expectNothingLost(rec, library);
    }
    {
        ExportJob job(requestFor(rec, library));
        job.setExistingFiles(ExistingFiles::KeepBoth);
        const ExportResult r = job.run();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(oldIsIntact());
        EXPECT_EQ(fixtures::filesIn(library),
                  (QStringList{"01 - Intro (2).flac", "01 - Intro.flac", "02 - Song.flac"}));
        EXPECT_EQ(fixtures::asStored(fixtures::decode(QDir(library).filePath("01 - Intro (2).flac")), 16),
                  rec.audio[0].samples);
    }
    QDir().mkpath(temp.filePath("rec2"));
    const Recording again = fixtures::makeRecording(temp.filePath("rec2"), "Side A", {"Intro", "Song"});
    {
        ExportJob job(requestFor(again, library));
        job.setExistingFiles(ExistingFiles::Replace);
        const ExportResult r = job.run();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(fixtures::asStored(fixtures::decode(old), 16), again.audio[0].samples);
        EXPECT_EQ(fixtures::filesIn(library).size(), 3);
    }
}

TEST(ExportJob, TrackFilesThatAreNotTheRecordingsOwnAreNeverRemoved)
{
    QTemporaryDir temp;
    // A hand-written playlist naming someone's own recordings elsewhere.
    QDir().mkpath(temp.filePath("mine"));
    const QString song = temp.filePath("mine/favourite.wav");
    ASSERT_TRUE(fixtures::writeWav(song, fixtures::makeAudio(7, 3000)));
    Recording rec;
    rec.playlist = temp.filePath("list.txt");
    rec.trackFiles = {song};
    QFile f(rec.playlist);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fixtures::playlistBytes("Mine", {"Favourite"}, {song}));
    f.close();

    const ExportResult r = ExportJob(requestFor(rec, temp.filePath("lib"))).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_FALSE(r.temporariesRemoved);
    EXPECT_FALSE(r.cleanupNote.isEmpty());
    EXPECT_TRUE(QFile::exists(song));
    EXPECT_TRUE(QFile::exists(rec.playlist));
}

TEST(ExportJob, StoppingPartWayLosesNothing)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song", "Outro"}, 200000);
    const QString library = temp.filePath("lib");
    std::atomic<bool> stop{false};
    const ExportResult r = ExportJob(requestFor(rec, library))
                               .run(
                                   [&](const ExportProgress& p) {
                                       if (p.overallFraction > 0.1)
                                           stop = true;
                                   },
                                   &stop);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("stopped")) << r.message.toStdString();
    expectNothingLost(rec, library);
}

TEST(ExportJob, AHandOffsOwnFolderGoesWithItsLastFileOnceSaved)
{
    QTemporaryDir work;
    const QString handOff = output::newHandoffFolder(work.path());
    const Recording rec = fixtures::makeRecording(handOff, "Side A", {"Intro"});
    const ExportResult r = ExportJob(requestFor(rec, work.filePath("Music/Side A"), "wav")).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.temporariesRemoved);
    EXPECT_FALSE(QFileInfo::exists(handOff));
    EXPECT_TRUE(QFileInfo(work.path()).isDir());
}

// With a clean-up chosen, every track goes through its own cleaner, the
// saved files hold what the cleaners gave and pass their check, the
// progress covers the cleaning too, and the track files stay as recorded
// until the album is safely saved.
TEST(ExportJob, ACleanedAlbumIsSavedAsCleanedAndCheckedWhileTheTrackFilesStayAsRecorded)
{
    for (const QString format : {"flac", "wav"}) {
        SCOPED_TRACE(format.toStdString());
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"}, 70000);
        const QString library = temp.filePath("lib");
        ExportRequest request = requestFor(rec, library, format);
        request.removeTemporaries = false;
        ExportJob job(request);
        fixtures::CleanerLog log;
        job.makeCleaner = fixtures::FakeCleaner::factory(&log);
        std::vector<ExportProgress> seen;
        const ExportResult r = job.run([&](const ExportProgress& p) { seen.push_back(p); });
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(log.made, 2);
        ASSERT_EQ(r.savedFiles.size(), 2);
        for (int i = 0; i < 2; ++i) {
            std::vector<int> expected;
            for (int s : rec.audio[std::size_t(i)].samples)
                expected.push_back(fixtures::FakeCleaner::expected(s, 16));
            EXPECT_EQ(fixtures::asStored(fixtures::decode(r.savedFiles[i]), 16), expected) << "track " << i + 1;
        }
        expectNothingLost(rec, library);

        ASSERT_FALSE(seen.empty());
        int halfway = 0; // reports of the first track between its analysis and its check
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i].overallFraction, seen[i - 1].overallFraction);
        for (const ExportProgress& p : seen)
            halfway += p.track == 1 && p.trackFraction > 0.1 && p.trackFraction < 0.7;
        EXPECT_GT(halfway, 0);
        EXPECT_DOUBLE_EQ(seen.back().overallFraction, 1.0);
    }

    // The real clean-up, all of it on, saves and checks an album too.
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side B", {"One", "Two"});
    ExportRequest request = requestFor(rec, temp.filePath("lib"));
    request.cleanup = {ClickStrength::Strong, HumMode::Auto, true};
    const ExportResult r = ExportJob(request).run();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.savedFiles.size(), 2);
}

// A track whose cleaning fails fails the save with the reason, and loses
// nothing: the work files stay and no part file is left.
TEST(ExportJob, ACleaningThatFailsFailsThatTrackAndKeepsTheRecording)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song", "Outro"}, 70000);
    const QString library = temp.filePath("lib");
    ExportJob job(requestFor(rec, library));
    job.parallelTracks = 1;
    fixtures::CleanerLog log;
    fixtures::FakeCleaner::Options failing;
    failing.failAt = 70000 + 40000; // part-way through the second track
    job.makeCleaner = fixtures::FakeCleaner::factory(&log, failing);
    const ExportResult r = job.run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedTrack, 2);
    EXPECT_TRUE(r.message.contains("Track 2 (\"Song\")")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("there was not enough memory to clean it")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("temporary files were kept")) << r.message.toStdString();
    expectNothingLost(rec, library);
}
