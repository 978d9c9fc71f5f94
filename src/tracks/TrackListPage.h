#pragma once
#include "app/Wizard.h"
#include "tracks/TrackBounds.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QColor;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;
class QWidget;

namespace tracks {

class RowLabel;
class FilteredEdit;
class TrackListBox;

// The Splitting Tracks page (3) and the Tracks page (4): cutting the track
// files, the list with renaming, and playing the tracks.
//
// Handlers and controls keep the names the rest of the wizard knows them by,
// so that tests drive them the way a user would.
class TrackListPage : public WizardPage {
public:
    explicit TrackListPage(Wizard& wz);
    ~TrackListPage() override;

    PageButtons buttons(Page page) const override;
    // Next on the Tracks page: a rename in progress ends, an empty title is
    // refused, and the player stops.
    bool validate(Page page) override;
    // The title box, where a playlist that could not be written is mended.
    void focusInput(Page page) override;

    // Next on the Waveform page: the markers become tracks, the track files
    // are written while page 3 shows, and page 4 lists them.
    void Page11Next();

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
    void timSplit_Timer();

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
    const QStringList& trackNames() const { return names_; }
    QString recordingTitle() const;
    // The number of rows (elements of every row array).
    int rowCount() const { return int(chkSelTrack.size()); }

    // Where Next on the Waveform page takes the markers from: the window
    // wires it to the Waveform page's markers. Tests put markers of their own
    // here.
    struct MarkerLayout {
        std::vector<MarkerSpan> markers;
        double scaleWidth = 0;
    };
    std::function<MarkerLayout()> markerLayout;

    // Page 3.
    QProgressBar* barSplit = nullptr;
    QLabel* lblSplitStatus = nullptr;
    QLabel* imgSplit = nullptr;
    QTimer* timSplit = nullptr;

    // Page 4: the title and the list. Row r of each array shows track r + 1.
    QLineEdit* txtRecordingTitle = nullptr;
    QWidget* picTracks = nullptr;
    QScrollBar* vsTracks = nullptr;
    std::vector<QLabel*> lblTrackName;
    std::vector<QLabel*> lblTrackLength;
    std::vector<QLineEdit*> txtTrackName;
    std::vector<QCheckBox*> chkSelTrack;
    QLabel* lblTotalTracks = nullptr;
    QLabel* lblTotalTimeText = nullptr;
    QLabel* lblTotalTime = nullptr;

    // Page 4: the player.
    QPushButton* cmdPlayPause = nullptr;
    QPushButton* cmdStop = nullptr;
    QSlider* Slider1 = nullptr;
    QLabel* lblPlayProgress = nullptr;

private:
    void createRow(int index);
    void destroyRow(int index);
    void setRowColour(int index, const QColor& colour);
    MarkerLayout currentMarkers() const;
    QString currentTrackFile() const;
    void backToWaveform();

    Wizard& wz_;
    // The tracks' names by row: the data the name labels show.
    QStringList names_;
    bool endingRename_ = false;
};

} // namespace tracks
