#include "wizard/pages/tracks/TrackWidgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tracks {

void RowLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void RowLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (swallowRelease_) {
        swallowRelease_ = false;
        return;
    }
    if (onMouseUp)
        onMouseUp(event);
}

void RowLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    swallowRelease_ = true;
    if (onDoubleClick)
        onDoubleClick();
}

void FilteredEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    int keyAscii = 0;
    if (enter)
        keyAscii = 13;
    else if (event->text().size() == 1)
        keyAscii = event->text().at(0).unicode();

    if (keyAscii != 0 && onKeyPress) {
        onKeyPress(keyAscii);
        if (keyAscii == 0) {
            event->accept();
            return;
        }
    }
    if (enter && ownsEnter) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FilteredEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window coming to the front, or the box's own context menu
    // (used to paste), does not end the edit: the focus comes straight back.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (onFocusLost)
        onFocusLost();
}

void TrackListBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TrackListBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void TrackListBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
    if (onWheel)
        onWheel(event);
}

} // namespace tracks
