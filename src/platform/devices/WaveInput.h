// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <functional>

namespace platform {

// A live wave input (44,100 Hz, 16-bit stereo) that feeds a display. The
// program never keeps these samples; they only drive the meter and the scope.
class WaveInput {
public:
    virtual ~WaveInput() = default;
    // 0 when no usable input exists; anything else lets the program start it.
    virtual int deviceAvailability() const = 0;
    virtual void start() = 0; // opens the input and feeds the display live
    virtual void stop() = 0;  // releases the input for the recorder
    virtual void close() = 0; // shuts down when the window closes
    virtual bool isActive() const = 0;
    // The sound server's name of the input to capture; empty for the default.
    virtual void setSourceId(const QByteArray& id) = 0;

    // Interleaved signed 16-bit stereo frames, on the UI thread.
    std::function<void(const qint16* samples, int frames)> onSamples;
    // Called when the input starts or stops delivering.
    std::function<void(bool active)> onActiveChanged;
};

} // namespace platform
