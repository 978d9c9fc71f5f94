// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/waveform/MarkerRules.h"

#include <cstdint>
#include <vector>

// Turning the markers of the Waveform page into whole-second track bounds.
namespace tracks {

// A marker as the Waveform page keeps it: left edge and width in canvas
// units (twips) from the canvas's left edge.
using MarkerSpan = waveform::MarkerExtent;

struct TrackBound {
    std::int16_t start;
    std::int16_t end; // exclusive
};

// One bound per marker, in marker order. The start is the marker's left edge
// in seconds, rounded (ties to even); the end is that start plus the
// marker's width in seconds rounded on its own, so a track's length never
// depends on where it starts. `scaleWidth` is the canvas's full width in the
// markers' units, which spans `waveSeconds` seconds.
std::vector<TrackBound> TrackBounds(const std::vector<MarkerSpan>& markers, double scaleWidth, float waveSeconds);

} // namespace tracks
