// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {
class MediaPlayer;
} // namespace platform

namespace tracks {

// The player of the Tracks page: plays one track file at a time on the
// wizard's wave device, from a whole second. It holds no widgets and no
// notion of the list: the page says which file is current and shows the
// position the player reports. Commands are sent without looking at their
// outcome; a device that fails a command changes nothing.
class TrackPlayer {
public:
    explicit TrackPlayer(platform::MediaPlayer& device) : device_(device) {}

    // A track made current: whatever played stops, and `file` is open and
    // stopped, ready to play.
    void select(const QString& file);
    // Play/pause: a play in progress pauses. Anything else (paused, stopped,
    // closed) opens `file` afresh and plays it from `second`, so a paused
    // track resumes at the whole second the page shows.
    void playPause(const QString& file, int second);
    // Stops and closes: nothing is open, so the track files can be handed on.
    void stop();
    // Restarts the open track at `second`, whether it played or not.
    void playFrom(int second);
    // The play position in whole seconds, ties to even.
    std::int16_t position() const;

    // What follows a done event with `notifyCode` while track `current`
    // (0-based) of `count` was the current one: a play that ran to its end
    // plays on into the next track, and closes after the last; a play that
    // was stopped, superseded or failed leads nowhere.
    enum class AfterDone { Nothing, Close, PlayNext };
    static AfterDone afterDone(int notifyCode, int current, int count);

    // From now on a play that runs to its end raises `done`, and the
    // position is reported to `status` four times a second.
    void listen(std::function<void(int notifyCode)> done, std::function<void()> status);

private:
    // Plays the open file from `second`.
    void start(int second);

    platform::MediaPlayer& device_;
};

} // namespace tracks
