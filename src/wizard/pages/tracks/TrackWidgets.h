#pragma once
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <functional>

// The few widgets of the track list that report their events to the page's
// handlers instead of acting on their own.
namespace tracks {

// A label of a track row. It takes the mouse for itself, so that a click on
// a row never counts as a click on the empty part of the list behind it.
class RowLabel : public QLabel {
public:
    using QLabel::QLabel;

    std::function<void(QMouseEvent*)> onMouseUp;
    std::function<void()> onDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The release that ends a double-click belongs to the double-click: as a
    // plain selection it would stop the track the double-click just started.
    bool swallowRelease_ = false;
};

// A text box whose typed characters pass through a key handler first, as a
// character code that the handler may set to 0 to discard the key.
class FilteredEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    std::function<void(int& keyAscii)> onKeyPress;
    std::function<void()> onFocusLost;
    // When set, Enter belongs to this box: it is handled here and never
    // reaches the window, where it would click Next.
    bool ownsEnter = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The list area: a click on its empty part is reported, and so is the wheel
// turned anywhere over it (its rows pass the wheel on to it).
class TrackListBox : public QFrame {
public:
    using QFrame::QFrame;

    std::function<void()> onClick;
    std::function<void(QWheelEvent*)> onWheel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace tracks
