#pragma once
#include "app/Wizard.h"

namespace setup {

// The Volume Setup page (10): the recording source, its level, the saved
// choice in "mixer.txt" and the live level meter.
class SourceLevelPage {
public:
    explicit SourceLevelPage(Wizard& wz);

    void LoadMixer();
    void Page5Next();
    void Page10Next();

private:
    Wizard& wz_;
};

} // namespace setup
