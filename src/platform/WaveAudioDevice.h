#pragma once
#include "platform/MediaDevice.h"

namespace platform {

// One wave-audio device made of a recorder and a player. The same device
// first records the raw recording and later plays the track files, so each
// command goes to the side it concerns: Record and Save to the recorder,
// Play to the player, Pause and Stop to whichever side is busy, and Open,
// Close and every setting to both.
class WaveAudioDevice : public MediaDevice {
public:
    WaveAudioDevice(MediaDevice& recorder, MediaDevice& player);

    void setDeviceType(const QString& type) override;
    void setFileName(const QString& path) override;
    QString fileName() const override;
    void setWait(bool wait) override;
    void setNotify(bool notify) override;
    void setShareable(bool shareable) override;
    void setTimeFormat(int format) override;
    void setUpdateInterval(int ms) override;
    void setFrom(qint32 ms) override;
    void setTo(qint32 ms) override;
    void command(const QString& command) override;
    int mode() const override;
    qint32 position() const override;
    bool canRecord() const override;
    Fault fault() const override { return recorder_.fault(); }
    QString faultText() const override { return recorder_.faultText(); }
    QString keptRecording() const override { return recorder_.keptRecording(); }
    std::vector<LostSound> lostSound() const override { return recorder_.lostSound(); }

private:
    bool recorderBusy() const;

    MediaDevice& recorder_;
    MediaDevice& player_;
};

} // namespace platform
