// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/script/ScriptMode.h"

#include "support/ExporterFixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using fixtures::Recording;

namespace {

using fixtures::ProgramRun;

ProgramRun runProgram(const QStringList& args) { return fixtures::runOutputProgram(args); }

} // namespace

TEST(ScriptMode, SavesThePlaylistPrintsProgressAndExitsZero)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song", "Outro"});
    const QString library = temp.filePath("Music/Side A");
    const ProgramRun r = runProgram({"--to", library, "--format", "flac", "--artist", "The Examples", rec.playlist});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Saving 3 tracks of \"Side A\"")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("track 3/3 100% (all 100%) 03 - Outro.flac")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Saved and checked 3 tracks")) << r.out.toStdString();
    EXPECT_EQ(fixtures::filesIn(library), (QStringList{"01 - Intro.flac", "02 - Song.flac", "03 - Outro.flac"}));
    EXPECT_EQ(fixtures::asStored(fixtures::decode(QDir(library).filePath("02 - Song.flac")), 16), rec.audio[1].samples);
    EXPECT_EQ(fixtures::tag(QDir(library).filePath("02 - Song.flac"), SF_STR_ARTIST), "The Examples");
    EXPECT_FALSE(QFile::exists(rec.playlist));
    EXPECT_FALSE(QFile::exists(rec.trackFiles[0]));
}

TEST(ScriptMode, BadInputExitsNonZeroWithAClearMessageAndLosesNothing)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"});
    const QString library = temp.filePath("lib");
    QFile blocker(temp.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString empty = temp.filePath("empty.txt");
    QFile(empty).open(QIODevice::WriteOnly);
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(temp.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString latin1 = write("latin1.txt", "A1 Caf\xe9 3:00\nA2 Song\n");
    const QString noTitles = write("blank.txt", "\n  \nSide A\n");
    const QString notImage = write("cover.png", "not a picture");

    const struct {
        const char* label;
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no folder", {"--format", "wav", rec.playlist}, exporter::ExitBadInput, "--to DIR"},
        {"no playlist", {"--to", library}, exporter::ExitBadInput, "exactly one playlist"},
        {"unknown format",
         {"--to", library, "--format", "mp9", rec.playlist},
         exporter::ExitBadInput,
         "Unknown format \"mp9\""},
        {"unknown option", {"--to", library, "--fast", rec.playlist}, exporter::ExitBadInput, "fast"},
        {"missing playlist", {"--to", library, temp.filePath("gone.txt")}, exporter::ExitBadInput, "does not exist"},
        {"empty playlist", {"--to", library, empty}, exporter::ExitBadInput, "is empty"},
        {"bad disc", {"--to", library, "--disc", "3/2", rec.playlist}, exporter::ExitBadInput, "Bad --disc \"3/2\""},
        {"disc not a number", {"--to", library, "--disc", "two", rec.playlist}, exporter::ExitBadInput, "give N/M"},
        {"bad year", {"--to", library, "--year", "nineteen", rec.playlist}, exporter::ExitBadInput, "Bad --year"},
        {"cover not an image",
         {"--to", library, "--cover", notImage, rec.playlist},
         exporter::ExitBadInput,
         "is not a PNG or JPEG image"},
        {"missing cover",
         {"--to", library, "--cover", temp.filePath("gone.jpg"), rec.playlist},
         exporter::ExitBadInput,
         "does not exist"},
        {"track list not UTF-8",
         {"--to", library, "--tracklist", latin1, rec.playlist},
         exporter::ExitBadInput,
         "not UTF-8"},
        {"track list without names",
         {"--to", library, "--tracklist", noTitles, rec.playlist},
         exporter::ExitBadInput,
         "holds no track names"},
        {"missing track list",
         {"--to", library, "--tracklist", temp.filePath("gone.txt"), rec.playlist},
         exporter::ExitBadInput,
         "cannot be read"},
        {"bad click strength",
         {"--to", library, "--declick=hard", rec.playlist},
         exporter::ExitBadInput,
         "Bad --declick \"hard\": give light, normal or strong."},
        {"empty click strength",
         {"--to", library, "--declick=", rec.playlist},
         exporter::ExitBadInput,
         "Bad --declick"},
        {"bad hum", {"--to", library, "--dehum=55", rec.playlist}, exporter::ExitBadInput, "Bad --dehum \"55\""},
        {"hum without a value", {"--to", library, rec.playlist, "--dehum"}, exporter::ExitBadInput, "dehum"},
        {"unwritable folder",
         {"--to", temp.filePath("a file/lib"), rec.playlist},
         exporter::ExitSaveFailed,
         "cannot be created"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runProgram(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.label;
        EXPECT_TRUE(r.err.contains(c.message)) << c.label << ": " << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(rec.playlist) && QFile::exists(rec.trackFiles[0]) && QFile::exists(rec.trackFiles[1]))
            << c.label;
        EXPECT_FALSE(QFileInfo::exists(library)) << c.label;
    }

    // A missing track file fails the save itself.
    QFile::remove(rec.trackFiles[1]);
    const ProgramRun r = runProgram({"--to", library, rec.playlist});
    EXPECT_EQ(r.exitCode, exporter::ExitSaveFailed);
    EXPECT_TRUE(r.err.contains("Track 2 (\"Song\")")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(rec.playlist) && QFile::exists(rec.trackFiles[0]));
}

// A script asks which version is installed; the answer must come alone and
// leave a playlist given with it untouched.
TEST(ScriptMode, VersionIsAnsweredAloneAndSavesNothing)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro"});
    const QString library = temp.filePath("lib");
    const QString expected = QStringLiteral("Spoolwright Save Tracks (output.exe) %1\n").arg(SPOOLWRIGHT_VERSION);
    for (const QStringList& args :
         {QStringList{"--version"}, QStringList{"--to", library, "--version", rec.playlist}}) {
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, expected);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    EXPECT_TRUE(QFile::exists(rec.playlist) && QFile::exists(rec.trackFiles[0]));
    EXPECT_FALSE(QFileInfo::exists(library));
    EXPECT_TRUE(runProgram({"--help"}).out.contains("--version"));
}

// The usage line names the command the user typed: spoolwright-save once
// installed (a link to output.exe), output.exe beside the wizard, never the
// whole path it was started by.
TEST(ScriptMode, HelpNamesTheCommandAsTyped)
{
    QTemporaryDir temp;
    const QString program = QString(SPOOLWRIGHT_PROGRAM_DIR) + "/output.exe";
    const QString link = temp.filePath("spoolwright-save");
    ASSERT_TRUE(QFile::link(program, link));
    const struct {
        QString started;
        const char* usage;
    } cases[] = {
        {program, "Usage: output.exe [options] PLAYLIST\n"},
        {link, "Usage: spoolwright-save [options] PLAYLIST\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r
            = fixtures::runOutputProgram({"--help"}, QProcessEnvironment::systemEnvironment(), c.started);
        EXPECT_EQ(r.exitCode, 0) << c.started.toStdString();
        EXPECT_TRUE(r.out.startsWith(c.usage)) << r.out.toStdString();
    }
}

TEST(ScriptMode, ExistingFilesAreKeptUnlessTheScriptSaysOtherwise)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro"});
    const QString library = temp.filePath("lib");
    QDir().mkpath(library);
    QFile old(QDir(library).filePath("01 - Intro.wav"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();

    ProgramRun r = runProgram({"--to", library, "--format", "wav", rec.playlist});
    EXPECT_EQ(r.exitCode, exporter::ExitSaveFailed);
    EXPECT_TRUE(r.err.contains("01 - Intro.wav")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--replace or --keep-both")) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(old).size(), 5);

    r = runProgram({"--to", library, "--format", "wav", "--keep-both", "--keep-temporaries", rec.playlist});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(old).size(), 5);
    EXPECT_TRUE(QFile::exists(QDir(library).filePath("01 - Intro (2).wav")));
    EXPECT_TRUE(QFile::exists(rec.playlist)) << "kept as asked";

    r = runProgram({"--to", library, "--format", "wav", "--replace", rec.playlist});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(fixtures::asStored(fixtures::decode(old.fileName()), 16), rec.audio[0].samples);
}

TEST(ScriptMode, AlbumOptionsTrackListAndCoverReachEveryFile)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Track one", "Track two"});
    const QString library = temp.filePath("lib");
    const QString list = temp.filePath("sleeve.txt");
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A1. Dawn (0:01)\nB1 Dusk - 0:01\nB2 Not on this tape 3:00\n");
    f.close();

    const ProgramRun r = runProgram({"--to", library, "--artist", "Guest", "--album-artist", "The Examples", "--genre",
                                     "Folk", "--disc", "1/2", "--tracklist", list, "--no-replaygain", rec.playlist});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("the track list has 3 tracks and the recording 2")) << r.out.toStdString();
    EXPECT_EQ(fixtures::filesIn(library), QStringList({"01 - Dawn.flac", "02 - Dusk.flac"}));
    QProcess tags;
    tags.start("metaflac", {"--export-tags-to=-", QDir(library).filePath("02 - Dusk.flac")});
    ASSERT_TRUE(tags.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(tags.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const char* want : {"TITLE=Dusk", "ARTIST=Guest", "ALBUMARTIST=The Examples", "GENRE=Folk", "DISCNUMBER=1",
                             "DISCTOTAL=2", "VINYLTRACK=B1", "TRACKNUMBER=2", "TRACKTOTAL=2"})
        EXPECT_TRUE(lines.contains(want)) << want << " in " << lines.join(" | ").toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("REPLAYGAIN")) << line.toStdString();
}

// The clean-up options reach the save, which says what it cleans; a bare
// --declick is the normal strength and leaves the playlist after it alone;
// --help lists them.
TEST(ScriptMode, CleanUpOptionsAreTakenSaidAndListed)
{
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"--declick"}, ", cleaning clicks (normal) (the track files stay as recorded)"},
        {{"--declick=strong", "--dehum=50", "--rumble"}, ", cleaning clicks (strong), hum (50 Hz) and rumble"},
        {{"--dehum=auto", "--declick=Light"}, ", cleaning clicks (light) and hum (auto)"},
        {{"--rumble"}, ", cleaning rumble (the"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"});
        const QString library = temp.filePath("lib");
        // The options last: a bare --declick must not take the playlist as its value.
        const ProgramRun r = runProgram(QStringList{"--to", library, "--keep-temporaries", rec.playlist} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.said)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Saved and checked 2 tracks")) << r.out.toStdString();
        EXPECT_EQ(fixtures::filesIn(library), (QStringList{"01 - Intro.flac", "02 - Song.flac"}));
        EXPECT_EQ(fixtures::asStored(fixtures::decode(rec.trackFiles[1]), 16), rec.audio[1].samples)
            << "the track file stays as recorded";
    }

    const ProgramRun plain = [] {
        QTemporaryDir temp;
        const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro"});
        return runProgram({"--to", temp.filePath("lib"), rec.playlist});
    }();
    EXPECT_FALSE(plain.out.contains("cleaning")) << plain.out.toStdString();

    const ProgramRun help = runProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* listed : {"--declick <light|normal|strong>", "--dehum <auto|50|60>", "--rumble"})
        EXPECT_TRUE(help.out.contains(listed)) << listed << "\n" << help.out.toStdString();
}
