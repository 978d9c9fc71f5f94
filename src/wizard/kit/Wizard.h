// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/Settings.h"
#include "core/common/SharedState.h"
#include "wizard/kit/PageFlow.h"

#include <QString>

class QWidget;

namespace platform {
class MessageBoxes;
class Shell;
class Kernel;
class HelpViewer;
class MediaPlayer;
class WaveDevice;
class WaveInput;
class Mixer;
class InterruptedRecordings;
} // namespace platform

namespace app {
class WelcomePages;
class FirstRun;
} // namespace app
namespace setup {
class SourceLevelPage;
class RecordOptionsPage;
} // namespace setup
namespace recording {
class RecordingRun;
} // namespace recording
namespace waveform {
class WaveformPage;
} // namespace waveform
namespace tracks {
class SplittingTracksPage;
class TracksPage;
} // namespace tracks
namespace output {
class OutputHandoff;
} // namespace output

// The platform services the wizard runs on, real or fake.
struct Services {
    platform::MessageBoxes& msg;
    platform::Shell& shell;
    platform::Kernel& kernel;
    platform::HelpViewer& help;
    platform::WaveDevice& MMControl;  // records, later plays the tracks
    platform::MediaPlayer& MM;        // previews the raw recording
    platform::WaveInput& WaveMeterIn; // feeds the level meter
    platform::WaveInput& RecIn;       // feeds the scope while recording
    platform::Mixer& Mixer;
    // Recordings left by a run whose process died; none are looked for
    // when it is not set.
    platform::InterruptedRecordings* interrupted = nullptr;
};

// What the pages ask of the window that holds them.
class WizardHost {
public:
    virtual ~WizardHost() = default;
    virtual QWidget* window() = 0;
    // Paints the whole window at once, so a status text shows before long
    // work that processes no events.
    virtual void repaintNow() = 0;
    virtual void RemoveRawRecording() = 0;
    // Ends the program at once. Callers return right after it.
    virtual void endNow() = 0;
    virtual bool ended() const = 0;
};

// The subsystems, as the window made them: for the window and the tests that
// drive them. Pages do not reach each other through it: what crosses from
// page to page goes through the page flow, or through the hooks the window
// wires.
struct Subsystems {
    app::WelcomePages* welcome = nullptr;
    app::FirstRun* firstRun = nullptr;
    setup::SourceLevelPage* sourceLevel = nullptr;
    setup::RecordOptionsPage* recordOptions = nullptr;
    recording::RecordingRun* recording = nullptr;
    waveform::WaveformPage* waveform = nullptr;
    tracks::SplittingTracksPage* splitting = nullptr;
    tracks::TracksPage* tracks = nullptr;
    output::OutputHandoff* output = nullptr;
};

// Everything a subsystem shares with the rest of the wizard.
struct Wizard {
    WindowState& w;
    ModuleState& m;
    Services& s;
    WizardHost& host;
    PageFlow& flow;
    common::WebSettings web;
    Subsystems parts;
    QString HelpFile;      // the application's help file
    QString ProgramFolder; // where the shipped files are
    QString ConfigFolder;  // where "mixer.txt" and "register.txt" are kept
};
