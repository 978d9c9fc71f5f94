// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/WaveAudioDevice.h"

namespace platform {

WaveAudioDevice::WaveAudioDevice(MediaRecorder& recorder, MediaPlayer& player) : recorder_(recorder), player_(player)
{
    recorder_.onDone = [this](int code) {
        if (onDone)
            onDone(code);
    };
    player_.onDone = [this](int code) {
        if (onDone)
            onDone(code);
    };
    recorder_.onStatusUpdate = [this] {
        if (onStatusUpdate)
            onStatusUpdate();
    };
    player_.onStatusUpdate = [this] {
        if (onStatusUpdate)
            onStatusUpdate();
    };
}

void WaveAudioDevice::setFileName(const QString& p)
{
    recorder_.setFileName(p);
    player_.setFileName(p);
}
QString WaveAudioDevice::fileName() const { return player_.fileName(); }
void WaveAudioDevice::setNotify(bool n) { player_.setNotify(n); }
void WaveAudioDevice::setUpdateInterval(int ms) { player_.setUpdateInterval(ms); }
void WaveAudioDevice::setFrom(qint32 ms) { player_.setFrom(ms); }
void WaveAudioDevice::setTo(qint32 ms) { player_.setTo(ms); }

bool WaveAudioDevice::recorderBusy() const
{
    const Mode m = recorder_.mode();
    return m == ModeRecording || m == ModePaused;
}

void WaveAudioDevice::command(MediaCommand command)
{
    switch (command) {
    case MediaCommand::Record:
    case MediaCommand::Save: recorder_.command(command); break;
    case MediaCommand::Play: player_.command(command); break;
    case MediaCommand::Pause:
    case MediaCommand::Stop:
        if (recorderBusy())
            recorder_.command(command);
        else
            player_.command(command);
        break;
    case MediaCommand::Open:
    case MediaCommand::Close:
        // The recorder first, so that on Close an unsaved recording is
        // discarded before the player lets go of the file.
        recorder_.command(command);
        player_.command(command);
        break;
    }
}

MediaDevice::Mode WaveAudioDevice::mode() const { return recorderBusy() ? recorder_.mode() : player_.mode(); }

qint32 WaveAudioDevice::position() const { return recorderBusy() ? recorder_.position() : player_.position(); }

bool WaveAudioDevice::canRecord() const { return recorder_.canRecord(); }

} // namespace platform
