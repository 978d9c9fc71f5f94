// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/devices/MediaDevice.h"

namespace platform {

// One wave-audio device made of a recorder and a player. The same device
// first records the raw recording and later plays the track files, so each
// command goes to the side it concerns: Record and Save to the recorder,
// Play to the player, Pause and Stop to whichever side is busy, and Open,
// Close and the file name to both; the play's settings go to the player.
class WaveAudioDevice : public WaveDevice {
public:
    WaveAudioDevice(MediaRecorder& recorder, MediaPlayer& player);

    void setFileName(const QString& path) override;
    QString fileName() const override;
    void setNotify(bool notify) override;
    void setUpdateInterval(int ms) override;
    void setFrom(qint32 ms) override;
    void setTo(qint32 ms) override;
    void command(MediaCommand command) override;
    Mode mode() const override;
    qint32 position() const override;
    bool canRecord() const override;
    Fault fault() const override { return recorder_.fault(); }
    QString faultText() const override { return recorder_.faultText(); }
    QString keptRecording() const override { return recorder_.keptRecording(); }
    std::vector<LostSound> lostSound() const override { return recorder_.lostSound(); }

private:
    bool recorderBusy() const;

    MediaRecorder& recorder_;
    MediaPlayer& player_;
};

} // namespace platform
