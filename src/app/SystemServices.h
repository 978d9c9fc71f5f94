#pragma once
#include "app/Wizard.h"
#include "platform/HelpWindow.h"
#include "platform/Kernel.h"
#include "platform/MessageBoxes.h"
#include "platform/PulseMixer.h"
#include "platform/QtWaveInput.h"
#include "platform/Shell.h"
#include "platform/TakeFile.h"
#include "platform/WaveAudioDevice.h"
#include "platform/WavePlayer.h"
#include "platform/WaveRecorder.h"

namespace app {

// The real platform services, wired as the program runs on them. Build it
// after the QApplication; it must outlive the window that uses it.
class SystemServices {
public:
    // `kernel`, when given, stands in for the system's own (it must outlive
    // this object).
    explicit SystemServices(platform::Kernel* kernel = nullptr);

    Services& services() { return services_; }
    platform::QtMessageBoxes& messageBoxes() { return msg_; }
    platform::WaveRecorder& recorder() { return recorder_; }

private:
    platform::QtMessageBoxes msg_;
    platform::DesktopShell shell_;
    platform::SystemKernel kernel_;
    platform::HelpWindow help_;
    platform::WavePlayer mm_;
    platform::QtWaveInput meterIn_;
    platform::QtWaveInput recIn_;
    platform::PulseMixer mixer_;
    platform::WaveRecorder recorder_;
    platform::WavePlayer trackPlayer_;
    platform::WaveAudioDevice mmControl_;
    platform::OrphanedTakes interrupted_;
    Services services_;
};

} // namespace app
