/*
 * Tests the exporter from the outside: each test writes a small recording into a temporary folder,
 * starts the built program with command line arguments, and checks the exit code, the printed text
 * and the files on disk. runProgram starts a new process for each run, so successive runs in one
 * test share nothing but files, and their order matters because a successful run can remove its
 * sources.
 */
#include "exporter/ScriptMode.h"

#include "ExporterFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using fixtures::Recording;

namespace {

// The exit code stays -1 and both texts stay empty when the program did not start, crashed or ran
// past the time limit.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program as a script would.
ProgramRun runProgram(const QStringList& args)
{
    QProcess p;
    p.setProgram(QString(SPOOLWRIGHT_PROGRAM_DIR) + "/output.exe");
    p.setArguments(args);
    p.start();
    ProgramRun r;
    // The limit is 60000 ms. The output is read after the process has ended, so both texts are
    // complete; a process still running here is killed when p is destroyed.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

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
    // A successful save consumes its sources: without --keep-temporaries the playlist and the
    // track file are gone afterwards.
    EXPECT_FALSE(QFile::exists(rec.playlist));
    EXPECT_FALSE(QFile::exists(rec.trackFiles[0]));
}

TEST(ScriptMode, BadInputExitsNonZeroWithAClearMessageAndLosesNothing)
{
    QTemporaryDir temp;
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"});
    const QString library = temp.filePath("lib");
    // An ordinary file takes this name, so no folder can be created below it. The "unwritable
    // folder" row relies on that.
    QFile blocker(temp.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString empty = temp.filePath("empty.txt");
    // Opening for writing creates the file with zero bytes, and the temporary QFile closes it at
    // the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);

    // The rows share one recording, so a row that consumed it would upset the rows after it. A
    // missing or empty playlist counts as bad input, a target folder that cannot be made as a
    // failed save.
    const struct { const char* label; QStringList args; int exitCode; const char* message; } cases[] = {
        {"no folder", {"--format", "wav", rec.playlist}, exporter::ExitBadInput, "--to DIR"},
        {"no playlist", {"--to", library}, exporter::ExitBadInput, "exactly one playlist"},
        {"unknown format", {"--to", library, "--format", "mp9", rec.playlist}, exporter::ExitBadInput, "Unknown format \"mp9\""},
        {"unknown option", {"--to", library, "--fast", rec.playlist}, exporter::ExitBadInput, "fast"},
        {"missing playlist", {"--to", library, temp.filePath("gone.txt")}, exporter::ExitBadInput, "does not exist"},
        {"empty playlist", {"--to", library, empty}, exporter::ExitBadInput, "is empty"},
        {"unwritable folder", {"--to", temp.filePath("a file/lib"), rec.playlist}, exporter::ExitSaveFailed, "cannot be created"},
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
    // The index counts from 0 and the message from 1, so the removed trackFiles[1] is reported as
    // track 2.
    const ProgramRun r = runProgram({"--to", library, rec.playlist});
    EXPECT_EQ(r.exitCode, exporter::ExitSaveFailed);
    EXPECT_TRUE(r.err.contains("Track 2 (\"Song\")")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(rec.playlist) && QFile::exists(rec.trackFiles[0]));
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
    // Five bytes is the length of "older", so the refused run left the file as it was.
    EXPECT_EQ(QFileInfo(old).size(), 5);

    // --keep-temporaries keeps the playlist and track file for the --replace run below, which
    // needs them again.
    r = runProgram({"--to", library, "--format", "wav", "--keep-both", "--keep-temporaries", rec.playlist});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(old).size(), 5);
    EXPECT_TRUE(QFile::exists(QDir(library).filePath("01 - Intro (2).wav")));
    EXPECT_TRUE(QFile::exists(rec.playlist)) << "kept as asked";

    r = runProgram({"--to", library, "--format", "wav", "--replace", rec.playlist});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(fixtures::asStored(fixtures::decode(old.fileName()), 16), rec.audio[0].samples);
}
