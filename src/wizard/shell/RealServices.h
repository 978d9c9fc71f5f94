// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "desktop/DesktopShell.h"
#include "desktop/QtMessageBoxes.h"
#include "platform/devices/Kernel.h"
#include "platform/devices/QtWaveInput.h"
#include "platform/devices/TakeFile.h"
#include "platform/devices/WaveAudioDevice.h"
#include "platform/devices/WavePlayer.h"
#include "platform/devices/WaveRecorder.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/widgets/HelpWindow.h"
#include "wizard/kit/Wizard.h"

namespace app {

// The platform services the program runs on: the real message boxes, shell,
// kernel, help viewer, players, recorder, inputs and mixer, wired to one
// another as the program needs them. Everything that starts the wizard for
// real uses this one wiring, so that what is measured or tested end to end
// is what the program runs.
//
// Members are declared in the order they depend on one another; `services`
// refers to them and lives as long as they do.
class RealServices {
public:
    RealServices();
    ~RealServices();
    RealServices(const RealServices&) = delete;
    RealServices& operator=(const RealServices&) = delete;

    platform::QtMessageBoxes msg;
    platform::DesktopShell shell;
    platform::SystemKernel kernel;
    platform::HelpWindow help;
    platform::WavePlayer mm;
    platform::QtWaveInput meterIn;
    platform::QtWaveInput recIn;
    platform::PulseMixer mixer;
    platform::WaveRecorder recorder;
    platform::WavePlayer trackPlayer;
    platform::WaveAudioDevice mmControl;
    // Recordings left by a copy of the program that died while recording.
    platform::OrphanedTakes interrupted;

    Services services;

    // The same services with the message boxes and the kernel given instead
    // of the real ones (a caller that watches or answers them).
    Services with(platform::MessageBoxes& messageBoxes, platform::Kernel& systemKernel);
};

} // namespace app
