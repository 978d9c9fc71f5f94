// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tracks/TrackListing.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"

#include <algorithm>

namespace tracks {

// Builds the texts of the track list from whole-second bounds: trackListing formats each length,
// sums the unformatted lengths and formats the total through the same clamp.
QString defaultTrackName(int number) { return QStringLiteral("Track %1").arg(number); }

TrackListing trackListing(const std::vector<std::int16_t>& starts, const std::vector<std::int16_t>& ends, int count)
{
    TrackListing listing;
    // Element 0 holds no track, so four elements bound three tracks; an empty vector gives -1 and
    // the loop is skipped.
    const int known = std::min({count, int(starts.size()) - 1, int(ends.size()) - 1});
    int total = 0;
    for (int n = 1; n <= known; ++n) {
        const int length = ends[std::size_t(n)] - starts[std::size_t(n)];
        total += length;
        listing.lengths.append(common::TimeString(common::toInt16(length)));
    }
    listing.totalTime = common::TimeString(common::toInt16(total));
    // Kept as users know it: there is no singular ("1 Items").
    listing.totalTracks = QStringLiteral("%1 Items").arg(count);
    return listing;
}

} // namespace tracks
