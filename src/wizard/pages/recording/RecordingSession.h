// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/SharedState.h"
#include "platform/devices/MediaDevice.h"

#include <QString>
#include <functional>

namespace platform {
class MessageBoxes;
} // namespace platform

namespace recording {

// One recording run without its page: the raw recording prepared from the
// template, the commands to the recorder, the seconds counted, the pause for
// the flip, what is told the user when the recorder fails or loses sound, and
// the save that ends a run. The page owns the timer and the controls, and
// calls these in the order a run takes; everything the run decides is here,
// so it can be driven on a fake recorder without a window. The device is the
// wizard's wave device, which later plays the tracks too: the run sets it up
// whole, its player's settings included.
class RecordingSession {
public:
    RecordingSession(platform::WaveDevice& recorder, platform::MessageBoxes& msg, WindowState& w, ModuleState& m);

    // The raw recording at `rawFile`, a fresh copy of the template
    // "high.wav" in `programFolder`; whatever was analysed or lost before no
    // longer describes it. False when the copy could not be made: the user
    // has been told why and nothing may start. A missing template is said
    // with the program's title `appTitle`, and the run goes on.
    bool prepare(const QString& rawFile, const QString& programFolder, const QString& appTitle);
    // Asks the user to start the tape; the run begins when the box closes.
    void askToStartTape();
    // Opens the recorder on the raw recording.
    void openRecorder();
    // Starts recording. False, with the recorder closed and the user told,
    // when the recorder cannot record or does not start.
    bool startRecording();

    // One more second of the run (it stops counting at the largest the
    // shared state holds).
    void countSecond();
    // The recorder stopped by itself (its input went away, the disk filled):
    // what to tell the user, by the recorder's fault. Empty while it records
    // or is paused.
    QString stoppedByItself() const;
    // Whether this second is the flip's: the side is over.
    bool atFlip() const;
    // The recorder paused for the flip, the user asked to turn the tape or
    // record over; resumeAfterFlip() records on.
    void pauseForFlip();
    void resumeAfterFlip();
    // Whether the run has reached its length.
    bool atEnd() const;
    // "Recorded 0:05 so far. 0:55 left."
    QString progressText() const;

    // Stops the recorder, keeping what it has.
    void stopRecorder();
    // "Save" then "Close". Empty when the recording was saved; otherwise the
    // message that says why not and where what was recorded is kept.
    QString saveAndClose();
    // Stop and start over: the recorder stops and closes with no "Save", so
    // what was recorded is discarded and the file stays as it was.
    void discard();
    // Nothing of the run counts any more: no seconds, no length, no
    // recording analysed.
    void forget();
    // The seconds counted go back to 0.
    void resetSeconds() { w_.ElapsedSeconds = 0; }

    // Takes up where the recorder lost sound, into the shared state, and
    // tells onLostSound when that changed.
    void noteLostSound();
    // What the user is told of the sound lost so far; empty when none was.
    std::function<void(const QString& text)> onLostSound;

    // "The recording has stopped because ...", for a recorder that stopped
    // with `fault` after `elapsedSeconds` ticks of a run recording into
    // `tempFolder`.
    static QString stoppedText(platform::MediaRecorder::Fault fault, int elapsedSeconds, const QString& tempFolder);
    // "Sound was lost at ...", each second said once; empty for none.
    static QString lostSoundText(const std::vector<platform::MediaRecorder::LostSound>& lost);

private:
    void showRecordingError();

    platform::WaveDevice& recorder_;
    platform::MessageBoxes& msg_;
    WindowState& w_;
    ModuleState& m_;
};

} // namespace recording
