// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/shell/RealServices.h"

namespace app {

namespace {

// The mixer may offer what the computer plays (a monitor) only when the
// capture path lists that monitor as an input it can open.
bool captureLists(const QByteArray& sourceId) { return platform::audioInputWithId(sourceId).has_value(); }

} // namespace

RealServices::RealServices()
    // The meter's input reads in buffers of 8,192 bytes; the scope's input
    // leaves the buffer to the device.
    : meterIn(8192), mixer(&captureLists),
      // One device records the raw recording and later plays the tracks; the
      // recorder captures the input that the mixer has chosen.
      recorder([this] { return mixer.selectedSourceId(); }),
      mmControl(recorder, trackPlayer), services{msg, shell,   kernel, help,  mmControl,
                                                 mm,  meterIn, recIn,  mixer, &interrupted}
{
}

RealServices::~RealServices() = default;

Services RealServices::with(platform::MessageBoxes& messageBoxes, platform::Kernel& systemKernel)
{
    return Services{messageBoxes, shell, systemKernel, help, mmControl, mm, meterIn, recIn, mixer, &interrupted};
}

} // namespace app
