#include "app/SystemServices.h"

#include <QMediaDevices>

namespace app {

SystemServices::SystemServices(platform::Kernel* kernel)
    // The meter's input reads in buffers of 8,192 bytes; the scope's input
    // leaves the buffer to the device.
    : meterIn_(8192),
      // The mixer may offer what the computer plays (a monitor) only when the
      // capture path lists that monitor as an input it can open.
      mixer_([](const QByteArray& sourceId) {
          for (const QAudioDevice& device : QMediaDevices::audioInputs())
              if (device.id() == sourceId)
                  return true;
          return false;
      }),
      // One device records the raw recording and later plays the tracks; the
      // recorder captures the input that the mixer has chosen.
      recorder_([this] { return mixer_.selectedSourceId(); }),
      mmControl_(recorder_, trackPlayer_),
      services_{msg_, shell_, kernel ? *kernel : kernel_, help_, mmControl_, mm_, meterIn_, recIn_, mixer_,
                &interrupted_}
{
}

} // namespace app
