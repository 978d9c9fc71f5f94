#pragma once
#include "app/Wizard.h"

class QLineEdit;

namespace tracks {

// The Splitting Tracks page (3) and the Tracks page (4): cutting the track
// files, the list with renaming, and playing the tracks.
class TrackListPage {
public:
    explicit TrackListPage(Wizard& wz);

    void Page11Next();
    void cmdStop_Click();

    // Caption of name label r, for r = 0 .. TrackCount - 1.
    QString trackName(int row) const;
    QLineEdit* txtRecordingTitle = nullptr;

private:
    Wizard& wz_;
};

} // namespace tracks
