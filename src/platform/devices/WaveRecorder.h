// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/devices/MediaDevice.h"
#include "platform/devices/QtWaveInput.h"
#include "platform/devices/TakeFile.h"
#include "platform/pulse/PulseCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The recording side of the multimedia device: the input is found on Qt
// Multimedia and recorded through libpulse (PulseCapture), which can tell
// where the server lost sound.
//
// "Open" reads the format (channels, rate, 8 or 16 bits) from the PCM WAV
// header of the file at the file name; the recording takes that format. It
// can record only when that header was readable and the sound server has the
// input that `sourceId` names (the server's default input when it names
// none). "Record" captures from that input and streams the samples straight
// to a hidden file beside the target (a TakeFile), so a recording of any
// length costs the same memory, and a crash leaves a playable WAV that the
// next start can offer to continue with. "Pause" pauses and resumes, "Stop"
// stops. "Save" turns what was recorded into a canonical PCM WAV and puts it
// in place of the file at the file name in one step, so the old file stays
// whole until the new one is complete. "Close" without "Save" throws the
// recording away and leaves the file as it was. "Play" is not this device's
// business and does nothing.
// When the input goes away while recording (the sound server stops, the
// device is unplugged), the disk takes no more, or the recording reaches the
// largest size a WAV file can describe, the device stops by itself: its mode
// falls back to stopped, fault() says why, and what was recorded up to then
// can still be saved. A "Save" that fails leaves the recording in hand, and
// the "Close" after it lets go of the recording without deleting it, so that
// the next start offers it as an interrupted recording (keptRecording()).
// A stretch of sound the server dropped while recording (the machine was too
// busy) does not stop the recording: its place is kept in lostSound(), for
// the user to be told at once and shown where it is.
//
// Like every command of the device, a command that fails changes nothing and
// reports nothing.
class WaveRecorder : public QObject, public MediaRecorder {
    Q_OBJECT
public:
    // `sourceId` gives the sound server's name of the input to record from,
    // asked at each "Open"; empty means the server's default input.
    explicit WaveRecorder(std::function<QByteArray()> sourceId, QObject* parent = nullptr);
    // The same with the header of the file being recorded brought up to date
    // every `checkpointMs` instead of every TakeFile::CheckpointMs.
    WaveRecorder(std::function<QByteArray()> sourceId, int checkpointMs, QObject* parent = nullptr);
    ~WaveRecorder() override;

    void setFileName(const QString& path) override { fileName_ = path; }
    QString fileName() const override { return fileName_; }

    void command(MediaCommand command) override;

    Mode mode() const override { return mode_; }
    qint32 position() const override; // milliseconds recorded so far
    bool canRecord() const override { return canRecord_; }
    Fault fault() const override { return fault_; }
    QString faultText() const override { return faultText_; }
    QString keptRecording() const override { return kept_; }
    std::vector<LostSound> lostSound() const override { return lost_; }

    // Bytes of samples written for the recording in hand (0 after "Save" or
    // "Close"), and the format it is recorded in.
    qint64 recordedBytes() const { return dataBytes_; }
    QAudioFormat recordingFormat() const { return format_; }
    // The hidden file the recording in hand is written to; empty when none.
    QString takePath() const;

    // For tests: the buffering of the next capture, and the capture not
    // being read for `ms` from now, as on a machine too busy to get to it.
    void setBuffering(const PulseCapture::Buffering& buffering) { buffering_ = buffering; }
    void holdReadingFor(int ms);

private:
    void open();
    void record();
    void pause();
    void stop();
    void save();
    void close();

    bool createTake();
    bool startCapture();
    void stopCapture();
    void inputLost();
    // Reads what has arrived; a disk that took no more, or a full WAV,
    // then ends the recording as the input's loss does.
    void drainAndCheck();
    void endByItself(Fault why);
    void releaseCapture();
    void drain();
    void drainAll();
    void lostAt(qint64 frame, qint64 frames);
    void append(const char* data, qint64 size);

    std::function<QByteArray()> sourceId_;
    int checkpointMs_;
    QString fileName_;

    Mode mode_ = ModeNotOpen;
    bool canRecord_ = false;
    QAudioFormat format_;
    QAudioDevice input_;
    PulseCapture::Buffering buffering_;
    // Deleted later, not at once: it may end from inside its own callback.
    std::unique_ptr<PulseCapture, void (*)(PulseCapture*)> capture_{nullptr, [](PulseCapture* c) {
                                                                        c->stop();
                                                                        c->deleteLater();
                                                                    }};
    InputWatch watch_{[this] { inputLost(); }};
    std::unique_ptr<TakeFile> take_;
    qint64 dataBytes_ = 0;
    bool writeFailed_ = false;
    Fault fault_ = Fault::None;
    QString faultText_;
    QString kept_;
    std::vector<LostSound> lost_;
};

} // namespace platform
