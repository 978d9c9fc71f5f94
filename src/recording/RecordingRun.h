#pragma once
#include "app/Wizard.h"

class QLabel;

namespace recording {

// The Recording page (2) and the timed run: start, tick, flip pause, and the
// two ways to stop (keep or start over).
class RecordingRun {
public:
    explicit RecordingRun(Wizard& wz);

    void Page1Next();
    void CloseRecording();
    void LoadRecording();

    // The status text of the Recording page; the waveform loader writes
    // "Loading waveform..." into it too.
    QLabel* lblRecStatus = nullptr;

private:
    Wizard& wz_;
};

} // namespace recording
