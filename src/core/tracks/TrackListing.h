// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// What the Tracks page's list shows of the tracks just cut, worked out apart
// from the widgets that show it.
namespace tracks {

// The name a track has until the user renames it: "Track 3" for number 3.
QString defaultTrackName(int number);

struct TrackListing {
    QStringList lengths; // element r: the length of track r + 1, as time text
    QString totalTime;   // the lengths added up, as time text
    QString totalTracks; // "3 Items"
};

// The listing of `count` tracks whose bounds in whole seconds are held as
// ModuleState holds them: track n from starts[n] to ends[n], element 0
// unused. The total adds the lengths as they are shown, so it is the sum of
// the rounded lengths; a total past 16 bits shows the largest time there is
// rather than wrapping to a wrong one. Tracks without bounds are left out of
// the lengths and the total, never read past the end.
TrackListing trackListing(const std::vector<std::int16_t>& starts, const std::vector<std::int16_t>& ends, int count);

} // namespace tracks
