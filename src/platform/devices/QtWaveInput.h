// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/devices/WaveInput.h"

#include <QAudioDevice>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QAudioSource;
class QIODevice;

namespace platform {

// The capture input the sound server offers under `id`, if it offers one.
std::optional<QAudioDevice> audioInputWithId(const QByteArray& id);

// Notices that the server no longer offers the input a recording runs on.
// The mixer ends the program's recordings of an input that goes away (the
// server would move them to another input), and Qt 6.4 does not report
// that: the input just stops delivering. So the list of inputs is looked at
// a few times a second while a recording runs.
class InputWatch : public QObject {
public:
    explicit InputWatch(std::function<void()> onGone, QObject* parent = nullptr);
    // Watches the input `id`; an empty id stops watching.
    void watch(const QByteArray& id);

private:
    QTimer timer_;
    QByteArray id_;
    std::function<void()> onGone_;
};

// The live wave input on Qt Multimedia: 44,100 Hz, 16-bit stereo from the
// server's input named by setSourceId, handed to onSamples on the thread that
// owns it. No input id means the default input; an id the capture path does
// not list (the input went away) means none. Changing the id while running moves to the new input at
// once, so the meter follows the source the user picks.
// The mixer can learn of a newly plugged input a moment before Qt's own list
// of inputs does: an input that is started on such an id opens as soon as Qt
// lists it, unless it is stopped first. One that goes away while open stays
// off.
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
    // Active while the input, started on an input Qt does not list yet,
    // waits to open it once Qt does.
    QTimer listPoll_;
    QByteArray pending_; // an incomplete frame kept for the next read
    std::vector<qint16> frames_;
    InputWatch watch_;
};

} // namespace platform
