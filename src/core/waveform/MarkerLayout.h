// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/waveform/MarkerRules.h"
#include "core/waveform/TrackFinder.h"

#include <vector>

namespace waveform {

// The canvas the markers go on, and the marker rules in force.
struct MarkerCanvas {
    double waveSeconds = 0; // the recording's length, spanning the canvas
    double scaleWidth = 0;  // the canvas's width, twips
    double tabWidth = 0;    // a marker must be wider than this
    double margin = 0;      // the least room between two markers
};

// Lays the songs out as markers, left to right in song order, in whole
// twips. Each starts about LeadSeconds before its music and ends about
// TailSeconds after it, as far as the canvas and the room between markers
// allow: where two songs lie closer than the margin, the later one keeps its
// start and the earlier one gives up the end of its tail, since the start
// of a song is what a listener misses first. A song too short to be a marker
// on this canvas is joined to the neighbour across the less clear break.
std::vector<MarkerExtent> layOutMarkers(const FoundSongs& found, const MarkerCanvas& canvas);

} // namespace waveform
