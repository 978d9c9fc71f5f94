#pragma once
#include <QLabel>
#include <QWidget>
#include <functional>

// The small widgets of the Waveform page. Each turns Qt's mouse events into
// the handlers' terms once, here: buttons as 1 left, 2 right, 4 middle (a
// move reports the sum held), shift keys as 1 Shift, 2 Ctrl, 4 Alt, and
// coordinates in twips relative to the widget.
namespace waveform {

class RetainedCanvas;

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

} // namespace waveform
