// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

namespace platform {
class MediaPlayer;
} // namespace platform

namespace waveform {

// The preview of the Waveform page: plays a stretch of the raw recording on
// the wizard's preview device. It holds no widgets: the page decides which
// stretch plays and moves the play cursor by what the device reports.
// Commands are sent without looking at their outcome; a device that fails a
// command changes nothing.
class PreviewTransport {
public:
    explicit PreviewTransport(platform::MediaPlayer& device) : device_(device) {}

    // Opens `file`, the recording just drawn, for previews.
    void open(const QString& file);
    // Play/pause: a preview playing or paused is handed the device's Pause,
    // which pauses or resumes it. Anything else opens the recording afresh
    // and plays from `startMs` to `endMs`. Returns true when a play started.
    bool playPause(float startMs, float endMs);
    void stop();
    bool playing() const;
    // The play position, milliseconds from the start of the recording.
    qint32 positionMs() const;

    // From now on the device's done events go to `done` and its status
    // updates to `status`; empty functions stop them.
    void listen(std::function<void(int notifyCode)> done, std::function<void()> status);

private:
    platform::MediaPlayer& device_;
};

} // namespace waveform
