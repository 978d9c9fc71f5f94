// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace waveform {

// What a search for the tracks found, as the outcome line under the Find
// Tracks button tells it.
struct FindOutcome {
    bool music = false; // anything louder than silence was heard
    int knownCount = 0; // the count the user typed; 0 when left empty
    int placed = 0;     // markers put on the waveform
    int songs = 0;      // songs the search told apart
};

// The one line that tells the user what the search did, the most telling
// shortfall first: silence, fewer tracks than typed, songs joined because
// they were too short to mark, no gaps at all, or the count found.
QString findStatusText(const FindOutcome& outcome);

} // namespace waveform
