#pragma once
#include "wizard/kit/Wizard.h"
#include "wizard/pages/tracks/TrackPlayer.h"
#include "wizard/pages/tracks/TrackWidgets.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QWidget;

namespace tracks {

// The Tracks page (4): the recording's title, the list of the tracks cut with
// their names and lengths, renaming, and the player that plays them.
//
// Handlers and controls keep the names the rest of the wizard knows them by,
// so that tests drive them the way a user would.
class TracksPage : public WizardPage {
public:
    explicit TracksPage(Wizard& wz);
    ~TracksPage() override;

    PageButtons buttons(Page page) const override;
    // Next: a rename in progress ends, an empty title is refused, and the
    // player stops.
    bool validate(Page page) override;
    // The title box, where a playlist that could not be written is mended.
    void focusInput(Page page) override;

    // The track files are written (TrackCount, TrackStart, TrackEnd): the
    // list shows one row per track, named "Track n", track 1 is current, and
    // the player is closed, ready to play on from track to track.
    void showWrittenTracks();

    // The track list.
    void AddTrack();
    void ReSizeTracks();
    void SetCurrentTrack();
    void EditTrackName(int index);
    void lblTrackName_MouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                              double x, double y);
    void lblTrackName_DblClick(int index);
    // KeyAscii set to 0 discards the key.
    void txtTrackName_KeyPress(int index, int& KeyAscii);
    void txtTrackName_Change(int index);
    void txtTrackName_LostFocus(int index);
    // Ends a rename in progress, keeping the typed name unless it is empty.
    void endRename();
    void picTracks_Click();
    void vsTracks_Change();
    void txtRecordingTitle_KeyPress(int& KeyAscii);
    void txtRecordingTitle_Change();

    // The track player.
    void cmdPlayPause_Click();
    void cmdStop_Click();
    void Slider1_Scroll();
    void MMControl_Done(std::int16_t NotifyCode);
    void MMControl_StatusUpdate();

    // The name of the track in row r, for r = 0 .. TrackCount - 1: what the
    // list shows in that row's name label. Empty for no such row.
    QString trackName(int row) const;
    // Names the track in row r, and shows the name.
    void setTrackName(int row, const QString& name);
    // Every row's name, row 0 first.
    QStringList trackNames() const;
    QString recordingTitle() const;
    int rowCount() const { return int(rows.size()); }

    // The title and the list. Row r shows track r + 1.
    QLineEdit* txtRecordingTitle = nullptr;
    QWidget* picTracks = nullptr;
    QScrollBar* vsTracks = nullptr;
    std::vector<std::unique_ptr<TrackRow>> rows;
    QLabel* lblTotalTracks = nullptr;
    QLabel* lblTotalTimeText = nullptr;
    QLabel* lblTotalTime = nullptr;

    // The player's controls.
    QPushButton* cmdPlayPause = nullptr;
    QPushButton* cmdStop = nullptr;
    QSlider* Slider1 = nullptr;
    QLabel* lblPlayProgress = nullptr;

private:
    void createRow(int index);
    void destroyRow(int index);
    QString currentTrackFile() const;

    Wizard& wz_;
    TrackPlayer player_;
    bool endingRename_ = false;
};

} // namespace tracks
