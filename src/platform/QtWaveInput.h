#pragma once
#include "platform/WaveInput.h"

#include <QAudioDevice>
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

class QAudioSource;
class QIODevice;

namespace platform {

// The capture input the sound server offers under `id`, if it offers one.
std::optional<QAudioDevice> audioInputWithId(const QByteArray& id);

// The live wave input on Qt Multimedia: 44,100 Hz, 16-bit stereo from the
// server's input named by setSourceId, handed to onSamples on the thread that
// owns it. An input id the capture path does not list (or none) means the
// default input. Changing the id while running moves to the new input at
// once, so the meter follows the source the user picks.
class QtWaveInput : public QObject, public WaveInput {
    Q_OBJECT
public:
    // `bufferBytes`: the capture buffer asked of the device; 0 leaves the
    // device's own choice.
    explicit QtWaveInput(int bufferBytes = 0, QObject* parent = nullptr);
    ~QtWaveInput() override;

    // The number of inputs the sound server offers: 0 when it has none or
    // when there is no server.
    int deviceAvailability() const override;
    // Opens the input; starting an input that runs on the same device
    // changes nothing.
    void start() override;
    void stop() override;
    void close() override;
    bool isActive() const override;
    void setSourceId(const QByteArray& id) override;

    // The device the input opens (or has open).
    QAudioDevice device() const;

private:
    QAudioDevice wantedDevice() const;
    void readAvailable();
    void release();
    void setActive(bool active);

    int bufferBytes_;
    QByteArray sourceId_;
    QAudioDevice openDevice_;
    // A child of this object; it may be released from inside its own signal,
    // so it is deleted later rather than at once.
    QPointer<QAudioSource> source_;
    // Owned by the source, which deletes it by itself when the sound server
    // goes away: held so that it reads as gone then.
    QPointer<QIODevice> io_;
    bool active_ = false;
    QByteArray pending_;          // an incomplete frame kept for the next read
    std::vector<qint16> frames_;
};

} // namespace platform
