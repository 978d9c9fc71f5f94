#pragma once
#include "app/Wizard.h"

namespace tracks {

// The Splitting Tracks page (3) and the Tracks page (4): cutting the track
// files, the list with renaming, and playing the tracks.
class TrackListPage {
public:
    explicit TrackListPage(Wizard& wz);

    void Page11Next();

private:
    Wizard& wz_;
};

} // namespace tracks
