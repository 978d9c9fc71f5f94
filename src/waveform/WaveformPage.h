#pragma once
#include "app/Wizard.h"

namespace waveform {

// The Waveform page (11): the drawn recording, the track markers on it and
// the preview player.
class WaveformPage {
public:
    explicit WaveformPage(Wizard& wz);

    // Width of the first marker's tab, in twips.
    float firstTabWidth() const { return 1005; }

    void LoadWaveform();
    void cmdWaveformStop_Click();

private:
    Wizard& wz_;
};

} // namespace waveform
