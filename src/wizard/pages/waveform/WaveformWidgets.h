// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>

// The small widgets of the Waveform page. Each turns Qt's mouse events into
// the handlers' terms once, here: buttons as 1 left, 2 right, 4 middle (a
// move reports the sum held), shift keys as 1 Shift, 2 Ctrl, 4 Alt, and
// coordinates in twips relative to the widget.
namespace waveform {

class RetainedCanvas;
struct Marker;

int handlerButtons(Qt::MouseButtons buttons);
int handlerShift(Qt::KeyboardModifiers modifiers);

using MouseHandler = std::function<void(int button, int shift, double x, double y)>;

// picGraph: shows the retained picture of the recording and nothing else,
// so repainting it never touches the file.
class WaveCanvas : public QWidget {
public:
    WaveCanvas(const RetainedCanvas& picture, QWidget* parent);

    MouseHandler onMouseMove;
    MouseHandler onMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const RetainedCanvas& picture_;
};

// imgTrack(k): the body of a marker, a thin outline over the waveform. It
// keeps the mouse while a button is held, so moves and the release arrive
// here even when the mouse has left it (X negative or beyond the width).
class MarkerBody : public QWidget {
public:
    MarkerBody(int markerIndex, QWidget* parent);

    const int index;
    std::function<void(int index, int button, int shift, double x, double y)> onMouseMove;
    std::function<void(int index, int button, int shift, double x, double y)> onMouseUp;
    std::function<void(int index)> onDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A picture or text on the canvas that takes the mouse for itself, so that
// a click on a tab or a length text never reaches the canvas below it.
class CanvasLabel : public QLabel {
public:
    explicit CanvasLabel(QWidget* parent) : QLabel(parent) {}

    // A press and a release of the left button over it.
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// linPOS: the play cursor, a one-pixel vertical line that the mouse passes
// through.
class CursorLine : public QWidget {
public:
    explicit CursorLine(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A marker's tab, twips.
inline constexpr double MarkerTabWidthTw = 1005, MarkerTabHeightTw = 390;

// The pictures every marker's tab and delete image show; the page holds one
// set for all of its markers.
struct MarkerPictures {
    QPixmap selectedTab;
    QPixmap regularTab;
    QPixmap deleteImage;
};

// One track marker's controls on the canvas: its body over the waveform, its
// tab, the length text in the tab and the delete image. They are children of
// the canvas itself, not of a frame of their own, so a later marker lies
// above an earlier one wherever the two overlap. The marker's place and
// length are kept in the page's MarkerSet, where the rules that move a
// marker see all the others; a TrackMarker shows them.
class TrackMarker {
public:
    // Controls made on `canvas` for marker `index`, shown at once; the index
    // is theirs for good (markers only ever come and go at the highest one).
    TrackMarker(int index, QWidget* canvas, const MarkerPictures& pictures);
    TrackMarker(const TrackMarker&) = delete;
    TrackMarker& operator=(const TrackMarker&) = delete;

    const int index;
    MarkerBody* imgTrack = nullptr;
    CanvasLabel* imgTab = nullptr;
    CanvasLabel* lblLength = nullptr;
    CanvasLabel* imgX = nullptr;

    // Puts the controls where marker `m` lies.
    void place(const Marker& m);
    // Shows `text` in the tab, in type small enough for all of it to show.
    void showLength(const QString& text);
    // The selected or the regular picture in the tab.
    void showSelected(bool selected);
    // Hides the controls at once and destroys them once the event that
    // removed the marker is over, since that event may be a click on the
    // very delete image being removed.
    void discard();

private:
    QWidget* canvas_;
    const MarkerPictures& pictures_;
};

} // namespace waveform
