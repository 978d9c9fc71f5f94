// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tracks/TrackBounds.h"

#include "core/common/Numeric.h"

namespace tracks {

std::vector<TrackBound> TrackBounds(const std::vector<MarkerSpan>& markers, double scaleWidth, float waveSeconds)
{
    std::vector<TrackBound> bounds;
    bounds.reserve(markers.size());
    for (const MarkerSpan& m : markers) {
        // Seconds times position, then divided: in this order a position that
        // lies exactly on a half second stays exact and rounds to even. A
        // canvas without a width (nothing drawn) puts every marker at 0.
        auto seconds = [&](double units) { return scaleWidth > 0 ? double(waveSeconds) * units / scaleWidth : 0.0; };
        const std::int16_t start = common::toInt16(seconds(m.left));
        const std::int16_t length = common::toInt16(seconds(m.width));
        bounds.push_back({start, common::toInt16(double(start) + length)});
    }
    return bounds;
}

} // namespace tracks
