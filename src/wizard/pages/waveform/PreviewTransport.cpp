// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/waveform/PreviewTransport.h"

#include "core/common/Numeric.h"
#include "platform/devices/MediaDevice.h"

using platform::MediaCommand;
using platform::MediaDevice;

namespace waveform {

void PreviewTransport::open(const QString& file)
{
    // Set before Open, which takes no path of its own; playPause() reopens later without naming
    // the file again.
    device_.setFileName(file);
    device_.command(MediaCommand::Open);
}

bool PreviewTransport::playPause(float startMs, float endMs)
{
    const int mode = device_.mode();
    if (mode == MediaDevice::ModePlaying || mode == MediaDevice::ModePaused) {
        device_.command(MediaCommand::Pause);
        // False for a resume as well as a pause, so the page shows its play cursor only for a
        // fresh start.
        return false;
    }
    device_.command(MediaCommand::Close);
    device_.command(MediaCommand::Open);
    // The end is given first: a start beyond the old end would otherwise be
    // refused by the device.
    device_.setTo(common::toInt32(endMs));
    device_.setFrom(common::toInt32(startMs));
    device_.command(MediaCommand::Play);
    return true;
}

void PreviewTransport::stop() { device_.command(MediaCommand::Stop); }

// A paused preview counts as not playing here, although playPause() treats both modes alike.
bool PreviewTransport::playing() const { return device_.mode() == MediaDevice::ModePlaying; }

qint32 PreviewTransport::positionMs() const { return device_.position(); }

// Both handlers are replaced together; the page's destructor passes two nulls because its lambdas
// capture the page.
void PreviewTransport::listen(std::function<void(int)> done, std::function<void()> status)
{
    device_.onDone = std::move(done);
    device_.onStatusUpdate = std::move(status);
}

} // namespace waveform
