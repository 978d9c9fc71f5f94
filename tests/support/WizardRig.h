// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/Assets.h"
#include "support/Fakes.h"
#include "support/WizardFolders.h"
#include "wizard/shell/MainWindow.h"

#include <memory>

// A whole wizard on fake services, with its own program folder (a copy of
// the shipped files) and its own temporary folder. Construct, adjust the
// files or fakes, then call load().
struct WizardRig : WizardFolders {
    WizardRig();
    // The same with another mixer (the real one) in place of the fake.
    explicit WizardRig(platform::Mixer& mixerInstead);
    ~WizardRig();

    // Runs start-up. The window is shown offscreen.
    void load();

    app::MainWindow& win() { return *window; }
    Wizard& wz() { return window->wizard(); }

    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    fakes::FakeKernel kernel;
    fakes::FakeHelpViewer help;
    fakes::FakeMediaDevice mmControl;
    fakes::FakeMediaDevice mm;
    fakes::FakeWaveInput meterIn;
    fakes::FakeWaveInput recIn;
    fakes::FakeMixer mixer;
    fakes::FakeInterruptedRecordings interrupted;
    Services services;
    WindowState w;
    ModuleState m;
    std::unique_ptr<app::MainWindow> window;

private:
    explicit WizardRig(platform::Mixer* mixerInstead);
};
