/*
 * Puts a label and a help link on wizard screen 11, and answers marker and canvas queries with
 * constants.
 */
#include "waveform/WaveformPage.h"

#include "app/HelpLinks.h"
#include "app/PageKit.h"

namespace waveform {

WaveformPage::WaveformPage(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.host.fraScreen(11);
    app::makeLabel(p, QStringLiteral("Waveform"), 2400, 3100, 1500, 300, false);
    app::makeHelpLink(wz, p, QStringLiteral("Help on this step"), 7, 5400, 3600, 1800, 300);
}

void WaveformPage::LoadWaveform() {}
void WaveformPage::cmdWaveformStop_Click() {}
// The single marker ends at 3120 + 2175 = 5295, inside the 30000-wide canvas.
std::vector<WaveformPage::MarkerExtent> WaveformPage::markerExtents() const { return {{3120, 2175}}; }
double WaveformPage::canvasScaleWidth() const { return 30000; }

} // namespace waveform
