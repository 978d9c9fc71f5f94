// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/tracks/TrackBounds.h"
#include "wizard/kit/Wizard.h"

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;

namespace tracks {

// The Splitting Tracks page (3): Next on the Waveform page turns the markers
// into tracks and writes the track files while this page shows.
//
// Handlers and controls keep the names the rest of the wizard knows them by,
// so that tests drive them the way a user would.
class SplittingTracksPage : public WizardPage {
public:
    explicit SplittingTracksPage(Wizard& wz);

    // Nothing may be pressed while the track files are written.
    PageButtons buttons(Page page) const override;

    // Next on the Waveform page: the markers become tracks, the track files
    // are written while this page shows, and the Tracks page lists them. A
    // cut that fails goes back to the Waveform page as it was left.
    void Page11Next();
    void timSplit_Timer();

    // Where Next on the Waveform page takes the markers from: the window
    // wires it to the Waveform page's markers. Tests put markers of their own
    // here.
    struct MarkerLayout {
        std::vector<MarkerSpan> markers;
        double scaleWidth = 0;
    };
    std::function<MarkerLayout()> markerLayout;

    // The track files are written (TrackCount, TrackStart and TrackEnd say
    // which) and the Tracks page shows: the window wires it to the Tracks
    // page, which lists them.
    std::function<void()> tracksWritten;

    QProgressBar* barSplit = nullptr;
    QLabel* lblSplitStatus = nullptr;
    QLabel* imgSplit = nullptr;
    QTimer* timSplit = nullptr;

private:
    MarkerLayout currentMarkers() const;
    // Sets TrackCount, TrackStart and TrackEnd from the markers.
    void boundTracks();

    Wizard& wz_;
};

} // namespace tracks
