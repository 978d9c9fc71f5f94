// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/devices/MediaDevice.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;

namespace platform {

class WaveRange;

// The playing side of the multimedia device: plays a PCM WAV file through
// the system's default sound output, streaming it from disk, from the range
// start to the range end of each "Play".
//
// Commands: "Open" opens the file named by setFileName,
// "Play" plays the range set since the last play (from the current position,
// to the end of the file, where none was set), "Pause" pauses a playing
// device and resumes a paused one, "Stop" stops, "Close" closes. "Record"
// and "Save" do nothing here: this device only plays. A command that cannot
// be carried out changes nothing.
//
// Modes: 524 not open, 525 stopped, 526 playing, 529 paused. The position is
// in milliseconds from the start of the file and moves in real time.
//
// Events, on the thread that owns the player, with notification on: done(1)
// once when a play has been heard to its end; done(4) when a play is stopped
// or closed, done(2) when a new play replaces it, done(8) when the sound
// output fails. Status updates come at the update interval while the device
// is open.
class WavePlayer : public QObject, public MediaPlayer {
    Q_OBJECT
public:
    // `output` is the sound output to play on; a null device means the
    // system's default output at the time of each play.
    explicit WavePlayer(const QAudioDevice& output = QAudioDevice(), QObject* parent = nullptr);
    ~WavePlayer() override;

    void setFileName(const QString& path) override { fileName_ = path; }
    QString fileName() const override { return fileName_; }
    void setNotify(bool notify) override { notify_ = notify; }
    void setUpdateInterval(int ms) override;
    void setFrom(qint32 ms) override { from_ = ms; }
    void setTo(qint32 ms) override { to_ = ms; }

    void command(MediaCommand command) override;

    Mode mode() const override { return mode_; }
    qint32 position() const override;

    // The opened file's length in milliseconds (0 when not open).
    qint64 lengthMs() const;

private:
    void open();
    void close();
    void play();
    void pause();
    void stop();
    // Ends the current play: `code` goes to the done event when the play
    // asked for notification.
    void endPlay(int code, qint64 positionMs);
    void poll();
    void raiseDone(int code);
    qint64 msToByte(qint64 ms) const;

    QAudioDevice output_;
    QString fileName_;
    bool notify_ = false;
    int updateInterval_ = 1000;
    std::optional<qint32> from_;
    std::optional<qint32> to_;

    // The opened file's format and where its samples lie.
    struct Format {
        int channels = 0;
        int rate = 0;
        int bits = 0;
        int blockAlign = 0;
        qint64 dataStart = 0;
        qint64 dataBytes = 0;
    };
    std::optional<Format> format_;
    QString openedPath_;

    Mode mode_ = ModeNotOpen;
    qint64 positionMs_ = 0; // when not playing or paused

    // The play under way.
    std::unique_ptr<WaveRange> range_;
    std::unique_ptr<QAudioSink> sink_;
    // Stopped outputs waiting for the event loop to delete them.
    std::vector<QPointer<QAudioSink>> retired_;
    qint64 playFromMs_ = 0;
    qint64 playToMs_ = 0;
    qint64 playUSecs_ = 0;
    bool playNotifies_ = false;
    QElapsedTimer idleSince_;

    QTimer status_;
    QTimer poll_;
};

} // namespace platform
