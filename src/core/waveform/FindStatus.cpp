// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/FindStatus.h"

namespace waveform {

// Chooses the outcome line by a chain of tests in which the first match returns, so each test
// relies on those above having failed and their order matters.
QString findStatusText(const FindOutcome& o)
{
    if (!o.music)
        return QStringLiteral("Only silence was found: one track covers the whole recording.");
    if (o.knownCount > 0 && o.placed < o.knownCount) {
        return QStringLiteral("Found only %1 of the %2 tracks: add the others by hand.")
            .arg(o.placed)
            .arg(o.knownCount);
    }
    // With no count typed, 3 placed of 5 songs ends here.
    if (o.placed < o.songs) {
        return QStringLiteral("Found %1 tracks; songs too short to mark at this length were joined to their "
                              "neighbours.")
            .arg(o.placed);
    }
    if (o.placed == 1 && o.knownCount == 0)
        return QStringLiteral("No gaps between songs were found: one track covers the whole recording.");
    // Reached only with a typed count that was met, so the missing gaps are no surprise worth
    // telling.
    if (o.placed == 1)
        return QStringLiteral("One track covers the whole recording.");
    return QStringLiteral("Found %1 tracks.").arg(o.placed);
}

} // namespace waveform
