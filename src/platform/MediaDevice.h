#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace platform {

// The multimedia device: a wave-audio recorder and player driven by settings
// and command words, the way the wizard's handlers think of it. Commands never
// report failure to the caller: a command that fails changes nothing.
class MediaDevice {
public:
    // Mode numbers, as the handlers compare them.
    static constexpr int ModeNotOpen = 524;
    static constexpr int ModeStopped = 525;
    static constexpr int ModePlaying = 526;
    static constexpr int ModeRecording = 527;
    static constexpr int ModeSeeking = 528;
    static constexpr int ModePaused = 529;
    static constexpr int ModeOpen = 530;

    // Codes of the done event.
    static constexpr int NotifySuccessful = 1;
    static constexpr int NotifySuperseded = 2;
    static constexpr int NotifyAborted = 4;
    static constexpr int NotifyFailure = 8;

    virtual ~MediaDevice() = default;

    // Settings, written before the command that uses them.
    virtual void setDeviceType(const QString& type) = 0;
    virtual void setFileName(const QString& path) = 0;
    virtual QString fileName() const = 0;
    virtual void setWait(bool wait) = 0;
    virtual void setNotify(bool notify) = 0;
    virtual void setShareable(bool shareable) = 0;
    virtual void setTimeFormat(int format) = 0;
    virtual void setUpdateInterval(int ms) = 0;
    // Range of the next "Play", in milliseconds from the start of the file.
    // Without an end the play runs to the end of the file. Both apply to the
    // next "Play" only.
    virtual void setFrom(qint32 ms) = 0;
    virtual void setTo(qint32 ms) = 0;

    // "Open"/"open", "Close", "Record", "Play", "Pause", "Stop", "Save".
    virtual void command(const QString& command) = 0;

    virtual int mode() const = 0;
    virtual qint32 position() const = 0;   // milliseconds from the start
    virtual bool canRecord() const = 0;

    // Why the recording in hand ended by itself, or could not be saved: the
    // user is told what happened to the sound. Reset by "Open".
    enum class Fault {
        None,
        InputLost,   // the input went away; what came before it can be saved
        DiskFull,    // the disk took no more; what it took can be saved
        SizeLimit,   // the largest WAV file is reached; what fits can be saved
        SaveFailed,  // "Save" could not put the recording in place
    };
    virtual Fault fault() const { return Fault::None; }
    // After a failed "Save": why it failed, and, once "Close" has let go of
    // it, the file that still holds the whole recording (empty when none).
    virtual QString faultText() const { return QString(); }
    virtual QString keptRecording() const { return QString(); }

    // Where the recording in hand misses sound that the sound server dropped
    // (the machine was too busy to take it in time), in the order it
    // happened: the frame of the recording the missing stretch comes before,
    // the same in milliseconds, and about how long the stretch was. The
    // recording itself goes on. Reset by "Open".
    struct LostSound {
        qint64 frame = 0;
        qint32 ms = 0;
        qint32 lengthMs = 0;
    };
    virtual std::vector<LostSound> lostSound() const { return {}; }

    // Events, delivered on the UI thread. done carries a notify code.
    std::function<void(int)> onDone;
    std::function<void()> onStatusUpdate;
};

} // namespace platform
