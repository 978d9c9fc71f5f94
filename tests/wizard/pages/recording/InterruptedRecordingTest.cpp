// SPDX-License-Identifier: GPL-3.0-or-later
#include "handoff/UnsavedRecordings.h"
#include "platform/devices/TakeFile.h"
#include "support/WizardRig.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The tests compare these requests with what the rig recorded in `rig.msg.shown`, so a change to
// the program's wording has to be made here as well.
const MessageRequest Interrupted{"A recording was interrupted. Would you like to continue with what was recorded?",
                                 "Recording", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::Yes};
const MessageRequest Corrupted{"The wave recording is corrupted. Please try again.", "Error", MsgIcon::Warning,
                               MsgButtons::Ok, MsgAnswer::Ok};
// The default answer here is No, while the offer to continue defaults to Yes: in both boxes the
// default is the answer that keeps the recording.
const MessageRequest ExitQuestion{"Are you sure you want to exit?\r\nIf you exit now you'll lose your recording.",
                                  "Confirm", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};

// Three seconds of CD-quality sound as a canonical WAV.
QByteArray threeSeconds()
{
    QAudioFormat cd;
    cd.setSampleRate(44100);
    cd.setChannelCount(2);
    cd.setSampleFormat(QAudioFormat::Int16);
    // One second is 44100 frames of 2 channels at 2 bytes, 176400 bytes, so the header announces
    // 529200 bytes of samples. The fill byte makes each sample 0x1010, which is not silence.
    return platform::canonicalWaveHeader(cd, 3 * 176400) + QByteArray(3 * 176400, '\x10');
}

} // namespace

TEST(InterruptedRecording, IsOfferedBeforeTheWelcomePageAndContinuesOnTheWaveformPage)
{
    WizardRig rig;
    rig.interrupted.left = {"take"};
    // Plays the part of moving the take into place: a real WAV has to be at `target` for the
    // waveform page to read. The `ASSERT_TRUE` leaves only this lambda when it fails, not the
    // test, and the file is closed, and so flushed, when `f` goes out of scope.
    rig.interrupted.onKeep = [](const QString& target) {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(threeSeconds());
    };
    // The page has to be noted while the box is open, because by the time `load()` returns the
    // wizard has already moved on to page 11.
    std::vector<int> pageDuringBox;
    rig.msg.whileOpen = [&](const MessageRequest&) { pageDuringBox.push_back(rig.win().visibleScreen()); };
    // The question comes up inside `load()`, so the answer must be in place before that call.
    rig.msg.answers = {MsgAnswer::Yes};
    rig.load();

    const QString target = rig.tempFile("RawRecording.wav");
    EXPECT_EQ(rig.interrupted.targets, QStringList{target});
    EXPECT_EQ(rig.interrupted.otherCopies, std::vector<bool>{false});
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], Interrupted);
    EXPECT_EQ(pageDuringBox, std::vector<int>{-1}); // no page yet, the Welcome page least of all
    EXPECT_EQ(rig.interrupted.kept, QStringList{"take"});

    // A kept recording, as after a run: analysed, drawn, previewable.
    EXPECT_EQ(rig.w.CurrentScreen, 11);
    EXPECT_EQ(rig.win().visibleScreen(), 11);
    EXPECT_FALSE(rig.win().cmdBack()->isEnabled());
    EXPECT_TRUE(rig.win().cmdNext()->isEnabled());
    EXPECT_TRUE(rig.win().cmdCancel()->isEnabled());
    EXPECT_EQ(rig.win().cmdCancel()->text(), "Cancel");
    EXPECT_EQ(rig.m.RawRecordingFile, target);
    EXPECT_TRUE(rig.m.Raw.Valid);
    EXPECT_EQ(rig.m.Raw.RawSourceFile, target);
    // 529200 bytes at 176400 a second give 3.0.
    EXPECT_FLOAT_EQ(rig.w.WaveSeconds, 3.0f);
    EXPECT_TRUE(rig.mm.log.contains("FileName=" + target));
    EXPECT_TRUE(rig.win().isVisible());

    // Leaving asks first, because there is a recording to lose.
    EXPECT_EQ(rig.w.RecordingMade, True16);
    // The earlier Yes was for the offer; this No is for the exit question, and must leave both the
    // program running and the file on disk.
    rig.msg.answers = {MsgAnswer::No};
    rig.win().cmdCancel_Click();
    EXPECT_EQ(rig.msg.shown.back(), ExitQuestion);
    EXPECT_EQ(rig.kernel.endCalls, 0);
    EXPECT_TRUE(QFile::exists(target));
}

TEST(InterruptedRecording, EachIsOfferedUntilOneIsContinuedWithAndNoDeletesIt)
{
    // Each row is one start of the wizard. `left` is in the order of the offers: in "no, then yes"
    // the No discards "newer" and the Yes keeps "older".
    const struct {
        const char* name;
        QStringList left;
        std::vector<MsgAnswer> answers;
        bool keepSucceeds;
        // The last row writes just the four bytes "RIFF", too short for a wave header. Keeping
        // therefore succeeds and "take" is listed in `kept`, but reading fails, so the Corrupted
        // box follows and the wizard ends on page 0.
        QByteArray recording; // what keeping puts in place
        int page;
        QStringList discarded, kept;
        std::vector<MessageRequest> shown;
    } cases[] = {
        {"none", {}, {}, true, threeSeconds(), 0, {}, {}, {}},
        {"no to both",
         {"newer", "older"},
         {MsgAnswer::No, MsgAnswer::No},
         true,
         threeSeconds(),
         0,
         {"newer", "older"},
         {},
         {Interrupted, Interrupted}},
        {"no, then yes",
         {"newer", "older"},
         {MsgAnswer::No, MsgAnswer::Yes},
         true,
         threeSeconds(),
         11,
         {"newer"},
         {"older"},
         {Interrupted, Interrupted}},
        // Kept where it is, for the next start.
        {"cannot be put in place", {"take"}, {MsgAnswer::Yes}, false, threeSeconds(), 0, {}, {}, {Interrupted}},
        {"cannot be read", {"take"}, {MsgAnswer::Yes}, true, "RIFF", 0, {}, {"take"}, {Interrupted, Corrupted}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardRig rig;
        rig.interrupted.left = c.left;
        rig.interrupted.keepSucceeds = c.keepSucceeds;
        // Capturing `c` by reference is fine, since the table outlives the rig made for each row.
        rig.interrupted.onKeep = [&c](const QString& target) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.recording);
        };
        rig.msg.answers = {c.answers.begin(), c.answers.end()};
        rig.load();

        // Whole lists are compared, so an extra, lacking or reordered box fails the row.
        EXPECT_EQ(rig.msg.shown, c.shown);
        EXPECT_EQ(rig.interrupted.discarded, c.discarded);
        EXPECT_EQ(rig.interrupted.kept, c.kept);
        EXPECT_EQ(rig.w.CurrentScreen, c.page);
        EXPECT_EQ(rig.win().visibleScreen(), c.page);
        EXPECT_EQ(rig.w.RecordingMade, c.page == 11 ? True16 : False16);
        EXPECT_FALSE(rig.win().cmdBack()->isEnabled());
        EXPECT_TRUE(rig.win().cmdCancel()->isEnabled());
    }
}

TEST(InterruptedRecording, WhileAnotherCopyRunsTheLookIsToldSo)
{
    // The named mutex is held by the other copy: a saved recording may be its.
    WizardRig rig;
    // Must be set before `load()`, which is when the look for recordings takes place.
    rig.kernel.firstCopy = false;
    rig.load();
    EXPECT_EQ(rig.interrupted.otherCopies, std::vector<bool>{true});
    EXPECT_EQ(rig.win().visibleScreen(), 0);
}

TEST(InterruptedRecording, TracksCutByAWizardThatDiedGoAtTheNextStartUnlessAnotherCopyRuns)
{
    for (const bool firstCopy : {true, false}) {
        SCOPED_TRACE(firstCopy ? "alone" : "another copy runs");
        WizardRig rig;
        rig.kernel.firstCopy = firstCopy;
        const QString cut = output::newHandoffFolder(rig.tempDir.path());
        const QString mixed = output::newHandoffFolder(rig.tempDir.path());
        // An empty path would turn the names below into relative ones, and the files would land in
        // the working directory.
        ASSERT_FALSE(cut.isEmpty());
        ASSERT_FALSE(mixed.isEmpty());
        for (const QString& file :
             {cut + "Track 1.wav", cut + "Track 2.wav", mixed + "Track 1.wav", mixed + "notes.doc"}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A single byte is no valid wave file, yet the folder must still go when the wizard is
            // alone.
            f.write("x");
        }
        rig.load();
        // Another copy may be cutting into it right now.
        EXPECT_EQ(QFileInfo::exists(cut), !firstCopy);
        // A file that is not a track is not ours to throw away.
        EXPECT_TRUE(QFileInfo::exists(mixed + "notes.doc"));
        // One foreign file protects its whole folder, so the track beside it stays in both runs.
        EXPECT_TRUE(QFileInfo::exists(mixed + "Track 1.wav"));
    }
}
