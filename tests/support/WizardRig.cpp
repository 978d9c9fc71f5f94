// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WizardRig.h"

WizardRig::WizardRig() : WizardRig(nullptr) {}

WizardRig::WizardRig(platform::Mixer& mixerInstead) : WizardRig(&mixerInstead) {}

WizardRig::WizardRig(platform::Mixer* mixerInstead)
    : services{msg,         shell,     kernel,
               help,        mmControl, mm,
               meterIn,     recIn,     mixerInstead ? *mixerInstead : static_cast<platform::Mixer&>(mixer),
               &interrupted}
{
    kernel.programDir = programDir.path();
    kernel.tempDir = tempDir.path();
    window = std::make_unique<app::MainWindow>(w, m, services);
}

WizardRig::~WizardRig() { window.reset(); }

void WizardRig::load() { window->Form_Load(); }
