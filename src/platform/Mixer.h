#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// The sound card's recording mixer, as the Volume Setup page drives it: a
// recording source chosen by type code, its recording and playback levels on
// a 0..100 scale, and notifications of errors and outside level changes.
class Mixer {
public:
    // Error raised, before the write returns, when the source type written is
    // one the sound card does not have.
    static constexpr qint32 ErrorNoSuchSource = 2052;

    virtual ~Mixer() = default;
    virtual void setRecordSource(qint32 type) = 0;
    virtual void setRecordVolume(qint32 level) = 0;
    virtual qint32 recordVolume() const = 0;
    virtual void setRecordMute1(qint16 mute) = 0;
    virtual void setRecordMute2(qint16 mute) = 0;
    virtual void setSelection(qint32 selection) = 0;
    virtual void setPlayVolume(qint32 level) = 0;
    // The sound server's name of the input that the chosen type maps to, for
    // the meter and the recorder to capture; empty when none is chosen.
    virtual QByteArray selectedSourceId() const = 0;

    std::function<void(const QString& message, qint32 number)> onMixerError;
    std::function<void(qint32 level)> onRecVolumeChanged;
    std::function<void(qint32 level)> onPlayVolumeChanged;
};

} // namespace platform
