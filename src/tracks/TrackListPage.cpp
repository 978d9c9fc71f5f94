/*
 * Builds the fixed text of screens 3 and 4 and the recording title box at construction, and
 * derives track names from row numbers.
 */
#include "tracks/TrackListPage.h"

#include "app/HelpLinks.h"
#include "app/PageKit.h"

#include <QLineEdit>

namespace tracks {

TrackListPage::TrackListPage(Wizard& wz) : wz_(wz)
{
    QWidget* p3 = wz.host.fraScreen(3);
    app::makeTitle(p3, QStringLiteral("Splitting Tracks"));
    app::makeLabel(p3, QStringLiteral("Spliting Tracks"), 240, 720, 4500, 300, false);

    QWidget* p4 = wz.host.fraScreen(4);
    app::makeTitle(p4, QStringLiteral("Tracks"));
    app::makeLabel(p4, QStringLiteral("Recording Title:"), 240, 720, 1500, 300, false);
    // The frame p4 is the box's Qt parent and deletes it with itself, so the pointer kept here
    // does not own it.
    txtRecordingTitle = new QLineEdit(QStringLiteral("New Recording"), p4);
    app::placeTw(txtRecordingTitle, 1800, 690, 2900, 330);
    app::makeLabel(p4, QStringLiteral("Rename a track by right-clicking it."), 240, 3600, 4500, 300, false);
    app::makeLabel(p4, QStringLiteral("To continue, click Next."), 240, 3900, 4500, 300, false);
    app::makeHelpLink(wz, p4, QStringLiteral("More Information"), 7, 240, 4260, 2400, 300);
}

void TrackListPage::Page11Next() {}
void TrackListPage::cmdStop_Click() {}
// Rows count from 0 but names from 1: row 0 gives "Track 1".
QString TrackListPage::trackName(int row) const { return QStringLiteral("Track %1").arg(row + 1); }

} // namespace tracks
