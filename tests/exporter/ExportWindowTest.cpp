/*
 * Drives the export window as a user would, with mouse clicks and typed keys, and checks what it
 * shows, writes and leaves on disk. WindowRig makes a three-track recording in a temporary folder,
 * reads its playlist back and opens the window on it with fake message boxes and a fake shell. A
 * test queues replies in msg.answers before the action that will ask, then compares msg.shown with
 * the questions expected. rig.save() follows a save to its saveFinished signal; a test that has to
 * act during a save clicks the button itself.
 */
#include "exporter/ExportWindow.h"

#include "ExporterFixtures.h"
#include "support/Fakes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace exporter;
using fixtures::Recording;
using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The members are destroyed in reverse order, so the window goes first, while the message boxes,
// the shell and the temporary folder it was given still exist. Keep window last when adding
// members.
struct WindowRig {
    QTemporaryDir temp;
    Recording rec;
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    std::unique_ptr<ExportWindow> window;

    explicit WindowRig(int frames = 22050)
    {
        QDir().mkpath(temp.filePath("tmp"));
        rec = fixtures::makeRecording(temp.filePath("tmp"), "Side A", {"Intro", "Song", "Outro"}, frames);
        const PlaylistResult list = readPlaylist(rec.playlist);
        EXPECT_TRUE(list.ok);
        window = std::make_unique<ExportWindow>(list.playlist, msg, shell, music());
        window->show();
    }
    QString music() const { return temp.filePath("Music"); }

    // Clicks Save and runs the event loop until saveFinished, then returns that signal's own
    // verdict. False can also mean that the save never started or gave no signal within 20
    // seconds, so a test expecting a failure checks the message box as well.
    bool save()
    {
        // The spy has to exist before the click, or a signal sent during the click would be lost.
        QSignalSpy finished(window.get(), &ExportWindow::saveFinished);
        QTest::mouseClick(window->cmdSave, Qt::LeftButton);
        if (!window->saving())
            return false;
        // wait() reports only a new signal, so one already caught must be looked for first;
        // otherwise a very quick save would sit out the 20 seconds and count as failed.
        if (finished.isEmpty() && !finished.wait(20000))
            return false;
        return finished.front().front().toBool();
    }
};

} // namespace

TEST(ExportWindow, StartsWithThePlaylistTitleAndAFolderInTheMusicLibraryThatFollowsTheTitle)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    EXPECT_EQ(w.txtTitle->text(), "Side A");
    EXPECT_EQ(w.txtFolder->text(), QDir(rig.music()).filePath("Side A"));
    EXPECT_EQ(w.cboFormat->currentData().toString(), "flac");
    EXPECT_EQ(w.cboFormat->findData("wav"), 1);
    EXPECT_TRUE(w.cmdSave->isVisible());
    EXPECT_FALSE(w.cmdOpenFolder->isVisible());
    EXPECT_FALSE(w.cmdClose->isVisible());

    // The slash and the colon each become an underscore while the space stays, so the title
    // remains one folder name instead of turning into two nested ones.
    w.txtTitle->setText("AC/DC: Live");
    EXPECT_EQ(w.txtFolder->text(), QDir(rig.music()).filePath("AC_DC_ Live"));
    w.txtTitle->setText("");
    EXPECT_EQ(w.txtFolder->text(), QDir(rig.music()).filePath("New Recording"));

    // Once the user has typed a folder, the title leaves it alone.
    w.txtFolder->clear();
    // Real key events are needed: QLineEdit sends textEdited for typing but not for setText, which
    // is how typed text can be told from text set by code.
    QTest::keyClicks(w.txtFolder, "/srv/music");
    w.txtTitle->setText("Side B");
    EXPECT_EQ(w.txtFolder->text(), "/srv/music");

    w.txtFolder->clear();
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    EXPECT_FALSE(w.saving());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"Please choose the folder to save the tracks in.", "Save Tracks",
                                                MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}));
}

TEST(ExportWindow, SavesWithTheDetailsGivenThenOffersOpenFolderAndClose)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    w.txtTitle->setText("Side A (1979 tape)");
    QTest::keyClicks(w.txtArtist, "The Examples");
    QTest::keyClicks(w.txtYear, "19x79");  // only digits are taken
    w.cboFormat->setCurrentIndex(w.cboFormat->findData("wav"));
    const QString folder = w.txtFolder->text();

    ASSERT_TRUE(rig.save()) << w.lblStatus->text().toStdString();
    EXPECT_TRUE(rig.msg.shown.empty());
    const QString second = QDir(folder).filePath("02 - Song.wav");
    EXPECT_EQ(fixtures::asStored(fixtures::decode(second), 16), rig.rec.audio[1].samples);
    EXPECT_EQ(fixtures::tag(second, SF_STR_ALBUM), "Side A (1979 tape)");
    EXPECT_EQ(fixtures::tag(second, SF_STR_ARTIST), "The Examples");
    EXPECT_EQ(fixtures::tag(second, SF_STR_DATE), "1979");
    // Once the three tracks are saved and checked the temporary playlist is gone, in contrast to
    // the failed and stopped saves below.
    EXPECT_FALSE(QFile::exists(rig.rec.playlist));

    EXPECT_EQ(w.barTrack->value(), w.barTrack->maximum());
    EXPECT_EQ(w.barOverall->value(), w.barOverall->maximum());
    EXPECT_TRUE(w.lblStatus->text().contains("Saved and checked 3 tracks")) << w.lblStatus->text().toStdString();
    EXPECT_FALSE(w.cmdSave->isVisible());
    ASSERT_TRUE(w.cmdOpenFolder->isVisible());
    QTest::mouseClick(w.cmdOpenFolder, Qt::LeftButton);
    EXPECT_EQ(rig.shell.opened, QStringList{folder});
    ASSERT_TRUE(w.cmdClose->isVisible());
    // No answer is queued, and the question about unsaved tracks defaults to No, so the window
    // would stay visible here if closing still asked.
    QTest::mouseClick(w.cmdClose, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

TEST(ExportWindow, FilesAlreadyThereAreReplacedOrKeptBesideOnlyAsTheUserSays)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    const QString folder = w.txtFolder->text();
    QDir().mkpath(folder);
    // Only the first of the three target names is taken, so the question must list that one file
    // and not the other two.
    const QString old = QDir(folder).filePath("01 - Intro.flac");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older");
    f.close();

    const MessageRequest replace{"These files are already in the folder \"" + folder + "\":\r\n01 - Intro.flac\r\n\r\n"
                                 "Replace them?", "Save Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};
    const MessageRequest beside{"Save the new files beside them under other names?", "Save Tracks",
                                MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes};

    // No and No: nothing happens at all.
    rig.msg.answers = {MsgAnswer::No, MsgAnswer::No};
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    EXPECT_FALSE(w.saving());
    ASSERT_EQ(rig.msg.shown.size(), 2u);
    EXPECT_EQ(rig.msg.shown[0], replace);
    EXPECT_EQ(rig.msg.shown[1], beside);
    EXPECT_EQ(w.lblStatus->text(), "Nothing was saved.");
    EXPECT_EQ(QFileInfo(old).size(), 5);
    EXPECT_EQ(fixtures::filesIn(folder), QStringList{"01 - Intro.flac"});

    // No, then Yes: the new file goes beside the old one.
    rig.msg.shown.clear();
    rig.msg.answers = {MsgAnswer::No, MsgAnswer::Yes};
    ASSERT_TRUE(rig.save()) << w.lblStatus->text().toStdString();
    EXPECT_EQ(QFileInfo(old).size(), 5);
    EXPECT_EQ(fixtures::asStored(fixtures::decode(QDir(folder).filePath("01 - Intro (2).flac")), 16),
              rig.rec.audio[0].samples);
}

TEST(ExportWindow, ReplacingAnExistingFileNeedsAYes)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    const QString folder = w.txtFolder->text();
    QDir().mkpath(folder);
    const QString old = QDir(folder).filePath("03 - Outro.flac");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older");
    f.close();
    // One answer is enough: a Yes to replacing means the second question, about other names, is
    // not asked, which the count of one below confirms.
    rig.msg.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(rig.save()) << w.lblStatus->text().toStdString();
    EXPECT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(fixtures::asStored(fixtures::decode(old), 16), rig.rec.audio[2].samples);
}

TEST(ExportWindow, AFailedSaveSaysWhichTrackAndWhyAndLetsTheUserTryAgain)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    // Moving this file away after the window has read the playlist makes the save fail on a known
    // track; index 1 is the one the message calls Track 2.
    const QString moved = rig.rec.trackFiles[1] + ".away";
    QFile::rename(rig.rec.trackFiles[1], moved);

    EXPECT_FALSE(rig.save());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].title, "Save Tracks");
    EXPECT_EQ(rig.msg.shown[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(rig.msg.shown[0].text.startsWith("Track 2 (\"Song\"): the track file")) << rig.msg.shown[0].text.toStdString();
    EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    EXPECT_TRUE(w.cmdSave->isEnabled() && w.txtFolder->isEnabled());
    EXPECT_FALSE(w.cmdOpenFolder->isVisible());

    QFile::rename(moved, rig.rec.trackFiles[1]);
    EXPECT_TRUE(rig.save()) << w.lblStatus->text().toStdString();
}

TEST(ExportWindow, ClosingWhileSavingAsksThenStopsAndLosesNothing)
{
    WindowRig rig(100000);
    ExportWindow& w = *rig.window;
    // Every write waits at a gate, so the save is surely still running when
    // the user closes the window.
    static std::atomic<bool> gateOpen;
    // A local class cannot use the automatic variables of the function around it, so the flag is
    // static; being static, it keeps its value between repeated runs and must be shut again here.
    gateOpen = false;
    struct GatedFile : QFile {
        using QFile::QFile;
        // The wait blocks whichever thread writes. The save has to write on a thread other than
        // the test's, since the test's thread is the one that opens the gate later.
        qint64 writeData(const char* data, qint64 len) override
        {
            while (!gateOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QFile::writeData(data, len);
        }
    };
    w.openOutput = [](const QString& path, QString* error) -> std::unique_ptr<QIODevice> {
        auto f = std::make_unique<GatedFile>(path);
        if (!f->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            *error = f->errorString();
            return nullptr;
        }
        return f;
    };
    QSignalSpy finished(&w, &ExportWindow::saveFinished);
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    ASSERT_TRUE(w.saving());

    // First the user thinks better of it: the save goes on.
    rig.msg.answers = {MsgAnswer::No};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.saving());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"Stop saving the tracks?\r\n\r\nThe tracks saved so far stay in the "
                                                "folder, and the recording's temporary files are kept.",
                                                "Save Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No}));

    rig.msg.answers = {MsgAnswer::Yes};
    w.close();
    // Opened only after the user's Yes. With the gate open earlier, the save might finish first
    // and report true.
    gateOpen = true;
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rig.msg.shown.size(), 2u) << "no error box for a stop the user asked for";
    EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    for (const QString& t : rig.rec.trackFiles)
        EXPECT_TRUE(QFile::exists(t));
    // A stopped save may leave finished tracks in the folder, but no file that still carries the
    // .part ending.
    for (const QString& f : fixtures::filesIn(w.txtFolder->text()))
        EXPECT_FALSE(f.endsWith(".part")) << f.toStdString();
}

TEST(ExportWindow, ClosingBeforeTheTracksAreSavedAsksAndSaysWhereTheyAre)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    const MessageRequest question{"The tracks have not been saved yet. Close without saving them?\r\n\r\n"
                                  "They are kept in:\r\n" + rig.temp.filePath("tmp") + "\r\n"
                                  "Spoolwright will offer them again the next time it starts.",
                                  "Save Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};
    // The default keeps the window.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    rig.msg.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(w.close());
    // The same question twice: the first was answered by its default No, the second by the queued
    // Yes, and no other box came between.
    EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{question, question}));
    EXPECT_FALSE(w.isVisible());
    for (const QString& file : rig.rec.trackFiles + QStringList{rig.rec.playlist})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST(ExportWindow, TheFolderBoxTakesTildeAsHomeAndRefusesAFolderThatIsNoFullPath)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    // The destructor puts HOME back however the test ends, including an ASSERT that returns early,
    // so later tests in this process do not see the temporary one.
    struct Home {
        QByteArray saved = qgetenv("HOME");
        ~Home() { qputenv("HOME", saved); }
    } home;
    qputenv("HOME", QFile::encodeName(rig.temp.filePath("home")));

    // The shapes refused are a bare relative path, one starting with a dot, and another user's
    // home, which shows that a tilde counts only when a slash follows it.
    for (const char* relative : {"Music/Tapes", "./Tapes", "~someone/Tapes"}) {
        SCOPED_TRACE(relative);
        rig.msg.shown.clear();
        w.txtFolder->setText(QString::fromUtf8(relative));
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        EXPECT_FALSE(w.saving());
        EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{
                                     {QStringLiteral("\"%1\" is not a full folder path.\r\nPlease enter a folder that "
                                                     "starts with / or ~/, for example ~/Music/Tapes.")
                                          .arg(relative),
                                      "Save Tracks", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}}));
        EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    }

    w.txtFolder->setText("~/Music/Tapes");
    ASSERT_TRUE(rig.save()) << w.lblStatus->text().toStdString();
    EXPECT_TRUE(QFile::exists(rig.temp.filePath("home/Music/Tapes/01 - Intro.flac")));
    // Taken literally, the tilde would have made a folder named ~ in the working directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("~")));
}
