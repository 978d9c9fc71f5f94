// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/recording/RecordingSession.h"

#include "core/common/Helpers.h"
#include "support/Fakes.h"
#include "support/Printing.h"
#include "support/ServiceFakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using Fault = platform::MediaRecorder::Fault;
using Lost = platform::MediaRecorder::LostSound;
using recording::RecordingSession;

namespace {

// A session on a fake recorder, with a program folder that holds the
// template and an empty temporary folder.
struct SessionRig {
    // Members are built in declaration order before this body runs, so the session already exists
    // when the folders are made and TempFolder is set. That works because the tests call the
    // session only once the rig is complete.
    SessionRig()
    {
        // The closing slash matters: file names are appended directly, as in program + "high.wav"
        // and in raw().
        program = dir.filePath("program") + '/';
        temp = dir.filePath("temp") + '/';
        QDir().mkpath(program);
        QDir().mkpath(temp);
        // The file object goes out of scope at the end of the constructor, which flushes and
        // closes it, so a later prepare() finds the full content on disk.
        QFile tpl(program + "high.wav");
        EXPECT_TRUE(tpl.open(QIODevice::WriteOnly));
        tpl.write("template");
        w.TempFolder = temp;
        // The callback holds this rig's address, so the rig has to stay where it was built for as
        // long as the session may report.
        session.onLostSound = [this](const QString& text) { told.append(text); };
    }
    QString raw() const { return temp + "RawRecording.wav"; }

    // Declared first and so destroyed last: the folder is deleted with its contents after the
    // members that use paths inside it.
    QTemporaryDir dir;
    QString program;
    QString temp;
    fakes::FakeMediaDevice recorder;
    fakes::FakeMessageBoxes msg;
    WindowState w;
    ModuleState m;
    // Has to follow the four objects it is given, since they must be constructed before it. Tests
    // change and read the same w, m and recorder to steer the session and see its results.
    RecordingSession session{recorder, msg, w, m};
    QStringList told; // what onLostSound said, in order
};

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike here; compare against text that is not empty.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

// Walks a whole run of 4 seconds with a flip at 2 in the order a caller has to keep: prepare,
// open, start, count, pause and resume, stop, save.
TEST(RecordingSession, ARunWithAFlipDrivesTheRecorderWithoutAPage)
{
    SessionRig rig;
    // What an earlier run left behind is replaced, never passed off as this one.
    QFile old(rig.raw());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier take");
    // Closing flushes the old take to disk, so prepare() really has something to replace.
    old.close();
    rig.m.Raw.Valid = true;
    rig.m.LostSoundFrames = {5};
    rig.w.RecordSeconds = 4;
    rig.w.PauseAtSeconds = 2;

    ASSERT_TRUE(rig.session.prepare(rig.raw(), rig.program, "Title"));
    EXPECT_EQ(readAll(rig.raw()), "template");
    EXPECT_FALSE(rig.m.Raw.Valid);
    EXPECT_TRUE(rig.m.LostSoundFrames.empty());
    // Preparing reports one empty text, which is different from reporting nothing: it takes away a
    // warning left from an earlier run.
    EXPECT_EQ(rig.told, QStringList{QString()});

    rig.session.openRecorder();
    ASSERT_TRUE(rig.session.startRecording());
    EXPECT_EQ(rig.w.RecordingMade, True16);
    EXPECT_EQ(rig.recorder.file, rig.raw());

    QStringList flips;
    for (int second = 1; !rig.session.atEnd(); ++second) {
        // Bounds the loop: if atEnd() never became true, the test would fail at second 5 instead
        // of running forever.
        ASSERT_LE(second, 4);
        rig.session.countSecond();
        EXPECT_TRUE(rig.session.stoppedByItself().isEmpty());
        if (rig.session.atFlip()) {
            rig.session.pauseForFlip();
            EXPECT_EQ(rig.recorder.currentMode, platform::MediaDevice::ModePaused);
            // Paused for the flip is no recorder that stopped by itself.
            EXPECT_TRUE(rig.session.stoppedByItself().isEmpty());
            rig.session.resumeAfterFlip();
            flips.append(rig.session.progressText());
        }
    }
    // One entry shows that the flip came up once, at second 2, and not again at 3 or 4. With 2 of
    // 4 seconds counted, 2 are left.
    EXPECT_EQ(flips, QStringList{"Recorded 0:02 so far. 0:02 left."});
    EXPECT_EQ(rig.session.progressText(), "Recorded 0:04 so far. 0:00 left.");
    rig.session.stopRecorder();
    EXPECT_EQ(rig.session.saveAndClose(), QString());

    // The single flip accounts for both Pause entries, the second one being how recording resumes;
    // there is no separate resume command.
    EXPECT_EQ(rig.recorder.commands(), (QStringList{"Open", "Record", "Pause", "Pause", "Stop", "Save", "Close"}));
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].title, "Flip");
}

// Both rows must end in Close, so a failed start does not leave the device open. They differ in
// whether Record is sent: a recorder that reports it cannot record is never asked to.
TEST(RecordingSession, ARecorderThatCannotStartIsClosedAndNothingCountsAsRecorded)
{
    const struct {
        const char* what;
        bool recordable;
        bool recordStarts;
        QStringList commands;
    } cases[] = {
        {"cannot record at all", false, true, {"Open", "Close"}},
        {"does not start when asked", true, false, {"Open", "Record", "Close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each row keeps the command log and the messages of one case out of the
        // next.
        SessionRig rig;
        rig.recorder.recordable = c.recordable;
        rig.recorder.recordStarts = c.recordStarts;
        ASSERT_TRUE(rig.session.prepare(rig.raw(), rig.program, "Title"));
        rig.session.openRecorder();
        EXPECT_FALSE(rig.session.startRecording());
        EXPECT_EQ(rig.recorder.commands(), c.commands);
        EXPECT_EQ(rig.w.RecordingMade, False16);
        ASSERT_EQ(rig.msg.shown.size(), 1u);
        EXPECT_EQ(rig.msg.shown[0].title, "Recording Error");
    }
}

TEST(RecordingSession, APreparationThatCannotWriteStartsNothing)
{
    SessionRig rig;
    // The folder "gone" is never created, so no file can be written at this path.
    const QString gone = rig.dir.filePath("gone/RawRecording.wav");
    EXPECT_FALSE(rig.session.prepare(gone, rig.program, "Title"));
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].title, "Recording Error");
    // Compares just the beginning, up to the line break after the path; whatever follows may vary.
    EXPECT_TRUE(rig.msg.shown[0].text.startsWith("The recording could not be prepared in the temporary folder:\r\n"
                                                 + gone + "\r\n"));
    EXPECT_TRUE(rig.recorder.commands().isEmpty());

    // Without a template the user is told, under the program's title, and
    // the run goes on with what the recorder makes of the file.
    SessionRig bare;
    QFile::remove(bare.program + "high.wav");
    EXPECT_TRUE(bare.session.prepare(bare.raw(), bare.program, "Title"));
    ASSERT_EQ(bare.msg.shown.size(), 1u);
    EXPECT_EQ(bare.msg.shown[0].text, "The record filename was not found.");
    EXPECT_EQ(bare.msg.shown[0].title, "Title");
}

// The time kept is elapsed less one, never below zero: 66 gives 1:05, 0 stays at 0:00, and 3601
// gives 1:00:00, where the hours appear. The texts for a lost input carry no time, so elapsed has
// no effect on them.
TEST(RecordingSession, WhatIsKeptOfAStoppedRecordingIsTheSecondsBeforeTheLastTick)
{
    // The recorder stopped between two ticks: the tick that notices has
    // counted a second the disk does not hold.
    const struct {
        Fault fault;
        int elapsed;
        QString text;
    } cases[] = {
        {Fault::DiskFull, 66,
         "The recording has stopped because the disk is full:\r\n/tmp/x/\r\n"
         "The first 1:05 of the recording have been kept."},
        {Fault::DiskFull, 0,
         "The recording has stopped because the disk is full:\r\n/tmp/x/\r\n"
         "The first 0:00 of the recording have been kept."},
        {Fault::SizeLimit, 3601,
         "The recording has stopped because it has reached 4 GB, the largest a WAV file "
         "can hold.\r\nThe first 1:00:00 of the recording have been kept."},
        {Fault::InputLost, 5,
         "The recording has stopped because the sound input is no longer available.\r\n"
         "What was recorded so far has been kept."},
        // A recorder that stopped and does not say why has lost its input.
        {Fault::None, 5,
         "The recording has stopped because the sound input is no longer available.\r\n"
         "What was recorded so far has been kept."},
    };
    for (const auto& c : cases) {
        // The rows have no name, so the expected text labels a failure.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RecordingSession::stoppedText(c.fault, c.elapsed, "/tmp/x/"), c.text);
    }
}

TEST(RecordingSession, SoundLostIsToldWhenItChangesEachSecondOnce)
{
    SessionRig rig;
    rig.session.noteLostSound();
    EXPECT_TRUE(rig.told.isEmpty()); // nothing lost, nothing to say

    // 12006 and 12900 both fall in second 12 because the milliseconds are cut off, not rounded;
    // the text therefore names 0:12 once.
    rig.recorder.lost = {Lost{100, 12006, 10}, Lost{200, 12900, 10}};
    rig.session.noteLostSound();
    rig.session.noteLostSound(); // the same list again says nothing more
    EXPECT_EQ(rig.told, QStringList{"Sound was lost at 0:12 (the computer was too busy). "
                                    "You can record this side again."});
    // Both frames are kept, although the text merged them into one time.
    EXPECT_EQ(rig.m.LostSoundFrames, (std::vector<std::int64_t>{100, 200}));

    // A place past what a time can show is said at the largest it can.
    rig.recorder.lost.push_back(Lost{300, std::numeric_limits<qint32>::max(), 10});
    // The largest qint32 in milliseconds is about 2147483 seconds, far above the 16-bit limit of
    // 32767, so the time is held at that limit.
    rig.session.noteLostSound();
    EXPECT_EQ(rig.told.last(), "Sound was lost at 0:12, " + common::TimeString(std::numeric_limits<std::int16_t>::max())
                                   + " (the computer was too busy). You can record this side again.");

    // A recorder that starts over has lost nothing: the text goes.
    rig.recorder.lost.clear();
    rig.session.noteLostSound();
    EXPECT_EQ(rig.told.last(), QString());
    EXPECT_TRUE(rig.m.LostSoundFrames.empty());
}

TEST(RecordingSession, SecondsStopCountingAtTheLargestTheStateHolds)
{
    SessionRig rig;
    // Starts at 32766, so the first count reaches 32767 and the second has to leave it there; one
    // more would not fit in 16 bits.
    rig.w.ElapsedSeconds = std::numeric_limits<std::int16_t>::max() - 1;
    rig.session.countSecond();
    rig.session.countSecond();
    EXPECT_EQ(rig.w.ElapsedSeconds, std::numeric_limits<std::int16_t>::max());
}
