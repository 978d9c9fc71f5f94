// SPDX-License-Identifier: GPL-3.0-or-later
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

    // Ends a rename in progress, keeping the typed name unless it is empty.
    void endRename();

    // --- The wizard's handlers and routines --------------------------------
    // By the names the controls' events, the window and the tests call them
    // (a handler is named after its control and event); each hands on to the
    // method that does the work. The mouse's shift keys and place are part
    // of a handler's event and used by none of them.
    void AddTrack() { addRow(); }
    void ReSizeTracks() { placeRows(); }
    void SetCurrentTrack() { showCurrentTrack(); }
    void EditTrackName(int index) { startRename(index); }
    void lblTrackName_MouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, double /*x*/,
                              double /*y*/)
    {
        releaseOnName(index, button);
    }
    void lblTrackName_DblClick(int index) { playRow(index); }
    // KeyAscii set to 0 discards the key.
    void txtTrackName_KeyPress(int /*index*/, int& KeyAscii) { filterNameKey(KeyAscii); }
    void txtTrackName_Change(int index) { nameTyped(index); }
    void txtTrackName_LostFocus(int /*index*/) { endRename(); }
    void picTracks_Click() { endRename(); }
    void vsTracks_Change() { placeRows(); }
    void txtRecordingTitle_KeyPress(int& KeyAscii) { filterTitleKey(KeyAscii); }
    void txtRecordingTitle_Change() { titleTyped(); }
    void cmdPlayPause_Click() { playPause(); }
    void cmdStop_Click() { stopPlayer(); }
    void Slider1_Scroll() { seek(); }
    void MMControl_Done(std::int16_t NotifyCode) { playerDone(NotifyCode); }
    void MMControl_StatusUpdate() { showPlayPosition(); }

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
    // --- The track list ----------------------------------------------------
    // Adds a row after the others (or fills the empty first row), named and
    // timed for the caller to overwrite.
    void addRow();
    // Places the rows where the scroll bar says, and shows the bar once they
    // outgrow the list.
    void placeRows();
    // Shows the current track in green, sets the slider to its length and
    // opens it in the player.
    void showCurrentTrack();
    // Opens row `index`'s name for typing.
    void startRename(int index);
    // A release on a row's name: the right button makes the row current and
    // opens its name for typing, the left makes it current.
    void releaseOnName(int index, Qt::MouseButton button);
    // Makes the row current and plays it.
    void playRow(int index);
    // A double quote is dropped; Enter ends the rename.
    void filterNameKey(int& KeyAscii);
    void nameTyped(int index);
    // A double quote is dropped.
    void filterTitleKey(int& KeyAscii);
    void titleTyped();

    // --- The track player ------------------------------------------------------
    void playPause();
    void stopPlayer();
    // Plays on from where the user put the slider.
    void seek();
    void playerDone(std::int16_t NotifyCode);
    void showPlayPosition();

    void createRow(int index);
    void destroyRow(int index);
    QString currentTrackFile() const;

    Wizard& wz_;
    TrackPlayer player_;
    bool endingRename_ = false;
};

} // namespace tracks
