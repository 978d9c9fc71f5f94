// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace platform {

// What the handlers tell the multimedia device to do.
enum class MediaCommand { Open, Close, Play, Record, Pause, Stop, Save };

// The word the handlers have always called a command by ("Open", "Play"):
// how logs and test doubles write it.
QString commandWord(MediaCommand command);

// The multimedia device as the wizard's handlers think of it: a wave-audio
// device driven by settings and commands. Commands never report failure to
// the caller: a command that fails changes nothing. What only a player or
// only a recorder does is in MediaPlayer and MediaRecorder below.
class MediaDevice {
public:
    // The modes, numbered as the handlers have always compared them.
    enum Mode : int {
        ModeNotOpen = 524,
        ModeStopped = 525,
        ModePlaying = 526,
        ModeRecording = 527,
        ModeSeeking = 528,
        ModePaused = 529,
        ModeOpen = 530,
    };

    // Codes of the done event.
    static constexpr int NotifySuccessful = 1;
    static constexpr int NotifySuperseded = 2;
    static constexpr int NotifyAborted = 4;
    static constexpr int NotifyFailure = 8;

    virtual ~MediaDevice() = default;

    // Settings the handlers write before they open a device, as the old
    // control wanted them. No device here needs them: waiting, sharing and
    // the time format are always the same, and the type is always wave
    // audio. A test double notes them.
    virtual void setDeviceType(const QString&) {}
    virtual void setWait(bool) {}
    virtual void setShareable(bool) {}
    virtual void setTimeFormat(int) {}

    // The file the next Open opens.
    virtual void setFileName(const QString& path) = 0;
    virtual QString fileName() const = 0;

    virtual void command(MediaCommand command) = 0;

    virtual Mode mode() const = 0;
    virtual qint32 position() const = 0; // milliseconds from the start

    // Events, delivered on the UI thread. done carries a notify code.
    std::function<void(int)> onDone;
    std::function<void()> onStatusUpdate;
};

// A device that plays: a range of the file, with events while it plays.
class MediaPlayer : public virtual MediaDevice {
public:
    // Whether the next Play ends with a done event.
    virtual void setNotify(bool notify) = 0;
    // How often status updates come while the device is open; 0: never.
    virtual void setUpdateInterval(int ms) = 0;
    // Range of the next Play, in milliseconds from the start of the file.
    // Without an end the play runs to the end of the file. Both apply to the
    // next Play only.
    virtual void setFrom(qint32 ms) = 0;
    virtual void setTo(qint32 ms) = 0;
};

// A device that records into the file, and can tell what became of the
// sound when a recording ends by itself or cannot be saved.
class MediaRecorder : public virtual MediaDevice {
public:
    // After Open: whether Record can start.
    virtual bool canRecord() const = 0;

    // Why the recording in hand ended by itself, or could not be saved: the
    // user is told what happened to the sound. Reset by Open.
    enum class Fault {
        None,
        InputLost,  // the input went away; what came before it can be saved
        DiskFull,   // the disk took no more; what it took can be saved
        SizeLimit,  // the largest WAV file is reached; what fits can be saved
        SaveFailed, // Save could not put the recording in place
    };
    virtual Fault fault() const = 0;
    // After a failed Save: why it failed, and, once Close has let go of
    // it, the file that still holds the whole recording (empty when none).
    virtual QString faultText() const = 0;
    virtual QString keptRecording() const = 0;

    // Where the recording in hand misses sound that the sound server dropped
    // (the machine was too busy to take it in time), in the order it
    // happened: the frame of the recording the missing stretch comes before,
    // the same in milliseconds, and about how long the stretch was. The
    // recording itself goes on. Reset by Open.
    struct LostSound {
        qint64 frame = 0;
        qint32 ms = 0;
        qint32 lengthMs = 0;
    };
    virtual std::vector<LostSound> lostSound() const = 0;
};

// The wizard's wave-audio device: it records the raw recording and later
// plays the track files.
class WaveDevice : public MediaPlayer, public MediaRecorder {};

} // namespace platform
