// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/FindStatus.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

using waveform::FindOutcome;
using waveform::findStatusText;

// Each outcome names the first shortfall that applies, so the rows pair
// outcomes that meet two rules at once with the rule that must win.
TEST(FindStatus, TellsTheMostTellingShortfallFirst)
{
    const struct {
        FindOutcome outcome;
        const char* text;
    } cases[] = {
        // Silence wins over everything, a typed count included.
        {{false, 5, 1, 0}, "Only silence was found: one track covers the whole recording."},
        // Fewer than typed wins over songs joined.
        {{true, 9, 4, 6}, "Found only 4 of the 9 tracks: add the others by hand."},
        {{true, 0, 3, 5}, "Found 3 tracks; songs too short to mark at this length were joined to their neighbours."},
        // As many as typed, some joined: the joining is still told.
        {{true, 3, 3, 5}, "Found 3 tracks; songs too short to mark at this length were joined to their neighbours."},
        {{true, 0, 1, 1}, "No gaps between songs were found: one track covers the whole recording."},
        // One track because the user said so is no failure to find gaps.
        {{true, 1, 1, 1}, "One track covers the whole recording."},
        {{true, 0, 12, 12}, "Found 12 tracks."},
    };
    for (const auto& c : cases) {
        const FindOutcome& o = c.outcome;
        EXPECT_EQ(findStatusText(o), QString::fromUtf8(c.text))
            << "music " << o.music << ", typed " << o.knownCount << ", placed " << o.placed << ", songs " << o.songs;
    }
}
