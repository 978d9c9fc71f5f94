#pragma once
#include "app/Wizard.h"

namespace output {

// The last step: the playlist, the raw recording removed, and the output
// program started with the playlist.
class OutputHandoff {
public:
    explicit OutputHandoff(Wizard& wz) : wz_(wz) {}

    void Page4Next();

private:
    Wizard& wz_;
};

} // namespace output
