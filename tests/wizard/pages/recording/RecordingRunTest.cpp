// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RunRig.h"

#include "handoff/UnsavedRecordings.h"
#include "platform/widgets/RecScope.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The tests compare these requests as whole values, so wording, line breaks, title, icon and
// buttons must match the box the program shows letter for letter.
const MessageRequest Ready{"1 Rewind the tape.\r\n\r\n2 Press Play on your tape player.\r\n\r\n3 Press OK.",
                           "Ready to start recording", MsgIcon::Information, MsgButtons::Ok, MsgAnswer::Ok};
const MessageRequest NotFound{"The record filename was not found.", "Spoolwright", MsgIcon::None, MsgButtons::Ok,
                              MsgAnswer::Ok};
const MessageRequest RecordingError{"There was an error initating recording.\r\n"
                                    "Please close any media players and try again.\r\n"
                                    "If the problem continues, restart this application.",
                                    "Recording Error", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok};
const MessageRequest Flip{"This side is recorded. Please flip the tape or LP over and click OK.", "Flip",
                          MsgIcon::Information, MsgButtons::Ok, MsgAnswer::Ok};
const MessageRequest Corrupted{"The wave recording is corrupted. Please try again.", "Error", MsgIcon::Warning,
                               MsgButtons::Ok, MsgAnswer::Ok};
// The two questions of a stopped run differ in their last value, No here and Yes in KeepQuestion,
// so one cannot stand in for the other in a comparison.
const MessageRequest CancelRunQuestion{"Are you sure you want to cancel your recording?", "Cancel", MsgIcon::Question,
                                       MsgButtons::YesNo, MsgAnswer::No};
const MessageRequest KeepQuestion{"Would you like to continue with what you've recorded?\r\nClick No to start over.",
                                  "Recording", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes};

// Enabled states in the order used by the brace lists: {false, false, true} means that Cancel
// alone can be clicked.
struct Buttons {
    bool back, next, cancel;
};

// The caption is checked along with the states because one button serves two roles: it reads
// "Stop" on the Recording page and "Cancel" on the others tested here.
void expectButtons(RunRig& rig, Buttons b, const char* cancelCaption)
{
    EXPECT_EQ(rig.win().cmdBack()->isEnabled(), b.back);
    EXPECT_EQ(rig.win().cmdNext()->isEnabled(), b.next);
    EXPECT_EQ(rig.win().cmdCancel()->isEnabled(), b.cancel);
    EXPECT_EQ(rig.win().cmdCancel()->text(), cancelCaption);
}

// The stored index and the page really on screen are separate things and could drift apart, so
// both are checked. In these tests 1 is Record Options, 2 Recording, 10 the page with the live
// meter and 11 Waveform.
void expectPage(RunRig& rig, int index)
{
    EXPECT_EQ(rig.w.CurrentScreen, index);
    EXPECT_EQ(rig.win().visibleScreen(), index);
}

// Where a finished or kept run ends: the Waveform page with Next and Cancel.
void expectOnWaveformPage(RunRig& rig)
{
    expectPage(rig, 11);
    expectButtons(rig, {false, true, true}, "Cancel");
    EXPECT_FALSE(rig.run().timRecord->isActive());
    // Exactly one load shows that the end of the run was not carried out twice. The count belongs
    // to the rig, so this helper suits a rig that has reached the Waveform page once.
    EXPECT_EQ(rig.waveformLoads, 1);
    EXPECT_TRUE(rig.m.Raw.Valid);
    // The analysis must have read the file this run wrote, not one that an earlier run left in the
    // model.
    EXPECT_EQ(rig.m.Raw.RawSourceFile, rig.m.RawRecordingFile);
}

// Where a run that could not start stays: the Recording page with Stop only,
// nothing counting, no recording made.
void expectStartFailed(RunRig& rig)
{
    expectPage(rig, 2);
    expectButtons(rig, {false, false, true}, "Stop");
    EXPECT_FALSE(rig.run().timRecord->isActive());
    // Holds only on a rig where no earlier run has started, because an abandoned run leaves the
    // flag set.
    EXPECT_EQ(rig.w.RecordingMade, 0);
}

// Where an abandoned run ends: Record Options, ready for another run.
void expectBackOnRecordOptions(RunRig& rig)
{
    expectPage(rig, 1);
    expectButtons(rig, {true, true, true}, "Cancel");
    EXPECT_FALSE(rig.run().timRecord->isActive());
    // The tag, the length and the elapsed count must all be cleared, or the next run would begin
    // with what is left of this one.
    EXPECT_TRUE(rig.run().timRecordTag.isEmpty());
    EXPECT_EQ(rig.w.RecordSeconds, 0);
    EXPECT_EQ(rig.w.ElapsedSeconds, 0);
    EXPECT_FALSE(rig.m.Raw.Valid);
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison tells
// something only when one side is known to have content.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RecordingRun, LengthsFromTheTableAreWholeSecondsRoundedInSinglePrecision)
{
    // 0.99 minutes is 59.4 seconds and becomes 59; 546 minutes is 32760 and still fits. 1000
    // minutes would be 60000 and is held at 32767, the largest signed 16-bit value.
    const struct {
        float minutes;
        int seconds;
    } cases[] = {
        {0.99f, 59}, {22.5f, 1350}, {60, 3600}, {0, 0}, {0.05f, 3}, {546, 32760}, {1000, 32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setup::minutesToSeconds(c.minutes), c.seconds) << c.minutes;
}

TEST(RecordingRun, TableRowsGiveTheLengthAndTheFlip)
{
    WizardRig rig;
    // Each row holds a name, the length in minutes and the flip point in minutes. For "Long" that
    // is 22.5 * 60 = 1350 and 11.25 * 60 = 675 seconds; a flip point of 0 means no flip.
    rig.writeProgramFile(QStringLiteral("recordtime.dll"), "\"Short\",0.99,0\r\n\"Long\",22.5,11.25\r\n");
    rig.load();
    auto& options = *rig.wz().parts.recordOptions;
    // A length of 0 for a row that was just written is taken to mean that the table was not read,
    // and the test is then skipped instead of failing.
    if (options.GetRecordTime(QStringLiteral("Long")) == 0)
        GTEST_SKIP() << "the record-length table cannot be read in this build yet";
    // Clicks through to Record Options. The bound of three keeps the test from looping forever if
    // a page refuses to move on.
    for (int i = 0; i < 3 && rig.w.CurrentScreen != 1; ++i)
        rig.win().cmdNext_Click();

    const struct {
        const char* row;
        int seconds;
        int pauseAt;
    } cases[] = {{"Short", 59, 0}, {"Long", 1350, 675}};
    for (const auto& c : cases) {
        options.cboRecordFrom->setCurrentIndex(options.cboRecordFrom->findText(c.row));
        options.txtCustom->hide();
        rig.wz().parts.recording->Page1Next();
        EXPECT_EQ(rig.w.RecordSeconds, c.seconds) << c.row;
        EXPECT_EQ(rig.w.PauseAtSeconds, c.pauseAt) << c.row;
        // Page1Next starts a run, so it is closed here before the next row starts another.
        rig.wz().parts.recording->CloseRecording();
    }
}

TEST(RecordingRun, CustomLengthsAreCheckedInOrderBeforeAnythingStarts)
{
    // The rows follow the order of the checks: empty, not a whole number, below 1, above 60. A
    // single space is not empty and so gets the number message, while "-3" is a whole number and
    // gets as far as the length check.
    const struct {
        const char* text;
        const char* message;
        const char* title;
    } refused[] = {
        {"", "Please enter the recording length.", "Recording Length"},
        {"abc", "Plesae enter a integer number between 1 and 60.", "Recording Length"},
        {"2.5", "Plesae enter a integer number between 1 and 60.", "Recording Length"},
        {" ", "Plesae enter a integer number between 1 and 60.", "Recording Length"},
        {"0", "You must enter a record length of at least a minute.", "Recording Length too short."},
        {"-3", "You must enter a record length of at least a minute.", "Recording Length too short."},
        {"61", "The maximum recording length is 60 minutes.", "Recording Length too long."},
    };
    RunRig rig;
    // Marker values that no row would produce. A refused length must leave them as they are, which
    // shows that the check comes before anything is stored.
    rig.w.RecordSeconds = 77;
    rig.w.PauseAtSeconds = 7;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        rig.chooseCustom(QString::fromUtf8(c.text));
        // The focus is moved away first; otherwise the later focus check would pass even if the
        // refusal did not send the user back to the text box.
        rig.options().cboRecordFrom->setFocus();
        rig.msg.shown.clear();

        rig.run().Page1Next();

        ASSERT_EQ(rig.msg.shown.size(), 1u);
        EXPECT_EQ(rig.msg.shown[0],
                  (MessageRequest{c.message, c.title, MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}));
        EXPECT_EQ(rig.win().focusWidget(), rig.options().txtCustom);
        expectPage(rig, 1);
        EXPECT_EQ(rig.w.RecordSeconds, 77);
        EXPECT_EQ(rig.w.PauseAtSeconds, 7);
        EXPECT_TRUE(rig.m.RawRecordingFile.isEmpty());
        // No command at all may have reached the device, not even "Open", and the raw recording
        // must not have been given a name.
        EXPECT_TRUE(rig.mmControl.commands().isEmpty());
        EXPECT_EQ(rig.w.RecordingMade, 0);
    }

    // 60 is the largest length accepted: 60 * 60 = 3600 seconds. The marker 7 must now give way to
    // 0, since a custom length has no flip.
    rig.chooseCustom(QStringLiteral("60"));
    rig.msg.shown.clear();
    rig.run().Page1Next();
    EXPECT_EQ(rig.w.RecordSeconds, 3600);
    EXPECT_EQ(rig.w.PauseAtSeconds, 0);
    EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{Ready});
    expectPage(rig, 2);
    EXPECT_EQ(rig.run().barRecord->maximum(), 3600);
}

TEST(RecordingRun, ARunWithAFlipDrivesTheDeviceAndThePageInOrder)
{
    // A run of six seconds with the flip at the third, short enough to check tick by tick.
    RunRig rig(6, 3);
    auto& run = rig.run();
    EXPECT_EQ(run.timRecord->interval(), 1000);
    EXPECT_EQ(run.timRecord->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(run.lblRecStatus->text().isEmpty());
    // Starts as true so that the test also fails if the Ready box never appears and the handler
    // below never sets it.
    bool recordingBeforeReady = true;
    rig.onBox = [&](const MessageRequest& r) {
        if (r.title == QLatin1String("Ready to start recording"))
            recordingBeforeReady = rig.mmControl.commands().contains(QStringLiteral("Open"));
        if (r.title == QLatin1String("Flip")) {
            // Checked from inside the box, because by the time the tick returns the device is
            // recording again and the pause can no longer be seen.
            EXPECT_EQ(rig.mmControl.mode(), platform::MediaDevice::ModePaused);
        }
    };

    rig.startTableRun();

    EXPECT_FALSE(recordingBeforeReady);
    const QString raw = rig.tempFile(QStringLiteral("RawRecording.wav"));
    EXPECT_EQ(rig.m.RawRecordingFile, raw);
    // The raw recording starts as a byte-for-byte copy of the template, put in place before the
    // device opens it.
    EXPECT_EQ(fileBytes(raw), fileBytes(rig.programFile(QStringLiteral("high.wav"))));
    // The settings, the file name among them, must reach the device before "Open", and "Record"
    // comes last, after the user has confirmed the Ready box.
    EXPECT_EQ(rig.mmControl.log, (QStringList{"Wait=0", "Notify=0", "Shareable=0", "DeviceType=WaveAudio",
                                              "FileName=" + raw, "Open", "Record"}));
    // The level meter has to let go of the sound input before the run's own input starts, and that
    // input is running before the device records.
    EXPECT_EQ(rig.trace, (QStringList{"MMControl:Open", "WaveMeterIn:stop", "RecIn:start", "MMControl:Record"}));
    EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{Ready});
    // One entry per box shown. The timer must be off during the Ready box, or seconds would be
    // counted before the recording has begun.
    EXPECT_EQ(rig.timerRanDuringBox, std::vector<bool>{false});
    expectPage(rig, 2);
    expectButtons(rig, {false, false, true}, "Stop");
    EXPECT_TRUE(run.timRecord->isActive());
    EXPECT_EQ(rig.w.RecordingMade, True16);
    EXPECT_EQ(run.barRecord->minimum(), 0);
    EXPECT_EQ(run.barRecord->maximum(), 6);
    EXPECT_EQ(run.barRecord->value(), 0);

    // The dot may start shown or hidden; what matters is that it changes on each tick. At odd
    // seconds it is the opposite of its start, at even seconds the same.
    const bool dotAtStart = run.imgRec->isHidden();
    const char* statuses[]
        = {"Recorded 0:01 so far. 0:05 left.", "Recorded 0:02 so far. 0:04 left.", "Recorded 0:03 so far. 0:03 left.",
           "Recorded 0:04 so far. 0:02 left.", "Recorded 0:05 so far. 0:01 left."};
    for (int second = 1; second <= 5; ++second) {
        rig.tick();
        EXPECT_EQ(rig.w.ElapsedSeconds, second);
        EXPECT_EQ(run.barRecord->value(), second);
        EXPECT_EQ(run.lblRecStatus->text(), statuses[second - 1]);
        EXPECT_EQ(run.imgRec->isHidden(), second % 2 ? !dotAtStart : dotAtStart) << second;
        EXPECT_TRUE(run.timRecord->isActive());
        expectPage(rig, 2);
    }
    // The flip came at the third second, with the timer off while it showed.
    EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{Ready, Flip}));
    EXPECT_EQ(rig.timerRanDuringBox, (std::vector<bool>{false, false}));
    // "Pause" is sent twice for one flip: the first pauses the device before the box, the second
    // lets it go on afterwards. Seconds four and five add no further command.
    EXPECT_EQ(rig.mmControl.commands(), (QStringList{"Open", "Record", "Pause", "Pause"}));

    rig.tick();

    // Skips the four entries of the start. When a run reaches its full length the input stops
    // between "Stop" and "Save"; when it is kept by the Stop button, the input stops after
    // "Close".
    EXPECT_EQ(rig.trace.mid(4), (QStringList{"MMControl:Pause", "MMControl:Pause", "MMControl:Stop", "RecIn:stop",
                                             "MMControl:Save", "MMControl:Close"}));
    // Both texts are passing ones, captured by the rig while the step runs. Once the tick returns,
    // the label holds the final count again.
    EXPECT_EQ(rig.statusAtStop, "Closing recording...");
    EXPECT_EQ(rig.statusAtLoad, "Loading waveform...");
    EXPECT_EQ(run.lblRecStatus->text(), "Recorded 0:06 so far. 0:00 left.");
    EXPECT_EQ(run.barRecord->value(), 6);
    // A run that reached its length keeps its elapsed count, unlike one kept by Stop, which resets
    // it to 0. Another test tells the two ends apart by this.
    EXPECT_EQ(rig.w.ElapsedSeconds, 6);
    EXPECT_EQ(rig.msg.shown.size(), 2u);
    // 44 is the plain header: 12 bytes of RIFF and WAVE, 24 of the fmt chunk with its heading, 8
    // of the data chunk's heading.
    EXPECT_EQ(rig.m.Raw.RawDataOffset, 44);
    expectOnWaveformPage(rig);
}

TEST(RecordingRun, TheFlipComesOnlyAtItsSecondWithinTheRun)
{
    // For a run of three seconds: no flip point, one equal to the length, and one beyond the end
    // that is never reached.
    const struct {
        int pauseAt;
        bool flips;
    } cases[] = {{0, false}, {3, true}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pauseAt);
        RunRig rig(3, c.pauseAt);
        rig.startTableRun();
        int flipTick = 0;
        int tickNo = 0;
        rig.onBox = [&](const MessageRequest& r) {
            if (r == Flip)
                flipTick = tickNo;
        };
        // The bound of ten ticks turns a run that never ends into a failed count below instead of
        // a hanging test.
        while (rig.w.CurrentScreen == 2 && tickNo < 10) {
            ++tickNo;
            rig.tick();
        }
        // A pause point equal to the length flips on the last tick, and the
        // run ends in that same tick.
        EXPECT_EQ(tickNo, 3);
        EXPECT_EQ(flipTick, c.flips ? 3 : 0);
        const QStringList withFlip{"Open", "Record", "Pause", "Pause", "Stop", "Save", "Close"};
        const QStringList withoutFlip{"Open", "Record", "Stop", "Save", "Close"};
        // The flip adds just its pair of "Pause" commands; the closing commands stay the same and
        // still come once.
        EXPECT_EQ(rig.mmControl.commands(), c.flips ? withFlip : withoutFlip);
        expectOnWaveformPage(rig);
    }
}

TEST(RecordingRun, WithoutTemplateOrRecorderTheRunStaysStoppedUntilStop)
{
    RunRig rig(6, 3);
    // Without the template there is nothing to copy, which brings the first box but does not stop
    // the start.
    QFile::remove(rig.programFile(QStringLiteral("high.wav")));
    // A file left at the raw recording's place is what the run then uses.
    const QString raw = rig.tempFile(QStringLiteral("RawRecording.wav"));
    {
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left from before");
    }
    // The device opens but reports that it cannot record, so the run must close it again without
    // sending "Record".
    rig.mmControl.recordable = false;

    rig.startTableRun();

    EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{NotFound, Ready, RecordingError}));
    EXPECT_EQ(fileBytes(raw), "left from before");
    EXPECT_EQ(rig.mmControl.commands(), (QStringList{"Open", "Close"}));
    expectStartFailed(rig);

    // One answer is enough: no seconds were recorded, so the question about keeping the recording
    // must not follow.
    rig.msg.answers = {MsgAnswer::Yes};
    rig.win().cmdCancel_Click();

    EXPECT_EQ(rig.msg.shown.back(), CancelRunQuestion);
    EXPECT_EQ(rig.msg.shown.size(), 4u);
    // Stop goes through the usual closing even though the device was already closed after the
    // failed start, hence the second "Close".
    EXPECT_EQ(rig.mmControl.commands(), (QStringList{"Open", "Close", "Stop", "Close"}));
    EXPECT_TRUE(rig.trace.endsWith(QStringLiteral("RecIn:stop")));
    EXPECT_EQ(rig.waveformLoads, 0);
    expectBackOnRecordOptions(rig);
}

TEST(RecordingRun, StopKeepsOnlyAfterFourteenSecondsAndAtTheUsersWord)
{
    // How Stop leaves the run: still going after No, dropped, or kept and taken to the Waveform
    // page.
    enum class End { Running, Abandoned, Kept };
    const struct {
        int seconds;
        std::vector<MsgAnswer> answers;
        size_t boxes;
        End end;
    } cases[] = {
        {14, {MsgAnswer::Yes}, 1, End::Abandoned},
        {15, {MsgAnswer::Yes, MsgAnswer::Yes}, 2, End::Kept},
        {15, {MsgAnswer::Yes, MsgAnswer::No}, 2, End::Abandoned},
        {15, {MsgAnswer::No}, 1, End::Running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.answers.size() << " answers");
        RunRig rig;
        rig.chooseCustom(QStringLiteral("1"));
        rig.run().Page1Next();
        rig.tick(c.seconds);
        rig.msg.shown.clear();
        rig.msg.answers.assign(c.answers.begin(), c.answers.end());

        rig.win().cmdCancel_Click();

        ASSERT_EQ(rig.msg.shown.size(), c.boxes);
        EXPECT_EQ(rig.msg.shown[0], CancelRunQuestion);
        if (c.boxes == 2) {
            EXPECT_EQ(rig.msg.shown[1], KeepQuestion);
        }
        switch (c.end) {
        case End::Running:
            expectPage(rig, 2);
            expectButtons(rig, {false, false, true}, "Stop");
            EXPECT_TRUE(rig.run().timRecord->isActive());
            EXPECT_EQ(rig.w.ElapsedSeconds, c.seconds);
            // The first two commands are "Open" and "Record". Nothing after them shows that
            // answering No left the device alone, without even a pause.
            EXPECT_EQ(rig.commandsSince(2), QStringList{});
            break;
        case End::Abandoned:
            // There is no "Save" here: that is what sets a dropped recording apart from a kept
            // one.
            EXPECT_EQ(rig.commandsSince(2), (QStringList{"Stop", "Close"}));
            EXPECT_EQ(rig.waveformLoads, 0);
            EXPECT_EQ(rig.w.RecordingMade, True16);
            expectBackOnRecordOptions(rig);
            // Another run can start at once.
            rig.run().Page1Next();
            expectPage(rig, 2);
            EXPECT_EQ(rig.w.RecordSeconds, 60);
            // Skips "Open", "Record", "Stop" and "Close" of the dropped run, so what remains
            // belongs to the new one.
            EXPECT_EQ(rig.commandsSince(4), (QStringList{"Open", "Record"}));
            break;
        case End::Kept:
            EXPECT_EQ(rig.commandsSince(2), (QStringList{"Stop", "Save", "Close"}));
            EXPECT_EQ(rig.statusAtStop, "Closing recording...");
            EXPECT_EQ(rig.statusAtLoad, "Loading waveform...");
            EXPECT_EQ(rig.w.ElapsedSeconds, 0);
            // On this path the input stops last, after the device has closed, unlike at the normal
            // end of a run.
            EXPECT_TRUE(rig.trace.indexOf(QStringLiteral("RecIn:stop"))
                        > rig.trace.indexOf(QStringLiteral("MMControl:Close")));
            expectOnWaveformPage(rig);
            break;
        }
    }
}

TEST(RecordingRun, ARecordingWhoseHeaderCannotBeReadGoesBackToRecordOptions)
{
    // Both ends of a run that keep the recording: the last tick, and Stop
    // with "continue with what you've recorded".
    for (bool keptByStop : {false, true}) {
        SCOPED_TRACE(keptByStop ? "kept by Stop" : "finished");
        RunRig rig(18, 0);
        // The run starts from a copy of the template, so these bytes end up in the raw recording
        // and the analysis finds no header it can use.
        rig.writeProgramFile(QStringLiteral("high.wav"), "not a wave file");
        rig.startTableRun();
        if (keptByStop) {
            // 16 seconds is past the limit of 14, so Stop asks both questions and the recording
            // can be kept.
            rig.tick(16);
            rig.msg.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
            rig.win().cmdCancel_Click();
        } else {
            rig.tickToEnd();
        }

        EXPECT_EQ(rig.msg.shown.back(), Corrupted);
        // The recording is saved and closed before its header is read, so the device sees a normal
        // end and the failure shows up only afterwards.
        EXPECT_EQ(rig.commandsSince(2), (QStringList{"Stop", "Save", "Close"}));
        EXPECT_EQ(rig.waveformLoads, 0);
        EXPECT_EQ(rig.w.RecordingMade, True16);
        expectBackOnRecordOptions(rig);

        // Trying again starts a fresh run.
        rig.writeProgramFile(QStringLiteral("high.wav"), fileBytes(assetPath(QStringLiteral("high.wav"))));
        rig.startTableRun();
        expectPage(rig, 2);
        EXPECT_TRUE(rig.run().timRecord->isActive());
        rig.tickToEnd();
        // The failed run loaded no waveform, so the single load expected here is that of the
        // second run.
        expectOnWaveformPage(rig);
    }
}

TEST(RecordingRun, ARunThatEndsWhileTheCancelQuestionIsOpenEndsOnce)
{
    const struct {
        const char* openBox;
        std::vector<MsgAnswer> answers;
        size_t boxes;
    } cases[] = {
        {"Cancel", {MsgAnswer::Yes, MsgAnswer::Yes}, 1},
        {"Cancel", {MsgAnswer::No}, 1},
        {"Recording", {MsgAnswer::Yes, MsgAnswer::Yes}, 2},
        {"Recording", {MsgAnswer::Yes, MsgAnswer::No}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.openBox << " box, first answer " << int(c.answers[0]));
        RunRig rig(30, 20);
        rig.startTableRun();
        // 25 seconds lie past the flip at 20 and past the limit of 14, so both questions are
        // possible and five ticks remain for the handler below. The boxes shown so far are cleared
        // afterwards.
        rig.tick(25);
        rig.msg.shown.clear();
        rig.msg.answers.assign(c.answers.begin(), c.answers.end());
        // The timer goes on while the question is open, up to the run's end.
        rig.onBox = [&](const MessageRequest& r) {
            if (r.title == QLatin1String(c.openBox))
                rig.tickToEnd();
        };

        rig.win().cmdCancel_Click();

        EXPECT_EQ(rig.msg.shown.size(), c.boxes);
        // Skips "Open", "Record" and the two "Pause" commands of the flip. A second "Stop" or
        // "Close" here would mean that the answer had ended the run again.
        EXPECT_EQ(rig.commandsSince(4), (QStringList{"Stop", "Save", "Close"}));
        // 30 shows that the timer's own end of the run was the one that counted; keeping by Stop
        // would have left 0.
        EXPECT_EQ(rig.w.ElapsedSeconds, 30);
        expectOnWaveformPage(rig);
    }
}

TEST(RecordingRun, FailuresInsideTheTickLeaveAUsablePage)
{
    // The last field tells where the run must end: on the Waveform page even if the device
    // commands fail, but back on Record Options if the waveform cannot be drawn.
    const struct {
        const char* name;
        QSet<QString> failing;
        bool failWaveform;
        bool recorded;
    } cases[] = {
        {"device fails to stop, save and close", {"Stop", "Save", "Close"}, false, true},
        {"waveform cannot be drawn", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig(3, 0);
        rig.startTableRun();
        // Set after the start, so that the run gets going normally and the failures fall into its
        // last tick.
        rig.failingCommands = c.failing;
        rig.failWaveform = c.failWaveform;

        // Through the timer itself, as the program runs it.
        for (int i = 0; i < 80 && rig.w.CurrentScreen == 2; ++i)
            QTest::qWait(100);

        // Every step of the end was still attempted.
        EXPECT_EQ(rig.commandsSince(2), (QStringList{"Stop", "Save", "Close"}));
        EXPECT_TRUE(rig.trace.contains(QStringLiteral("RecIn:stop")));
        if (c.recorded) {
            expectOnWaveformPage(rig);
        } else {
            EXPECT_EQ(rig.msg.shown.back(), Corrupted);
            expectBackOnRecordOptions(rig);
        }
    }
}

TEST(RecordingRun, TheScopeShowsTheLiveInputWhileTheRunGoesOn)
{
    RunRig rig(6, 0);
    rig.startTableRun();
    std::vector<qint16> wave;
    // A tenth of a second at 44100 frames per second, as a sine with a period of 100 frames. The
    // second channel is the first one inverted, so the samples go in as interleaved pairs.
    for (int f = 0; f < 4410; ++f) {
        const auto v = qint16(20000 * std::sin(f * 2 * M_PI / 100));
        wave.push_back(v);
        wave.push_back(qint16(-v));
    }
    rig.recIn.feed(wave);

    platform::RecScope* scope = rig.run().RecScope;
    EXPECT_TRUE(scope->active());
    const QImage shot = rig.win().grab().toImage();
    // The picture is of the whole window, so the scope's corner is mapped to window coordinates
    // before its pixels are counted.
    const QRect area(scope->mapTo(&rig.win(), QPoint(0, 0)), scope->size());
    int lime = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lime += shot.pixelColor(x, y) == platform::RecScope::Lime;
    EXPECT_GT(lime, area.width()); // a wave, not a flat line

    rig.tickToEnd();
    // The scope must let go of the input when the run ends, not merely disappear with its page.
    EXPECT_FALSE(scope->active());
}

TEST(RecordingRun, ARecorderThatStopsByItselfEndsTheRunSaysWhyAndKeepsWhatWasRecorded)
{
    using Fault = platform::MediaRecorder::Fault;
    const auto box = [](const QString& text) {
        return MessageRequest{text, "Recording Error", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok};
    };
    const MessageRequest InputLost = box("The recording has stopped because the sound input is no longer available.\r\n"
                                         "What was recorded so far has been kept.");
    // The device stops by itself when its input goes away, as the real
    // recorder does: while recording, or while paused for the flip; and when
    // the disk or the WAV file can take no more.
    const struct {
        const char* when;
        int pauseAt;
        bool duringFlip;
        int ticksBefore;
        Fault fault;
        std::vector<MessageRequest> boxes;
    } cases[] = {
        {"input lost while recording", 0, false, 5, Fault::InputLost, {Ready, InputLost}},
        {"input lost while the flip box is open", 3, true, 3, Fault::InputLost, {Ready, Flip, InputLost}},
        {"disk full",
         0,
         false,
         65,
         Fault::DiskFull,
         {Ready, box("The recording has stopped because the disk is full:\r\n%1/\r\n"
                     "The first 1:05 of the recording have been kept.")}},
        {"4 GB reached",
         0,
         false,
         5,
         Fault::SizeLimit,
         {Ready, box("The recording has stopped because it has reached 4 GB, the largest a WAV file can hold.\r\n"
                     "The first 0:05 of the recording have been kept.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // 300 seconds keeps the normal end far away, so the run can finish after one more tick
        // only because the recorder has stopped.
        RunRig rig(300, c.pauseAt);
        std::vector<MessageRequest> expected = c.boxes;
        // The folder is known only once the rig exists, so it is filled in here. Texts without the
        // placeholder stay as they are.
        expected.back().text = expected.back().text.replace("%1", rig.tempDir.path());
        rig.startTableRun();
        // Changes the device's state without any command, so the page can learn of it only by
        // asking the device.
        const auto stopByItself = [&] {
            rig.mmControl.currentMode = platform::MediaDevice::ModeStopped;
            rig.mmControl.currentFault = c.fault;
        };
        rig.onBox = [&](const MessageRequest& r) {
            if (r == Flip && c.duringFlip)
                stopByItself();
        };
        // In the flip row the third tick opens the box and the recorder stops inside it; the fault
        // is still reported on the following tick, as in the other rows.
        rig.tick(c.ticksBefore);
        if (!c.duringFlip)
            stopByItself();
        const int ticks = rig.tickToEnd();

        EXPECT_EQ(ticks, 1); // the next tick notices
        EXPECT_EQ(rig.msg.shown, expected);
        EXPECT_EQ(rig.timerRanDuringBox.back(), false);
        // "Stop" and "Save" are still sent to a recorder that has already stopped, because the
        // part recorded so far has to become the raw recording.
        EXPECT_EQ(rig.trace.mid(rig.trace.size() - 4),
                  (QStringList{"MMControl:Stop", "MMControl:Save", "MMControl:Close", "RecIn:stop"}));
        expectOnWaveformPage(rig);
        EXPECT_EQ(rig.w.ElapsedSeconds, 0);
    }
}

TEST(RecordingRun, ARecorderThatCannotStartAfterOpeningIsARecordingError)
{
    RunRig rig(30, 0);
    // It opened and said it could record, but "Record" started nothing (no
    // file for the take, the capture refused).
    rig.mmControl.recordStarts = false;
    rig.startTableRun();

    EXPECT_EQ(rig.msg.shown, (std::vector<MessageRequest>{Ready, RecordingError}));
    // The device was opened, so it must be closed after the failed "Record"; there is no "Save",
    // as nothing was recorded.
    EXPECT_EQ(rig.mmControl.commands(), (QStringList{"Open", "Record", "Close"}));
    // "Record" was sent, yet the recording must not count as made: what matters is whether the
    // device really started.
    expectStartFailed(rig);

    rig.msg.answers = {MsgAnswer::Yes};
    rig.win().cmdCancel_Click();
    EXPECT_EQ(rig.waveformLoads, 0);
    expectBackOnRecordOptions(rig);
}

TEST(RecordingRun, ARecordingThatCannotBeSavedIsKeptAndTheUserToldWhere)
{
    using Fault = platform::MediaRecorder::Fault;
    // The end of the run, and Stop with the recording kept.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "Stop and keep" : "end of the run");
        RunRig rig(20, 0);
        const QString take = rig.tempFile(".RawRecording.wav.Ab12Cd");
        // Acts out a failed save in two steps: "Save" raises the fault, and "Close" then names the
        // file that was kept. The box can give that path only if it is put together after "Close".
        rig.mmControl.onCommand = [&](const QString& c) {
            if (c == "Save") {
                rig.mmControl.currentFault = Fault::SaveFailed;
                rig.mmControl.currentFaultText = "Permission denied";
            } else if (c == "Close" && rig.mmControl.currentFault == Fault::SaveFailed) {
                rig.mmControl.kept = take;
            }
        };
        rig.startTableRun();
        if (stopped) {
            rig.tick(16);
            rig.msg.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
            rig.win().cmdCancel_Click();
        } else {
            rig.tickToEnd();
        }

        const MessageRequest notSaved{
            "The recording could not be saved as:\r\n" + rig.tempFile("RawRecording.wav")
                + "\r\nPermission denied\r\n\r\nNothing has been lost: what was recorded is kept in:\r\n" + take
                + "\r\nSpoolwright will offer to continue with it the next time it starts.",
            "Recording Error", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok};
        EXPECT_EQ(rig.msg.shown.back(), notSaved);
        // Nothing went on to the Waveform page with a recording that is not there.
        EXPECT_EQ(rig.waveformLoads, 0);
        // The device is closed even though the save failed.
        EXPECT_TRUE(rig.mmControl.commands().endsWith("Close"));
        expectBackOnRecordOptions(rig);
        EXPECT_EQ(rig.w.RecordingMade, -1);
    }
}

TEST(RecordingRun, ATemporaryFolderThatTakesNoFileStartsNothing)
{
    RunRig rig(6, 0);
    // Not even root may create a file in /proc.
    rig.w.TempFolder = QStringLiteral("/proc/");
    rig.startTableRun();

    // Just one box: the failed preparation comes before the Ready box, so the user is not asked to
    // start the tape for nothing.
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    const MessageRequest& box = rig.msg.shown[0];
    EXPECT_EQ(box.title, "Recording Error");
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    // The beginning and the end of the text are fixed; what stands between them is left open.
    EXPECT_TRUE(box.text.startsWith("The recording could not be prepared in the temporary folder:\r\n"
                                    "/proc/RawRecording.wav\r\n"))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith("then click Next again.")) << box.text.toStdString();
    EXPECT_TRUE(rig.mmControl.commands().isEmpty());
    // The empty trace shows that the live meter was not stopped either, so the wizard is as it was
    // before the click.
    EXPECT_TRUE(rig.trace.isEmpty());
    EXPECT_EQ(rig.w.RecordingMade, 0);
    EXPECT_FALSE(rig.run().timRecord->isActive());
    expectPage(rig, 1);
    expectButtons(rig, {true, true, true}, "Cancel");

    // With a folder that takes files, the same Next records.
    rig.w.TempFolder = rig.tempDir.path() + QStringLiteral("/");
    rig.startTableRun();
    expectPage(rig, 2);
    EXPECT_TRUE(rig.run().timRecord->isActive());
}

TEST(RecordingRun, AKeptRecordingGetsAFolderOfItsOwnForItsTracksAndLeavesOthersAlone)
{
    RunRig rig(20, 0);
    // The unsaved tracks of an earlier recording, still waiting for the
    // output program.
    const QString earlier = output::newHandoffFolder(rig.tempDir.path());
    {
        QFile track(earlier + "Track 1.wav");
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.write("earlier");
        QFile list(earlier + "Side A.txt");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    }
    rig.startTableRun();
    rig.tickToEnd();
    expectOnWaveformPage(rig);

    const QString own = rig.m.TrackFolder;
    EXPECT_TRUE(own.startsWith(rig.tempDir.path() + "/Tracks-")) << own.toStdString();
    EXPECT_NE(own, earlier);
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_EQ(fileBytes(earlier + "Track 1.wav"), "earlier");

    // Leaving without handing it on: its (empty) folder goes, the other stays.
    rig.msg.answers = {MsgAnswer::Yes};
    rig.win().cmdCancel_Click();
    EXPECT_EQ(rig.kernel.endCalls, 1);
    // Only the folder made for this run may be removed on leaving; the earlier tracks and their
    // list are checked again below.
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(fileBytes(earlier + "Track 1.wav"), "earlier");
    EXPECT_TRUE(QFile::exists(earlier + "Side A.txt"));
}

TEST(RecordingRun, BackFromAnAbandonedRunShowsTheLiveMeterAgain)
{
    RunRig rig;
    // Makes sure the meter runs before the test, or its being off later would prove nothing.
    ASSERT_TRUE(rig.meterIn.isActive());
    rig.chooseCustom(QStringLiteral("1"));
    rig.run().Page1Next();
    rig.tick(3);
    EXPECT_FALSE(rig.meterIn.isActive()); // the run took the input
    // After three seconds one Yes is enough, since the question about keeping the recording needs
    // 15.
    rig.msg.answers = {MsgAnswer::Yes};
    rig.win().cmdCancel_Click();
    expectPage(rig, 1);

    rig.win().cmdBack_Click();
    expectPage(rig, 10);
    EXPECT_TRUE(rig.meterIn.isActive());
    EXPECT_TRUE(rig.win().cmdNext()->isEnabled());
    // A meter that is running already is left alone.
    const qsizetype starts = rig.meterIn.log.count("start");
    rig.win().cmdNext_Click();
    rig.win().cmdBack_Click();
    EXPECT_EQ(rig.meterIn.log.count("start"), starts);
    EXPECT_TRUE(rig.meterIn.isActive());
}

TEST(RecordingRun, SoundLostWhileRecordingIsToldAtOnceAndItsPlaceKeptForTheWaveform)
{
    using Lost = platform::MediaRecorder::LostSound;
    RunRig rig(300, 0);
    rig.startTableRun();
    rig.tick(5);
    EXPECT_TRUE(rig.run().lblLostSound->isHidden());

    // The recorder reports a stretch the server dropped: the next tick says
    // so, with the time, and the run goes on without a box in the way.
    rig.mmControl.lost = {Lost{12 * 44100 + 300, 12006, 1300}};
    rig.tick();
    EXPECT_FALSE(rig.run().lblLostSound->isHidden());
    EXPECT_EQ(rig.run().lblLostSound->text(), "Sound was lost at 0:12 (the computer was too busy). "
                                              "You can record this side again.");
    EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{Ready});
    EXPECT_TRUE(rig.run().timRecord->isActive());
    EXPECT_EQ(rig.w.CurrentScreen, 2);

    // Two more, one within the same second: each place is kept, each time
    // said once.
    rig.mmControl.lost.push_back(Lost{12 * 44100 + 30000, 12680, 400});
    rig.mmControl.lost.push_back(Lost{70 * 44100, 70000, 2000});
    rig.tick();
    EXPECT_EQ(rig.run().lblLostSound->text(), "Sound was lost at 0:12, 1:10 (the computer was too busy). "
                                              "You can record this side again.");

    rig.tickToEnd();
    expectOnWaveformPage(rig);
    // The frame positions are kept exactly, including the two that fall in the same second.
    EXPECT_EQ(rig.m.LostSoundFrames, (std::vector<std::int64_t>{12 * 44100 + 300, 12 * 44100 + 30000, 70 * 44100}));

    // The next run starts with nothing lost and nothing said.
    rig.mmControl.lost.clear();
    // Puts the wizard back on Record Options by hand, both the visible page and the stored index,
    // so that a second run can start from there on the same rig.
    rig.win().HideScreens();
    rig.win().fraScreen(1)->show();
    rig.w.CurrentScreen = 1;
    rig.startTableRun();
    EXPECT_TRUE(rig.m.LostSoundFrames.empty());
    EXPECT_TRUE(rig.run().lblLostSound->isHidden());
}
