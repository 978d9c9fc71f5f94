// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/ExportWindow.h"

#include "support/ClipboardCases.h"
#include "support/ExporterFixtures.h"
#include "support/ServiceFakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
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

// Makes a three-track recording, reads its playlist back and shows a window on it, with fakes for
// the message boxes and the shell. Tests fill in the fields, then save through the real button
// with save(). The window is declared last so that it is destroyed before the fakes and the folder
// it works with.
struct WindowRig {
    QTemporaryDir temp;
    Recording rec;
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    std::unique_ptr<ExportWindow> window;

    // frames is the length of a track, so 22050 is about half a second. settings names the file
    // the window remembers its choices in; the test of that passes the same file to two rigs.
    explicit WindowRig(int frames = 22050, const QString& settings = QString())
    {
        QDir().mkpath(temp.filePath("tmp"));
        rec = fixtures::makeRecording(temp.filePath("tmp"), "Side A", {"Intro", "Song", "Outro"}, frames);
        const PlaylistResult list = readPlaylist(rec.playlist);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(list.ok);
        window = std::make_unique<ExportWindow>(list.playlist, msg, shell, music(), nullptr, settings);
        window->show();
    }
    // Lies inside the temporary folder, so no test writes to the user's own music library.
    QString music() const { return temp.filePath("Music"); }
    QModelIndex cell(int row, int column) const { return window->trackTable()->index(row, column); }

    // Returns true only for a save that started, ended within 20 seconds and reported success. A
    // false does not say which of these failed, so tests that care look at saving(), the boxes or
    // the status line themselves.
    bool save()
    {
        QSignalSpy finished(window.get(), &ExportWindow::saveFinished);
        QTest::mouseClick(window->saveButton, Qt::LeftButton);
        // A refused save never starts, so there is no signal to wait for.
        if (!window->saving())
            return false;
        // The signal may have come already, and wait() would only notice a further one.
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
    EXPECT_EQ(w.albumEdit->text(), "Side A");
    EXPECT_EQ(w.folderEdit->text(), QDir(rig.music()).filePath("Side A"));
    EXPECT_EQ(w.formatCombo->currentData().toString(), "flac");
    // Fixes the place of WAV in the list, right after FLAC.
    EXPECT_EQ(w.formatCombo->findData("wav"), 1);
    // Save is offered before the save, Open Folder and Close after it; the next test sees them
    // change places.
    EXPECT_TRUE(w.saveButton->isVisible());
    EXPECT_FALSE(w.openFolderButton->isVisible());
    EXPECT_FALSE(w.closeButton->isVisible());

    w.albumEdit->setText("AC/DC: Live");
    // The slash and the colon each become an underscore. A slash left in would split the title
    // into two folders.
    EXPECT_EQ(w.folderEdit->text(), QDir(rig.music()).filePath("AC_DC_ Live"));
    w.albumEdit->setText("");
    // An empty title still gives a folder of its own, so the tracks do not land loose in the
    // library.
    EXPECT_EQ(w.folderEdit->text(), QDir(rig.music()).filePath("New Recording"));

    // Once the user has typed a folder, the title leaves it alone.
    w.folderEdit->clear();
    // Typed key by key, because setText() does not emit textEdited, the signal that tells a user's
    // folder from one the window filled in.
    QTest::keyClicks(w.folderEdit, "/srv/music");
    w.albumEdit->setText("Side B");
    EXPECT_EQ(w.folderEdit->text(), "/srv/music");

    w.folderEdit->clear();
    // Clicked directly and not through save(), as the point is that no save begins. The fake box
    // answers at once, so its request can be read right after the click.
    QTest::mouseClick(w.saveButton, Qt::LeftButton);
    EXPECT_FALSE(w.saving());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"Please choose the folder to save the tracks in.", "Save Tracks",
                                                MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}));
}

TEST(ExportWindow, SavesWithTheDetailsGivenThenOffersOpenFolderAndClose)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    w.albumEdit->setText("Side A (1979 tape)");
    QTest::keyClicks(w.albumArtistEdit, "The Examples");
    QTest::keyClicks(w.yearEdit, "19x79"); // only digits are taken
    w.formatCombo->setCurrentIndex(w.formatCombo->findData("wav"));
    // Read only now, because the title, artist and year all shape the folder.
    const QString folder = w.folderEdit->text();

    ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
    EXPECT_TRUE(rig.msg.shown.empty());
    const QString second = QDir(folder).filePath("02 - Song.wav");
    // Compares the sound itself: the file, decoded to 16 bits, must equal the recording sample for
    // sample. The audio list counts from 0, so track 02 is audio[1].
    EXPECT_EQ(fixtures::asStored(fixtures::decode(second), 16), rig.rec.audio[1].samples);
    EXPECT_EQ(fixtures::tag(second, SF_STR_ALBUM), "Side A (1979 tape)");
    EXPECT_EQ(fixtures::tag(second, SF_STR_ARTIST), "The Examples");
    EXPECT_EQ(fixtures::tag(second, SF_STR_DATE), "1979");
    // A finished save removes the recording's playlist; the tests of failed and stopped saves
    // check that it stays.
    EXPECT_FALSE(QFile::exists(rig.rec.playlist));

    EXPECT_EQ(w.trackProgress->value(), w.trackProgress->maximum());
    EXPECT_EQ(w.overallProgress->value(), w.overallProgress->maximum());
    EXPECT_TRUE(w.statusLabel->text().contains("Saved and checked 3 tracks")) << w.statusLabel->text().toStdString();
    EXPECT_FALSE(w.saveButton->isVisible());
    ASSERT_TRUE(w.openFolderButton->isVisible());
    QTest::mouseClick(w.openFolderButton, Qt::LeftButton);
    EXPECT_EQ(rig.shell.opened, QStringList{folder});
    ASSERT_TRUE(w.closeButton->isVisible());
    QTest::mouseClick(w.closeButton, Qt::LeftButton);
    // A window with unsaved tracks would ask first and stay open on the default answer. This one
    // closes at once, since everything is saved.
    EXPECT_FALSE(w.isVisible());
}

TEST(ExportWindow, FilesAlreadyThereAreReplacedOrKeptBesideOnlyAsTheUserSays)
{
    struct Case {
        const char* name;
        const char* existing; // a file of that name is in the folder first
        int track;            // the track it is named for
        std::vector<MsgAnswer> answers;
        const char* saved; // where that track is saved; null: nothing is saved
    };
    // The cases cover the paths through the two questions: the second is asked only after a No to
    // the first, and only No to both saves nothing.
    const Case cases[] = {
        {"No and No: nothing happens at all", "01 - Intro.flac", 0, {MsgAnswer::No, MsgAnswer::No}, nullptr},
        {"No, then Yes: saved beside it", "01 - Intro.flac", 0, {MsgAnswer::No, MsgAnswer::Yes}, "01 - Intro (2).flac"},
        {"Yes: the old file is replaced", "03 - Outro.flac", 2, {MsgAnswer::Yes}, "03 - Outro.flac"},
    };
    // Each case needs a new recording, since a successful save uses it up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        ExportWindow& w = *rig.window;
        const QString folder = w.folderEdit->text();
        // The window has not made the folder yet, so the test makes it to put the older file
        // there.
        QDir().mkpath(folder);
        const QString old = QDir(folder).filePath(c.existing);
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Five bytes, which the size check at the end relies on.
        f.write("older");
        f.close();

        // The default is No, as replacing destroys the older file. Saving beside it harms nothing,
        // so the second question defaults to Yes.
        const MessageRequest replace{"These files are already in the folder \"" + folder + "\":\r\n" + c.existing
                                         + "\r\n\r\nReplace them?",
                                     "Save Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};
        const MessageRequest beside{"Save the new files beside them under other names?", "Save Tracks",
                                    MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes};
        rig.msg.answers.assign(c.answers.begin(), c.answers.end());
        if (c.saved) {
            ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
            EXPECT_EQ(fixtures::asStored(fixtures::decode(QDir(folder).filePath(c.saved)), 16),
                      rig.rec.audio[size_t(c.track)].samples);
        } else {
            // save() would also return false for a save that began and failed, so the test clicks
            // for itself and checks that none began.
            QTest::mouseClick(w.saveButton, Qt::LeftButton);
            EXPECT_FALSE(w.saving());
            EXPECT_EQ(w.statusLabel->text(), "Nothing was saved.");
            // The older file must be the only one there, with no partly written file beside it.
            EXPECT_EQ(fixtures::filesIn(folder), QStringList{c.existing});
        }
        // As many boxes as answers: a Yes to replacing must not be followed by the second
        // question.
        ASSERT_EQ(rig.msg.shown.size(), c.answers.size());
        EXPECT_EQ(rig.msg.shown[0], replace);
        if (c.answers.size() > 1) {
            EXPECT_EQ(rig.msg.shown[1], beside);
        }
        // Skipped only where the older file was replaced, as with "03 - Outro.flac". The null
        // check comes first, because QString(c.saved) is compared only when a name is given.
        if (!c.saved || QString(c.saved) != c.existing) {
            EXPECT_EQ(QFileInfo(old).size(), 5); // the older file is as it was
        }
    }
}

TEST(ExportWindow, AFailedSaveSaysWhichTrackAndWhyAndLetsTheUserTryAgain)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    // With its file moved away, the second track cannot be read. The save starts normally and
    // fails on the way, so the message must name track 2.
    const QString moved = rig.rec.trackFiles[1] + ".away";
    QFile::rename(rig.rec.trackFiles[1], moved);

    EXPECT_FALSE(rig.save());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].title, "Save Tracks");
    EXPECT_EQ(rig.msg.shown[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(rig.msg.shown[0].text.startsWith("Track 2 (\"Song\"): the track file"))
        << rig.msg.shown[0].text.toStdString();
    // After a failure the recording must remain, or there would be nothing to try again with.
    EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    EXPECT_TRUE(w.saveButton->isEnabled() && w.folderEdit->isEnabled());
    EXPECT_FALSE(w.openFolderButton->isVisible());

    // Puts the file back and saves again from the same window, which shows that the failure left
    // it in working order.
    QFile::rename(moved, rig.rec.trackFiles[1]);
    EXPECT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
}

TEST(ExportWindow, ClosingWhileSavingAsksThenStopsAndLosesNothing)
{
    WindowRig rig(100000);
    ExportWindow& w = *rig.window;
    // Every write waits at a gate, so the save is surely still running when
    // the user closes the window.
    static std::atomic<bool> gateOpen;
    // Set here and not where it is declared, since a static keeps its value if the test is run
    // again in the same process.
    gateOpen = false;
    struct GatedFile : QFile {
        using QFile::QFile;
        qint64 writeData(const char* data, qint64 len) override
        {
            // This relies on the save writing from another thread. On the test's own thread the
            // loop would never end, because the gate is opened there.
            while (!gateOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QFile::writeData(data, len);
        }
    };
    w.openOutput = [](const QString& path, QString* error) -> std::unique_ptr<QIODevice> {
        auto f = std::make_unique<GatedFile>(path);
        // NewOnly makes the opening fail if the file exists, so nothing is overwritten unnoticed.
        if (!f->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            *error = f->errorString();
            // A null device together with the error text is how the opener reports a failure.
            return nullptr;
        }
        return f;
    };
    QSignalSpy finished(&w, &ExportWindow::saveFinished);
    QTest::mouseClick(w.saveButton, Qt::LeftButton);
    ASSERT_TRUE(w.saving());

    // First the user thinks better of it: the save goes on.
    rig.msg.answers = {MsgAnswer::No};
    // close() returns false when the window refuses to close, here because the answer was No.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.saving());
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"Stop saving the tracks?\r\n\r\nThe tracks saved so far stay in the "
                                                "folder, and the recording's temporary files are kept.",
                                                "Save Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No}));

    rig.msg.answers = {MsgAnswer::Yes};
    // Closed while the gate is still shut, so the question surely meets a running save. Opening
    // the gate first could let the save finish before the close. Without opening it afterwards,
    // the blocked write would never return and the wait below would time out.
    w.close();
    gateOpen = true;
    ASSERT_TRUE(finished.wait(20000));
    // A stopped save reports false like a failed one; only the missing error box tells them apart
    // for the user.
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rig.msg.shown.size(), 2u) << "no error box for a stop the user asked for";
    EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    for (const QString& t : rig.rec.trackFiles)
        EXPECT_TRUE(QFile::exists(t));
    // The tracks finished so far may stay, but no half-written file may be left under its .part
    // name.
    for (const QString& f : fixtures::filesIn(w.folderEdit->text()))
        EXPECT_FALSE(f.endsWith(".part")) << f.toStdString();
}

TEST(ExportWindow, ClosingBeforeTheTracksAreSavedAsksAndSaysWhereTheyAre)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    // The text names the folder that holds the recording, so the user can find the tracks. No
    // answer is queued for the first close, so the fake gives the default, No.
    const MessageRequest question{"The tracks have not been saved yet. Close without saving them?\r\n\r\n"
                                  "They are kept in:\r\n"
                                      + rig.temp.filePath("tmp")
                                      + "\r\n"
                                        "Spoolwright will offer them again the next time it starts.",
                                  "Save Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};
    // The default keeps the window.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    rig.msg.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(w.close());
    // The same question both times: a refused close leaves the window as it was and is asked about
    // afresh.
    EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{question, question}));
    EXPECT_FALSE(w.isVisible());
    // Closing without saving deletes neither the track files nor the playlist.
    for (const QString& file : rig.rec.trackFiles + QStringList{rig.rec.playlist})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST(ExportWindow, TheFolderBoxTakesTildeAsHomeAndRefusesAFolderThatIsNoFullPath)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    // Puts HOME back when the test ends, also when an ASSERT leaves it early. Otherwise later
    // tests in this process would take the temporary folder as home.
    struct Home {
        QByteArray saved = qgetenv("HOME");
        ~Home() { qputenv("HOME", saved); }
    } home;
    // Set after the old value has been stored, so the destructor restores the real one.
    qputenv("HOME", QFile::encodeName(rig.temp.filePath("home")));

    // A bare relative path, one starting with a dot, and a tilde followed by a name: only a tilde
    // directly followed by a slash stands for home.
    for (const char* relative : {"Music/Tapes", "./Tapes", "~someone/Tapes"}) {
        SCOPED_TRACE(relative);
        // One rig serves all three paths, so the boxes of the path before must go first.
        rig.msg.shown.clear();
        w.folderEdit->setText(QString::fromUtf8(relative));
        QTest::mouseClick(w.saveButton, Qt::LeftButton);
        EXPECT_FALSE(w.saving());
        EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{
                                     {QStringLiteral("\"%1\" is not a full folder path.\r\nPlease enter a folder that "
                                                     "starts with / or ~/, for example ~/Music/Tapes.")
                                          .arg(relative),
                                      "Save Tracks", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}}));
        EXPECT_TRUE(QFile::exists(rig.rec.playlist));
    }

    // With HOME changed above, this means home/Music/Tapes inside the temporary folder. The save
    // has to make all of these folders itself, as not even home exists yet.
    w.folderEdit->setText("~/Music/Tapes");
    ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
    EXPECT_TRUE(QFile::exists(rig.temp.filePath("home/Music/Tapes/01 - Intro.flac")));
    // Catches a tilde taken literally, which would make a folder of that name in the working
    // directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("~")));
}

namespace {

// Reads one tag of a FLAC file with the metaflac program. A tag that is not there gives an empty
// string, and so does a metaflac that cannot run, so a check for an empty value would prove
// little.
QString vorbis(const QString& path, const QString& field)
{
    QProcess p;
    p.start("metaflac", {"--show-tag=" + field, path});
    p.waitForFinished(20000);
    const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // Cuts after the first equals sign, so a value with one in it stays whole. In "TITLE=Second
    // Song" the sign is at 5 and the text from 6 on is returned. Without any sign indexOf() gives
    // -1 and the line is returned from 0.
    return line.mid(line.indexOf('=') + 1);
}

} // namespace

TEST(ExportWindow, TheTableAndAlbumFieldsGiveEveryFileItsNamesAndTags)
{
    WindowRig rig(44100 * 3);
    ExportWindow& w = *rig.window;
    ASSERT_EQ(w.trackTable()->rowCount(), 3);
    // The measured lengths: 3 s, plus the fixture's 1000 frames a track.
    EXPECT_EQ(rig.cell(0, TrackTableModel::ColLength).data().toString(), "0:03");
    EXPECT_EQ(rig.cell(1, TrackTableModel::ColName).data().toString(), "Song");
    // The length is measured from the sound, so the user cannot edit it.
    EXPECT_FALSE(w.trackTable()->flags(rig.cell(0, TrackTableModel::ColLength)) & Qt::ItemIsEditable);

    // Goes through the model's setData(), the way an edit in the table does.
    w.trackTable()->setData(rig.cell(1, TrackTableModel::ColName), "Second Song");
    w.trackTable()->setData(rig.cell(1, TrackTableModel::ColArtist), "A Guest");
    w.albumEdit->setText("Night Songs");
    w.albumArtistEdit->setText("The Examples");
    w.yearEdit->setText("1987");
    w.genreEdit->setText("Folk");
    w.discCountSpin->setValue(2);
    w.discSpin->setValue(2);
    // Artist, then title with the year in brackets, below the library. The guest on one track does
    // not change the folder.
    EXPECT_EQ(w.folderEdit->text(), QDir(rig.music()).filePath("The Examples/Night Songs (1987)"));

    ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
    const QString folder = w.folderEdit->text();
    // The file takes the name edited in the table, not the one from the playlist.
    EXPECT_EQ(fixtures::filesIn(folder), QStringList({"01 - Intro.flac", "02 - Second Song.flac", "03 - Outro.flac"}));
    const QString second = QDir(folder).filePath("02 - Second Song.flac");
    EXPECT_EQ(vorbis(second, "TITLE"), "Second Song");
    EXPECT_EQ(vorbis(second, "ARTIST"), "A Guest");
    EXPECT_EQ(vorbis(second, "ALBUMARTIST"), "The Examples");
    EXPECT_EQ(vorbis(second, "GENRE"), "Folk");
    EXPECT_EQ(vorbis(second, "DISCNUMBER"), "2");
    EXPECT_EQ(vorbis(second, "DISCTOTAL"), "2");
    // The first track has no artist of its own and gets the album's; the guest above belongs to
    // the second track alone.
    EXPECT_EQ(vorbis(QDir(folder).filePath("01 - Intro.flac"), "ARTIST"), "The Examples");
    // The value depends on the sound, so only its presence is checked; vorbis() returns an empty
    // string for a missing tag.
    EXPECT_FALSE(vorbis(second, "REPLAYGAIN_ALBUM_GAIN").isEmpty());
    EXPECT_TRUE(w.allSaved());
}

TEST(ExportWindow, ThePastedSleeveListFillsTheNamesAndMarksLengthsAndCountsThatDoNotAgree)
{
    WindowRig rig(44100 * 20); // about 20 s a track
    ExportWindow& w = *rig.window;

    // Each of the first three lines writes position and length differently: plain, with a point
    // and brackets, and with a dash. None of these marks may end up in a name. The fourth line is
    // one more than the recording has tracks.
    w.sleeveEdit->setPlainText("A1 Morning 0:20\nA2. Noon (0:45)\nB1 Evening - 0:21\nB2 Night 0:30\n");
    QTest::mouseClick(w.useSleeveButton, Qt::LeftButton);
    const std::vector<TrackRow>& rows = w.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Morning");
    EXPECT_EQ(rows[1].name, "Noon");
    EXPECT_EQ(rows[2].name, "Evening");
    EXPECT_EQ(rows[2].position, "B1");
    EXPECT_EQ(rig.cell(1, TrackTableModel::ColSleeve).data().toString(), "0:45");
    // Only "Noon" is more than ten seconds off.
    EXPECT_EQ(rig.cell(0, TrackTableModel::ColName).data(Qt::BackgroundRole).value<QBrush>(), QBrush());
    EXPECT_NE(rig.cell(1, TrackTableModel::ColName).data(Qt::BackgroundRole).value<QBrush>(), QBrush());
    EXPECT_EQ(rig.cell(2, TrackTableModel::ColName).data(Qt::BackgroundRole).value<QBrush>(), QBrush());
    // The note carries both findings at once, the differing counts and the one marked length.
    EXPECT_EQ(w.sleeveNote->text(), "The sleeve lists 4 tracks and the recording has 3: a break may be missing or "
                                    "extra. The names were filled in order; check them before saving. 1 track is "
                                    "more than 10 seconds from the sleeve's length (marked).");

    // Still saved, under the sleeve's names and with its sides.
    ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
    const QString third = QDir(w.folderEdit->text()).filePath("03 - Evening.flac");
    // The side's position is kept in a tag of its own, while the track number counts on through
    // the album: B1 is track 3, not 1.
    EXPECT_EQ(vorbis(third, "VINYLTRACK"), "B1");
    EXPECT_EQ(vorbis(third, "TRACKNUMBER"), "3");
}

TEST(ExportWindow, PastingWhateverTheClipboardHoldsIntoAnyBoxIsSafe)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    const QList<QLineEdit*> lines = w.findChildren<QLineEdit*>(); // the spin boxes' too
    // Guards the loop below, which would pass without testing anything if no boxes were found.
    ASSERT_GE(lines.size(), 6);
    for (const fixtures::ClipboardCase& held : fixtures::clipboardCases()) {
        SCOPED_TRACE(held.name);
        held.fill(*QGuiApplication::clipboard());
        for (QLineEdit* box : lines) {
            box->setFocus();
            // A real Ctrl+V, so the text takes the same way as a user's paste. What the
            // single-line boxes make of it is not compared; they only have to survive it.
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        }
        // Emptied for each case, because a paste is added to what is there and the text is
        // compared as a whole below.
        w.sleeveEdit->clear();
        w.sleeveEdit->setFocus();
        QTest::keyClick(w.sleeveEdit, Qt::Key_V, Qt::ControlModifier);
        // Compared inside EXPECT_TRUE so that a failure does not print a very long text.
        EXPECT_TRUE(w.sleeveEdit->toPlainText() == held.text);
    }

    // The longest paste is still read as a sleeve list: its first lines name
    // the tracks and the note says how many more the list holds.
    QTest::mouseClick(w.useSleeveButton, Qt::LeftButton);
    EXPECT_EQ(w.rows()[0].name, "A Title Of Some Length");
    EXPECT_EQ(w.rows()[2].position, "A1");
    EXPECT_TRUE(w.sleeveNote->text().startsWith(QStringLiteral("The sleeve lists %1 tracks and the recording has 3")
                                                    .arg(fixtures::veryLongText().count('\n'))));
}

TEST(ExportWindow, ACoverIsTakenFromAnImageAndABadOneIsRefusedWithAMessage)
{
    WindowRig rig;
    ExportWindow& w = *rig.window;
    const QString notImage = rig.temp.filePath("cover.jpg");
    QFile f(notImage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text under a .jpg name: the ending alone must not make it a cover.
    f.write("not a picture");
    f.close();
    EXPECT_FALSE(w.setCover(notImage));
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"\"" + notImage + "\" is not a PNG or JPEG image.", "Save Tracks",
                                                MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}));
    // A refused file leaves no trace in the window's cover.
    EXPECT_TRUE(w.cover().isEmpty());

    // Dropped on the window, as from a file manager.
    const QString png = rig.temp.filePath("front.png");
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(png));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(png)});
    // The enter event decides whether the window takes the drop at all, so it is checked
    // separately. sendEvent() returns only when the event has been handled, so isAccepted() can be
    // read right after it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_EQ(w.cover().mimeType, "image/png");
    EXPECT_TRUE(w.removeCoverButton->isEnabled());

    ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
    // The cover is also saved beside the tracks as "cover" with the ending of its type, not under
    // its old name front.png.
    EXPECT_TRUE(QFile::exists(QDir(w.folderEdit->text()).filePath("cover.png")));
}

TEST(ExportWindow, RemembersTheFolderRootFormatAndAlbumArtistForTheNextAlbum)
{
    // Kept apart from the rigs' folders, so the settings file outlives the first rig.
    QTemporaryDir config;
    const QString settings = config.filePath("output.ini");
    {
        WindowRig rig(22050, settings);
        ExportWindow& w = *rig.window;
        EXPECT_TRUE(w.formatNote->isHidden());
        w.formatCombo->setCurrentIndex(w.formatCombo->findData("wav"));
        w.albumArtistEdit->setText("The Examples");
        w.albumEdit->setText("First");
        // The user picks another library; the album's own folders are added as before.
        w.folderEdit->setText(rig.temp.filePath("Archive/The Examples/First"));
        // setText() does not emit textEdited, so it is emitted by hand; the window then takes the
        // folder as the user's own.
        Q_EMIT w.folderEdit->textEdited(w.folderEdit->text());
        ASSERT_TRUE(rig.save()) << w.statusLabel->text().toStdString();
    }
    // The first rig is gone here and its folder with it, so the new window can know the choices
    // only from the settings file.
    WindowRig next(22050, settings);
    ExportWindow& w = *next.window;
    EXPECT_EQ(w.formatCombo->currentData().toString(), "wav");
    EXPECT_EQ(w.albumArtistEdit->text(), "The Examples");
    const QString root = QSettings(settings, QSettings::IniFormat).value("Output/FolderRoot").toString();
    // The album's own part is taken off before the root is stored: "Archive/The Examples/First"
    // leaves "Archive". The next album then adds its own part and gets "Archive/The Examples/Side
    // A".
    EXPECT_TRUE(root.endsWith("/Archive")) << root.toStdString();
    EXPECT_EQ(w.folderEdit->text(), QDir(root).filePath("The Examples/Side A"));

    // A format that cannot hold every field says which it drops.
    const int caf = w.formatCombo->findData("caf");
    // findData() gives -1 where this format is not offered, and the checks are then left out.
    if (caf >= 0) {
        w.formatCombo->setCurrentIndex(caf);
        EXPECT_FALSE(w.formatNote->isHidden());
        EXPECT_TRUE(w.formatNote->text().contains("cover")) << w.formatNote->text().toStdString();
        EXPECT_FALSE(w.replayGainCheck->isEnabled());
    }
}
