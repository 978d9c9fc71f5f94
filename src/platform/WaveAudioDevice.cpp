#include "platform/WaveAudioDevice.h"

namespace platform {

WaveAudioDevice::WaveAudioDevice(MediaDevice& recorder, MediaDevice& player)
    : recorder_(recorder), player_(player)
{
    recorder_.onDone = [this](int code) { if (onDone) onDone(code); };
    player_.onDone = [this](int code) { if (onDone) onDone(code); };
    recorder_.onStatusUpdate = [this] { if (onStatusUpdate) onStatusUpdate(); };
    player_.onStatusUpdate = [this] { if (onStatusUpdate) onStatusUpdate(); };
}

void WaveAudioDevice::setDeviceType(const QString& t) { recorder_.setDeviceType(t); player_.setDeviceType(t); }
void WaveAudioDevice::setFileName(const QString& p) { recorder_.setFileName(p); player_.setFileName(p); }
QString WaveAudioDevice::fileName() const { return player_.fileName(); }
void WaveAudioDevice::setWait(bool w) { recorder_.setWait(w); player_.setWait(w); }
void WaveAudioDevice::setNotify(bool n) { recorder_.setNotify(n); player_.setNotify(n); }
void WaveAudioDevice::setShareable(bool s) { recorder_.setShareable(s); player_.setShareable(s); }
void WaveAudioDevice::setTimeFormat(int f) { recorder_.setTimeFormat(f); player_.setTimeFormat(f); }
void WaveAudioDevice::setUpdateInterval(int ms) { recorder_.setUpdateInterval(ms); player_.setUpdateInterval(ms); }
void WaveAudioDevice::setFrom(qint32 ms) { player_.setFrom(ms); }
void WaveAudioDevice::setTo(qint32 ms) { player_.setTo(ms); }

bool WaveAudioDevice::recorderBusy() const
{
    const int m = recorder_.mode();
    return m == ModeRecording || m == ModePaused;
}

void WaveAudioDevice::command(const QString& command)
{
    const QString c = command.toLower();
    if (c == QLatin1String("record") || c == QLatin1String("save")) {
        recorder_.command(command);
    } else if (c == QLatin1String("play")) {
        player_.command(command);
    } else if (c == QLatin1String("pause") || c == QLatin1String("stop")) {
        if (recorderBusy())
            recorder_.command(command);
        else
            player_.command(command);
    } else {
        // "Open", "Close" and anything else go to both: the recorder first,
        // so that on Close an unsaved recording is discarded before the
        // player lets go of the file.
        recorder_.command(command);
        player_.command(command);
    }
}

int WaveAudioDevice::mode() const
{
    return recorderBusy() ? recorder_.mode() : player_.mode();
}

qint32 WaveAudioDevice::position() const
{
    return recorderBusy() ? recorder_.position() : player_.position();
}

bool WaveAudioDevice::canRecord() const { return recorder_.canRecord(); }

} // namespace platform
