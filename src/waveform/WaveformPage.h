#pragma once
#include "app/Wizard.h"

#include <vector>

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

    // The markers in index order (marker k is track k + 1), in canvas twips,
    // and the canvas's scale width they are measured against.
    struct MarkerExtent { double left; double width; };
    std::vector<MarkerExtent> markerExtents() const;
    double canvasScaleWidth() const;

private:
    Wizard& wz_;
};

} // namespace waveform
