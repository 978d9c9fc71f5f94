#pragma once
#include "app/Wizard.h"

namespace recording {

// The Recording page (2) and the timed run: start, tick, flip pause, and the
// two ways to stop (keep or start over).
class RecordingRun {
public:
    explicit RecordingRun(Wizard& wz);

    void Page1Next();
    void CloseRecording();
    void LoadRecording();

private:
    Wizard& wz_;
};

} // namespace recording
