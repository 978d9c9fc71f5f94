// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tracks/TrackListing.h"
#include "support/Printing.h"

#include <gtest/gtest.h>

using tracks::trackListing;

TEST(TrackListing, LengthsTotalAndCount)
{
    struct Case {
        const char* what;
        std::vector<std::int16_t> starts, ends; // element 0 unused, as ModuleState holds them
        int count;
        QStringList lengths;
        const char* total;
        const char* items;
    };
    const Case cases[] = {
        {"one track", {0, 6}, {0, 10}, 1, {"0:04"}, "0:04", "1 Items"},
        {"a track shorter than half a second is 0 long", {0, 0, 3}, {0, 3, 3}, 2, {"0:03", "0:00"}, "0:03", "2 Items"},
        {"lengths past the hour", {0, 0, 4800}, {0, 4800, 4865}, 2, {"1:20:00", "1:05"}, "1:21:05", "2 Items"},
        // Two tracks of 5:33:20 add up past 16 bits: the total stops at the
        // largest time, never wraps round to a small or negative one.
        {"a total past 16 bits", {0, 0, 0}, {0, 20000, 20000}, 2, {"5:33:20", "5:33:20"}, "9:6:07", "2 Items"},
        {"no tracks", {0}, {0}, 0, {}, "0:00", "0 Items"},
        {"bounds missing for the last track", {0, 0}, {0, 7}, 2, {"0:07"}, "0:07", "2 Items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tracks::TrackListing listing = trackListing(c.starts, c.ends, c.count);
        EXPECT_EQ(listing.lengths, c.lengths);
        EXPECT_EQ(listing.totalTime, c.total);
        EXPECT_EQ(listing.totalTracks, c.items);
    }
}
