// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/tracks/TrackPlayer.h"

#include "core/common/Numeric.h"
#include "platform/devices/MediaDevice.h"

using platform::MediaCommand;
using platform::MediaDevice;

namespace tracks {

// Leaves the device open but not playing; playPause goes through here too, so a resumed track is
// always opened anew.
void TrackPlayer::select(const QString& file)
{
    // The old file must be closed before the name changes, so that Open acts on the new one.
    stop();
    device_.setFileName(file);
    device_.command(MediaCommand::Open);
}

void TrackPlayer::playPause(const QString& file, int second)
{
    // Only a playing device pauses; a paused one falls through and is reopened at `second`.
    if (device_.mode() == MediaDevice::ModePlaying) {
        device_.command(MediaCommand::Pause);
        return;
    }
    select(file);
    start(second);
}

void TrackPlayer::stop()
{
    device_.command(MediaCommand::Stop);
    device_.command(MediaCommand::Close);
}

void TrackPlayer::playFrom(int second)
{
    // The start of a play applies only to a play that begins after it.
    device_.command(MediaCommand::Stop);
    start(second);
}

void TrackPlayer::start(int second)
{
    // The device counts in milliseconds: second 3 becomes 3000.
    device_.setFrom(qint32(second) * 1000);
    device_.command(MediaCommand::Play);
}

// 2500 ms gives 2.5 and so 2, while 3500 ms gives 4.
std::int16_t TrackPlayer::position() const { return common::toInt16(device_.position() / 1000.0); }

TrackPlayer::AfterDone TrackPlayer::afterDone(int notifyCode, int current, int count)
{
    if (notifyCode != MediaDevice::NotifySuccessful || count == 0)
        return AfterDone::Nothing;
    // With a count of 3, track 1 leads to PlayNext and track 2 to Close.
    if (current >= count - 1)
        return AfterDone::Close;
    return AfterDone::PlayNext;
}

void TrackPlayer::listen(std::function<void(int)> done, std::function<void()> status)
{
    device_.onDone = std::move(done);
    device_.onStatusUpdate = std::move(status);
    device_.setUpdateInterval(250);
    device_.setNotify(true);
}

} // namespace tracks
