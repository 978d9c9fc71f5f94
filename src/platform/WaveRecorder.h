#pragma once
#include "platform/MediaDevice.h"
#include "platform/TakeFile.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

namespace platform {

// The recording side of the multimedia device, on Qt Multimedia.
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
// device is unplugged), the device stops by itself: its mode falls back to
// stopped and what was recorded up to then can still be saved.
//
// Like every command of the device, a command that fails changes nothing and
// reports nothing.
class WaveRecorder : public QObject, public MediaDevice {
    Q_OBJECT
public:
    // `sourceId` gives the sound server's name of the input to record from,
    // asked at each "Open"; empty means the server's default input.
    explicit WaveRecorder(std::function<QByteArray()> sourceId, QObject* parent = nullptr);
    // The same with the header of the file being recorded brought up to date
    // every `checkpointMs` instead of every TakeFile::CheckpointMs.
    WaveRecorder(std::function<QByteArray()> sourceId, int checkpointMs, QObject* parent = nullptr);
    ~WaveRecorder() override;

    void setDeviceType(const QString& type) override { deviceType_ = type; }
    void setFileName(const QString& path) override { fileName_ = path; }
    QString fileName() const override { return fileName_; }
    void setWait(bool wait) override { wait_ = wait; }
    void setNotify(bool notify) override { notify_ = notify; }
    void setShareable(bool shareable) override { shareable_ = shareable; }
    void setTimeFormat(int format) override { timeFormat_ = format; }
    void setUpdateInterval(int ms) override { updateInterval_ = ms; }
    void setFrom(qint32 ms) override { from_ = ms; }
    void setTo(qint32 ms) override { to_ = ms; }

    void command(const QString& command) override;

    int mode() const override { return mode_; }
    qint32 position() const override;   // milliseconds recorded so far
    bool canRecord() const override { return canRecord_; }

    // Bytes of samples written for the recording in hand (0 after "Save" or
    // "Close"), and the format it is recorded in.
    qint64 recordedBytes() const { return dataBytes_; }
    QAudioFormat recordingFormat() const { return format_; }
    // The hidden file the recording in hand is written to; empty when none.
    QString takePath() const;

    // The canonical 44-byte header of a PCM WAV holding `dataBytes` bytes.
    static QByteArray canonicalHeader(const QAudioFormat& format, quint32 dataBytes);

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
    void drain();
    void append(const char* data, qint64 size);

    std::function<QByteArray()> sourceId_;
    int checkpointMs_;
    QString deviceType_;
    QString fileName_;
    bool wait_ = false;
    bool notify_ = false;
    bool shareable_ = false;
    int timeFormat_ = 0;
    int updateInterval_ = 0;
    qint32 from_ = 0;
    qint32 to_ = 0;

    int mode_ = ModeNotOpen;
    bool canRecord_ = false;
    QAudioFormat format_;
    QAudioDevice input_;
    std::unique_ptr<QAudioSource> source_;
    // Owned by source_, which deletes it by itself when the sound server goes
    // away: held so that it reads as gone then.
    QPointer<QIODevice> capture_;
    std::unique_ptr<TakeFile> take_;
    qint64 dataBytes_ = 0;
    bool writeFailed_ = false;
};

} // namespace platform
