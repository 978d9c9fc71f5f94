// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/waveform/MarkerRules.h"
#include "core/waveform/WaveGraph.h"
#include "wizard/kit/Wizard.h"
#include "wizard/pages/waveform/PreviewTransport.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include <memory>
#include <vector>

class QFile;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QObject;

namespace waveform {

class WaveCanvas;
class CursorLine;
class TrackMarker;

// The Waveform page (11): the drawn recording, the track markers on it and
// the preview player. The handlers keep the names of the controls and events
// they answer, so tests drive them as a user would.
class WaveformPage : public WizardPage {
public:
    explicit WaveformPage(Wizard& wz);
    ~WaveformPage() override;
    WaveformPage(const WaveformPage&) = delete;
    WaveformPage& operator=(const WaveformPage&) = delete;

    // Width of the first marker's tab, in twips.
    float firstTabWidth() const { return float(TabWidthTw); }

    PageButtons buttons(Page page) const override;
    // Going to this page (after a run, or at start-up with an interrupted
    // recording) loads the recording; coming back to it does not.
    void entering(Page page) override;
    // Next: the preview stops, and a recording whose format could not be
    // read is refused (no tracks can be cut from it).
    bool validate(Page page) override;

    // --- The wizard's handlers and routines --------------------------------
    // By the names the page flow, the controls' events and the tests call
    // them (a handler is named after its control and event); each hands on to
    // the method that does the work. Shift and Y are part of a mouse event's
    // handler and used by none of them.
    void LoadWaveform() { loadRecording(); }
    void LoadWaveFormFileData(const QString& FName) { drawRecordingFile(FName); }
    void GraphWave(qint64 InData, qint32 LenData, int Nbits, const QString& StMo)
    {
        drawCanvas(InData, LenData, Nbits, StMo);
    }
    bool OKtoMove(double X, int TrackNum) const { return edgeMayGoTo(X, TrackNum); }
    void SetMousePointer(double X, int Button, int Index) { choosePointer(X, Button, Index); }
    void imgTrack_MouseMove(int Index, int Button, int /*Shift*/, double X, double /*Y*/)
    {
        dragMarker(Index, Button, X);
    }
    void imgTrack_MouseUp(int Index, int Button, int /*Shift*/, double X, double /*Y*/)
    {
        releaseMarker(Index, Button, X);
    }
    void imgTrack_DblClick(int Index) { playMarker(Index); }
    void imgX_Click(int Index) { deleteMarker(Index); }
    void cmdWaveformAddTrack_Click() { addTrack(); }
    void picGraph_MouseMove() { setPointer(PointerDefault); }
    void Picture10_MouseMove() { setPointer(PointerDefault); }
    void picGraph_MouseUp(int Button, int /*Shift*/, double X, double /*Y*/) { releaseCanvas(Button, X); }
    void cmdWaveformFindTracks_Click() { findTracks(); }
    void cmdPlayWaveform_Click() { playPause(); }
    void cmdWaveformStop_Click() { stopPreview(); }
    void StartPlay(double X) { playFrom(X); }
    void MM_Done(int NotifyCode) { previewDone(NotifyCode); }
    void MM_StatusUpdate() { followPreview(); }
    void Slider_Change() { scrollCanvas(); }
    void Slider_Scroll() { scrollCanvas(); }

    // The markers in index order (marker k is track k + 1), in canvas twips,
    // and the canvas's scale width they are measured against.
    using MarkerExtent = waveform::MarkerExtent;
    std::vector<MarkerExtent> markerExtents() const;
    double canvasScaleWidth() const;

    // --- What the page shows, for the handlers' callers and for tests -------
    const MarkerSet& markerSet() const { return markerSet_; }
    // The marker whose tab shows the selected picture, or -1 for none.
    int selectedTab() const { return selectedTab_; }
    // The application-wide pointer's shape (0 default, 5 move, 9 west-east).
    int MousePointer = PointerDefault;
    // The canvas's Left in the viewport (0 or negative), twips.
    double canvasLeft() const { return canvasLeftTw_; }
    // The viewport's inner width, twips.
    double viewportInnerWidth() const;
    // The play cursor's canvas X, twips.
    double cursorX() const { return cursorXTw_; }
    const RetainedCanvas& picture() const { return picture_; }

    QFrame* picSlider = nullptr;
    WaveCanvas* picGraph = nullptr;
    QScrollBar* Slider = nullptr;
    QLineEdit* txtZoom = nullptr;
    QPushButton* cmdPlayWaveform = nullptr;
    QPushButton* cmdWaveformStop = nullptr;
    QPushButton* cmdWaveformAddTrack = nullptr;
    QPushButton* cmdWaveformFindTracks = nullptr;
    QLabel* lblTrackCount = nullptr;
    QLineEdit* txtTrackCount = nullptr;
    QLabel* lblFindStatus = nullptr;
    CursorLine* linPOS = nullptr;
    // The controls of each marker, in index order.
    std::vector<std::unique_ptr<TrackMarker>> markers;

    // The form's fixed sizes, twips.
    static constexpr double TabWidthTw = MarkerTabWidthTw;
    static constexpr double TabHeightTw = MarkerTabHeightTw;
    static constexpr double CanvasHeightTw = 2595;
    static constexpr double ViewportWidthTw = 7215;

private:
    // --- Loading and drawing -------------------------------------------
    // Reads and draws the finished recording and opens the preview on it.
    void loadRecording();
    void drawRecordingFile(const QString& FName);
    // Draws from the file drawRecordingFile holds open.
    void drawCanvas(qint64 InData, qint32 LenData, int Nbits, const QString& StMo);

    // --- Markers -----------------------------------------------------------
    // May an edge of marker TrackNum go to canvas X?
    bool edgeMayGoTo(double X, int TrackNum) const;
    // The pointer for the mouse at marker-relative X over marker Index.
    void choosePointer(double X, int Button, int Index);
    // A mouse move over marker Index: a drag of its body or of an edge.
    void dragMarker(int Index, int Button, double X);
    // A release over marker Index: the right button plays from there, the
    // left selects the marker (after a double-click, once, nothing).
    void releaseMarker(int Index, int Button, double X);
    // Plays the marker's stretch.
    void playMarker(int Index);
    void deleteMarker(int Index);
    void addTrack();
    // A release on the canvas: the right button plays from there.
    void releaseCanvas(int Button, double X);

    // --- Finding the tracks --------------------------------------------------
    // Finds the songs on the recording and puts one marker on each, in place
    // of the markers there were (after asking, when the user placed some).
    // The "Tracks:" box may hold the number of tracks the side has.
    void findTracks();

    // --- Preview -------------------------------------------------------------
    // Plays the selected stretch, or pauses or resumes the preview.
    void playPause();
    void stopPreview();
    // Plays from canvas X to the end of the recording.
    void playFrom(double X);
    void previewDone(int NotifyCode);
    // Moves the play cursor to where the preview is, and the view after it.
    void followPreview();
    // Moves the canvas to where the scroll bar says.
    void scrollCanvas();

    // Adds a marker after the others, with its controls; returns its index.
    int addMarker(double left, double width);
    // Has the user placed markers of his own: more than marker 0, or marker
    // 0 elsewhere than the page put it?
    bool markersPlaced() const;
    void replaceMarkers(const std::vector<MarkerExtent>& extents);
    void createMarkerControls(int k);
    // Shows marker k's length text in its tab.
    void showLength(int k);
    void removeMarkerControls(int k);
    void placeMarker(int k);
    void showTabs();
    void selectMarker(int k);
    void setPointer(PointerShape shape);
    void placeCanvas();
    void placeCursor(double x);

    Wizard& wz_;
    PreviewTransport preview_;
    RetainedCanvas picture_;
    MarkerSet markerSet_;
    int selectedTab_ = 0;
    double canvasLeftTw_ = 0;
    double cursorXTw_ = 2880;
    QWidget* viewportClient_ = nullptr;
    QFile* waveFile_ = nullptr; // open only while a load draws
    MarkerPictures markerPictures_;
    std::unique_ptr<QObject> pageEvents_;
};

} // namespace waveform
