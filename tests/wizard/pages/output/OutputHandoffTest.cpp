// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WizardRig.h"

#include "core/common/Helpers.h"
#include "core/common/RecordFormat.h"
#include "handoff/UnsavedRecordings.h"
#include "platform/devices/Kernel.h"
#include "wizard/pages/output/OutputHandoff.h"
#include "wizard/pages/tracks/TracksPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A wizard on its Tracks page after a recording was cut into `count` tracks:
// the raw recording exists, the track folder (with a space in its path) holds
// the track files, and "output.exe" is beside the program.
struct TracksPage {
    explicit TracksPage(int count = 2)
    {
        rig.load();
        trackFolder = common::AddBackslash(QDir(rig.tempDir.path()).filePath("my tracks"));
        QDir().mkpath(trackFolder);
        rig.m.TrackFolder = trackFolder;
        rig.m.TrackCount = std::int16_t(count);
        for (int i = 1; i <= count; ++i)
            writeFile(trackFolder + QStringLiteral("Track %1.wav").arg(i), "RIFF");
        rig.m.RawRecordingFile = rig.tempFile("RawRecording.wav");
        writeFile(rig.m.RawRecordingFile, "RIFF raw");
        rig.writeProgramFile("output.exe", "#!/bin/sh\n");
        rig.w.RecordingMade = True16;
        rig.win().HideScreens();
        rig.win().fraScreen(4)->show();
        rig.w.CurrentScreen = 4;
    }

    QLineEdit* title() { return rig.wz().parts.tracks->txtRecordingTitle; }
    void next() { rig.win().cmdNext_Click(); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < rig.m.TrackCount; ++i)
            out.append(const_cast<WizardRig&>(rig).wz().parts.tracks->trackName(i));
        return out;
    }
    QString playlist(const QString& fileName) const { return trackFolder + fileName; }
    bool rawExists() const { return QFile::exists(rig.m.RawRecordingFile); }

    WizardRig rig;
    QString trackFolder;
};

} // namespace

TEST(Safefilename, RemovesTheNineCharactersAndNothingElse)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"My Tape", "My Tape"},
        {"AC/DC: Live", "ACDC Live"},
        {"???", ""},
        {"a\\b/c?d:e*f\"g<h>i|j", "abcdefghij"},
        {"  Side B. (1979) ", "  Side B. (1979) "}, // spaces and dots stay
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output::Safefilename(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Playlist, BytesAreQuotedFieldsWithCrLfAndNoHeaderOrTrailer)
{
    const struct {
        const char* title;
        QStringList names;
        const char* folder;
        QByteArray bytes;
    } cases[] = {
        {"Side A",
         {"Intro", "Song"},
         "/tmp/",
         "\"Side A\"\r\n\"Intro\",\"/tmp/Track 1.wav\"\r\n\"Song\",\"/tmp/Track 2.wav\"\r\n"},
        // The title stays as typed; only the file name loses characters.
        {"AC/DC: Live", {"Hells Bells"}, "/tmp/", "\"AC/DC: Live\"\r\n\"Hells Bells\",\"/tmp/Track 1.wav\"\r\n"},
        // A comma stays inside its quotes: the line keeps exactly two fields.
        {"Mix", {"Hello, Goodbye"}, "/t t/", "\"Mix\"\r\n\"Hello, Goodbye\",\"/t t/Track 1.wav\"\r\n"},
        // A quote in a name would end the field early; it is dropped.
        {"Mix",
         {"Say \"Hi\"", "\"\""},
         "/tmp/",
         "\"Mix\"\r\n\"Say Hi\",\"/tmp/Track 1.wav\"\r\n\"\",\"/tmp/Track 2.wav\"\r\n"},
        // No temporary folder: the paths are relative to the current folder.
        {"   ", {"One"}, "", "\"   \"\r\n\"One\",\"Track 1.wav\"\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output::PlaylistText(QString::fromUtf8(c.title), c.names, QString::fromUtf8(c.folder)), c.bytes)
            << c.title;
}

TEST(Playlist, TextIsInTheSystemsEightBitEncoding)
{
    const QString title = QStringLiteral("Café Müller");
    EXPECT_EQ(output::PlaylistText(title, {QStringLiteral("Señor")}, QStringLiteral("/tmp/")),
              "\"" + title.toLocal8Bit() + "\"\r\n\"" + QStringLiteral("Señor").toLocal8Bit()
                  + "\",\"/tmp/Track 1.wav\"\r\n");
}

TEST(Playlist, SavingReplacesAnOlderLongerFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Side A.txt");
    writeFile(path, QByteArray(4096, 'x'));
    EXPECT_EQ(output::SaveWholeFile(path, "\"Side A\"\r\n"), QString());
    EXPECT_EQ(readAll(path), "\"Side A\"\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Side A.txt"});
}

// A disk that fills up part-way: the file size limit makes every write past
// 64 bytes fail, as a full disk would.
TEST(Playlist, SavingThatFailsPartWayLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Side A.txt");
    const QByteArray old = "\"Side A\"\r\n";
    writeFile(path, old);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString cause = output::SaveWholeFile(path, QByteArray(10000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(cause.isEmpty());
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Side A.txt"});
}

TEST(Handoff, WritesThePlaylistRemovesTheRawRecordingAndStartsTheOutputProgram)
{
    TracksPage page(2);
    page.title()->setText("AC/DC: Live");
    // A playlist of an earlier run with the same title is replaced.
    writeFile(page.playlist("ACDC Live.txt"), QByteArray(2000, 'o'));

    bool playlistReadyAtStart = false;
    bool rawGoneAtStart = false;
    page.rig.kernel.onStart = [&](const QString&, const QStringList&) {
        playlistReadyAtStart = readAll(page.playlist("ACDC Live.txt")).startsWith("\"AC/DC: Live\"\r\n");
        rawGoneAtStart = !page.rawExists();
        return true;
    };
    page.next();

    EXPECT_TRUE(page.rig.msg.shown.empty());
    EXPECT_EQ(readAll(page.playlist("ACDC Live.txt")),
              output::PlaylistText("AC/DC: Live", page.names(), page.trackFolder));
    ASSERT_EQ(page.rig.kernel.started.size(), 1u);
    EXPECT_EQ(page.rig.kernel.started[0].program, page.rig.programFile("output.exe"));
    EXPECT_EQ(page.rig.kernel.started[0].arguments, (QStringList{"--", page.playlist("ACDC Live.txt")}));
    EXPECT_TRUE(playlistReadyAtStart);
    EXPECT_TRUE(rawGoneAtStart);
    // The track player is stopped (its own Stop button: Stop, Close), then
    // stopped and closed once more, before anything is written; then the raw
    // recording's players are closed too.
    EXPECT_EQ(page.rig.mmControl.commands(), (QStringList{"Stop", "Close", "Stop", "Close", "Close"}));
    EXPECT_EQ(page.rig.mm.commands(), QStringList{"Close"});
    // The tracks stay for the output program.
    EXPECT_TRUE(QFile::exists(page.trackFolder + "Track 1.wav"));
    EXPECT_TRUE(QFile::exists(page.trackFolder + "Track 2.wav"));
    EXPECT_EQ(page.rig.w.RecordingMade, False16);
    EXPECT_EQ(page.rig.kernel.endCalls, 1);
    EXPECT_TRUE(page.rig.win().ended());
}

TEST(Handoff, PlaylistFileNameComesFromTheTitle)
{
    const struct {
        const char* title;
        const char* file;
        int tracks;
    } cases[] = {
        {"Side A", "Side A.txt", 2},
        {"???", ".txt", 1},    // nothing left of the title but the extension
        {"   ", "   .txt", 1}, // spaces only is a title
        {"Live <1979> | *Best*", "Live 1979  Best.txt", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TracksPage page(c.tracks);
        page.title()->setText(QString::fromUtf8(c.title));
        page.next();
        const QByteArray bytes = readAll(page.playlist(QString::fromUtf8(c.file)));
        EXPECT_EQ(bytes, output::PlaylistText(QString::fromUtf8(c.title), page.names(), page.trackFolder));
        EXPECT_EQ(bytes.count("\r\n"), 1 + c.tracks);
        ASSERT_EQ(page.rig.kernel.started.size(), 1u);
        EXPECT_EQ(page.rig.kernel.started[0].arguments, (QStringList{"--", page.playlist(QString::fromUtf8(c.file))}));
    }
}

TEST(Handoff, EmptyTitleIsRefusedAndNothingHappens)
{
    TracksPage page;
    page.title()->setText("");
    page.rig.win().cmdNext()->setFocus();
    page.next();

    ASSERT_EQ(page.rig.msg.shown.size(), 1u);
    EXPECT_EQ(page.rig.msg.shown[0], (MessageRequest{"Please enter the recording title.", "Recording Title",
                                                     MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}));
    EXPECT_EQ(page.rig.win().focusWidget(), page.title());
    EXPECT_TRUE(page.rig.mmControl.commands().isEmpty());
    EXPECT_TRUE(page.rawExists());
    EXPECT_TRUE(QDir(page.trackFolder).entryList({"*.txt"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(page.rig.kernel.started.empty());
    EXPECT_EQ(page.rig.kernel.endCalls, 0);
    EXPECT_EQ(page.rig.win().visibleScreen(), 4);
    EXPECT_EQ(page.rig.w.RecordingMade, True16);
}

TEST(Handoff, MissingOutputProgramIsReportedAndTheProgramEnds)
{
    TracksPage page;
    page.title()->setText("Side A");
    QFile::remove(page.rig.programFile("output.exe"));
    page.next();

    ASSERT_EQ(page.rig.msg.shown.size(), 1u);
    EXPECT_EQ(page.rig.msg.shown[0],
              (MessageRequest{"A Spoolwright component could not be found. Please re-install Spoolwright.",
                              "Can't find component", MsgIcon::Critical, MsgButtons::Ok, MsgAnswer::Ok}));
    EXPECT_TRUE(page.rig.kernel.started.empty());
    EXPECT_EQ(page.rig.kernel.endCalls, 1);
    // The playlist and the tracks stay; the raw recording is gone.
    EXPECT_TRUE(QFile::exists(page.playlist("Side A.txt")));
    EXPECT_TRUE(QFile::exists(page.trackFolder + "Track 1.wav"));
    EXPECT_FALSE(page.rawExists());
}

TEST(Handoff, PlaylistThatCannotBeWrittenKeepsEverythingAndStaysOnTheTracksPage)
{
    const struct {
        const char* why;
        QString title;
        std::function<void(TracksPage&)> arrange;
    } cases[] = {
        {"the name is too long for the file system", QString(300, u'x'), [](TracksPage&) {}},
        {"a folder stands in the playlist's place", "Side A",
         [](TracksPage& p) { QDir().mkpath(p.playlist("Side A.txt")); }},
        {"the track folder is gone", "Side A",
         [](TracksPage& p) {
             p.trackFolder = common::AddBackslash(QDir(p.rig.tempDir.path()).filePath("gone"));
             p.rig.m.TrackFolder = p.trackFolder;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TracksPage page;
        page.title()->setText(c.title);
        c.arrange(page);
        const QString path = page.playlist(output::Safefilename(c.title) + ".txt");
        const QStringList before
            = QDir(page.trackFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        page.next();

        ASSERT_EQ(page.rig.msg.shown.size(), 1u);
        const MessageRequest& box = page.rig.msg.shown[0];
        EXPECT_EQ(box.title, "Can't write playlist");
        EXPECT_EQ(box.icon, MsgIcon::Critical);
        EXPECT_EQ(box.buttons, MsgButtons::Ok);
        EXPECT_TRUE(box.text.startsWith("The playlist could not be written:\r\n" + path + "\r\n"))
            << box.text.toStdString();
        // The cause follows the file name on a line of its own.
        const QStringList lines = box.text.split("\r\n");
        ASSERT_GE(lines.size(), 3);
        EXPECT_FALSE(lines[2].trimmed().isEmpty()) << box.text.toStdString();

        EXPECT_TRUE(page.rawExists());
        EXPECT_TRUE(page.rig.kernel.started.empty());
        EXPECT_EQ(page.rig.kernel.endCalls, 0);
        EXPECT_FALSE(page.rig.win().ended());
        EXPECT_EQ(page.rig.win().visibleScreen(), 4);
        EXPECT_EQ(page.rig.w.CurrentScreen, 4);
        EXPECT_EQ(page.rig.w.RecordingMade, True16);
        EXPECT_FALSE(QFileInfo(path).isFile());
        // Nothing half-written is left beside the tracks.
        EXPECT_EQ(QDir(page.trackFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

TEST(Handoff, TitlesAndNamesOfAnyCharactersKeepThePlaylistWholeAndInsideTheTrackFolder)
{
    // Whatever is typed or pasted, the playlist lands in the track folder
    // under a name the file system takes, never over another file; each of
    // its lines keeps its fields; and the tracks are left as they were.
    const QString nul(QChar(0));
    const QString longName(1000, u'n');
    const struct {
        const char* what;
        QString title;
        QStringList names;
        QString file;          // the playlist's name in the track folder
        QString line1;         // its first field as read back
        QStringList namesRead; // the names as read back
    } cases[] = {
        {"dots and separators",
         "../../..",
         {"..", "../../etc/passwd"},
         ".......txt",
         "../../..",
         {"..", "../../etc/passwd"}},
        {"every character a file name refuses",
         "a\\b/c?d:e*f<g>h|i",
         {"\\/?:*<>|", "x\ty"},
         "abcdefghi.txt",
         "a\\b/c?d:e*f<g>h|i",
         {"\\/?:*<>|", "x\ty"}},
        {"a NUL that would cut the name before it",
         "Track 1.wav" + nul + "x",
         {"A" + nul + "B", "C"},
         "Track 1.wavx.txt",
         "Track 1.wavx",
         {"AB", "C"}},
        {"pasted line breaks",
         "Side A\r\nLive\n",
         {"one\ntwo", "three\r\n\r\nfour"},
         "Side ALive.txt",
         "Side A Live ",
         {"one two", "three four"}},
        {"control characters",
         QString("T") + QChar(7) + QChar(0x1b) + QChar(0x7f) + "T",
         {"B", "C"},
         "TT.txt",
         QString("T") + QChar(7) + QChar(0x1b) + QChar(0x7f) + "T",
         {"B", "C"}},
        {"names of 1,000 characters",
         "Long",
         {longName, longName + "2"},
         "Long.txt",
         "Long",
         {longName, longName + "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TracksPage page(2);
        auto* tracks = page.rig.wz().parts.tracks;
        for (int r = 0; r < 2; ++r) {
            tracks->AddTrack();
            tracks->setTrackName(r, c.names[r]);
        }
        page.title()->setText(c.title);
        page.next();

        EXPECT_TRUE(page.rig.msg.shown.empty()) << page.rig.msg.shown[0].text.toStdString();
        EXPECT_EQ(page.rig.kernel.endCalls, 1);
        QStringList files = QDir(page.trackFolder).entryList(QDir::Files | QDir::Hidden);
        QStringList want{c.file, "Track 1.wav", "Track 2.wav"};
        files.sort();
        want.sort();
        EXPECT_EQ(files, want);
        EXPECT_EQ(readAll(page.trackFolder + "Track 1.wav"), "RIFF");
        ASSERT_EQ(page.rig.kernel.started.size(), 1u);
        EXPECT_EQ(page.rig.kernel.started[0].arguments, (QStringList{"--", page.playlist(c.file)}));

        const QByteArray bytes = readAll(page.playlist(c.file));
        EXPECT_EQ(bytes.count("\r\n"), 3);
        EXPECT_EQ(bytes.count('\n'), 3);
        common::RecordReader in(bytes);
        EXPECT_EQ(in.readText(), c.line1);
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(in.readText(), c.namesRead[i - 1]);
            EXPECT_EQ(in.readText(), page.trackFolder + QStringLiteral("Track %1.wav").arg(i));
        }
        EXPECT_TRUE(in.atEnd());
    }

    // A title of 1,000 characters makes a name no file system takes: the
    // user is told, and nothing is lost.
    TracksPage page(1);
    page.title()->setText(QString(1000, u't'));
    page.next();
    ASSERT_EQ(page.rig.msg.shown.size(), 1u);
    EXPECT_EQ(page.rig.msg.shown[0].title, "Can't write playlist");
    EXPECT_TRUE(page.rawExists());
    EXPECT_EQ(page.rig.kernel.endCalls, 0);
    EXPECT_EQ(page.rig.win().visibleScreen(), 4);
}

TEST(Handoff, OutputProgramThatWillNotStartIsReportedAndTheProgramStillEnds)
{
    TracksPage page;
    page.title()->setText("Side A");
    page.rig.kernel.startSucceeds = false;
    page.next();

    ASSERT_EQ(page.rig.msg.shown.size(), 1u);
    EXPECT_EQ(page.rig.msg.shown[0].title, "Can't start component");
    EXPECT_EQ(page.rig.msg.shown[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(page.rig.msg.shown[0].text.contains(page.rig.programFile("output.exe")));
    EXPECT_TRUE(page.rig.msg.shown[0].text.contains(page.trackFolder));
    EXPECT_TRUE(QFile::exists(page.playlist("Side A.txt")));
    EXPECT_EQ(page.rig.kernel.endCalls, 1);
}

// The real start: a stand-in "output.exe" in a program folder whose path has
// spaces writes the arguments it was given to a file beside itself.
TEST(Handoff, RealStartPassesThePlaylistPathAsOneArgument)
{
    TracksPage page;
    QTemporaryDir root;
    const QString programFolder = QDir(root.path()).filePath("Program Files/Kelvane Spoolwright");
    ASSERT_TRUE(QDir().mkpath(programFolder));
    const QString program = QDir(programFolder).filePath("output.exe");
    writeFile(program, "#!/bin/sh\n"
                       "out=\"$(dirname \"$0\")/args.txt\"\n"
                       "printf '%s\\n' \"$#\" > \"$out.part\"\n"
                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.part\"; done\n"
                       "mv \"$out.part\" \"$out\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                       | QFileDevice::ExeOther);
    page.rig.wz().ProgramFolder = programFolder;
    platform::SystemKernel real;
    page.rig.kernel.onStart
        = [&real](const QString& p, const QStringList& args) { return real.startDetached(p, args); };
    // A title that a shell would take apart or run.
    const QString title = QStringLiteral("$(touch pwned) & `id`; it's 'live'");
    page.title()->setText(title);
    // The output program starts in the current folder, where a shell would
    // have left its mark.
    struct CurrentFolder {
        QString saved = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(saved); }
    } keep;
    QDir::setCurrent(root.path());
    page.next();

    const QString argsFile = QDir(programFolder).filePath("args.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile); }, 10000));
    const QString playlist = page.playlist(output::Safefilename(title) + ".txt");
    EXPECT_EQ(QString::fromLocal8Bit(readAll(argsFile)), "2\n[--]\n[" + playlist + "]\n");
    EXPECT_TRUE(QFile::exists(playlist));
    EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath("pwned")));
    EXPECT_FALSE(QFile::exists(QDir(programFolder).filePath("pwned")));
    EXPECT_TRUE(page.rig.msg.shown.empty());
    EXPECT_EQ(page.rig.kernel.endCalls, 1);
}

TEST(Handoff, ATitleStartingWithDoubleDashReachesTheOutputProgramAsAFileNotAnOption)
{
    TracksPage page;
    // No work folder: the tracks and the playlist are in the current folder.
    struct CurrentFolder {
        QString saved = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(saved); }
    } keep;
    QDir::setCurrent(page.trackFolder);
    page.rig.m.TrackFolder.clear();
    page.title()->setText("--to x");
    page.next();

    ASSERT_EQ(page.rig.kernel.started.size(), 1u);
    const QString playlist = QDir(page.trackFolder).filePath("--to x.txt");
    EXPECT_EQ(page.rig.kernel.started[0].arguments, (QStringList{"--", playlist}));
    EXPECT_TRUE(QFile::exists(playlist));
}

TEST(Handoff, TracksNeverSavedAreOfferedAtTheNextStartAndOpenedInTheOutputProgram)
{
    for (const bool programThere : {true, false}) {
        SCOPED_TRACE(programThere ? "output program there" : "output program missing");
        WizardRig rig;
        const QString folder = output::newHandoffFolder(rig.tempDir.path());
        writeFile(folder + "Track 1.wav", "RIFF");
        const QString playlist = folder + "Side A.txt";
        writeFile(playlist, output::PlaylistText("Side A", {"Intro"}, folder));
        if (programThere)
            rig.writeProgramFile("output.exe", "#!/bin/sh\n");
        rig.load();

        ASSERT_FALSE(rig.msg.shown.empty());
        EXPECT_EQ(rig.msg.shown[0].title, "Unsaved Tracks");
        EXPECT_TRUE(rig.msg.shown[0].text.startsWith("These tracks were never saved:\r\n\"Side A\" (1 track, "))
            << rig.msg.shown[0].text.toStdString();
        if (programThere) {
            ASSERT_EQ(rig.kernel.started.size(), 1u);
            EXPECT_EQ(rig.kernel.started[0].program, rig.programFile("output.exe"));
            EXPECT_EQ(rig.kernel.started[0].arguments, (QStringList{"--", playlist}));
            EXPECT_EQ(rig.msg.shown.size(), 1u);
        } else {
            ASSERT_EQ(rig.msg.shown.size(), 2u);
            EXPECT_EQ(rig.msg.shown[1],
                      (MessageRequest{"The output program could not be started:\r\n" + rig.programFile("output.exe")
                                          + "\r\n\r\nThe tracks are kept in:\r\n" + QDir::cleanPath(folder),
                                      "Can't start component", MsgIcon::Critical, MsgButtons::Ok, MsgAnswer::Ok}));
        }
        // The wizard itself starts as always, and the tracks are still there.
        EXPECT_EQ(rig.w.CurrentScreen, 0);
        EXPECT_EQ(rig.win().visibleScreen(), 0);
        EXPECT_TRUE(QFile::exists(folder + "Track 1.wav"));
        EXPECT_TRUE(QFile::exists(playlist));
    }
}
