// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>

class QCheckBox;
class QColor;

// The widgets of the track list: its rows, and the few controls that report
// their events to the page's handlers instead of acting on their own.
namespace tracks {

// Where a row's controls lie across the list, in twips. The lengths are
// right-aligned against the list's right edge, with room for a length of an
// hour or more ("1:20:00"); the names end before them.
namespace rowlayout {
inline constexpr double NameLeft = 120;
inline constexpr double NameWidth = 3180;
inline constexpr double NameHeight = 255;
inline constexpr double EditWidth = 3495;
inline constexpr double EditHeight = 285;
inline constexpr double LengthLeft = 3345;
inline constexpr double LengthWidth = 4095 - LengthLeft;
inline constexpr double CheckWidth = 255;
inline constexpr double CheckHeight = 255;
} // namespace rowlayout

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

// One row of the track list: the track's name, and the row's controls on the
// list (a hidden check box, the box a rename is typed in, the name label and
// the length label). The controls are children of the list itself, so that
// its scrolling moves every row alike.
class TrackRow {
public:
    // The controls of a row at the list's top, made in the order check box,
    // edit box, name label, length label, so that the labels lie above the
    // edit box until a rename raises it. The labels show; the check box
    // (checked) and the edit box stay hidden.
    explicit TrackRow(QWidget* list);
    TrackRow(const TrackRow&) = delete;
    TrackRow& operator=(const TrackRow&) = delete;

    // Always hidden and checked: every row has one.
    QCheckBox* chkSelTrack = nullptr;
    FilteredEdit* txtTrackName = nullptr;
    RowLabel* lblTrackName = nullptr;
    RowLabel* lblTrackLength = nullptr;

    // The track's name: the data the name label shows.
    const QString& name() const { return name_; }
    void setName(const QString& name);
    // Puts the row's controls `top` twips below the list's top.
    void place(int top);
    // The colour of the name and the length.
    void setColour(const QColor& colour);
    // Deletes the row's controls.
    void destroy();

private:
    QString name_;
};

} // namespace tracks
