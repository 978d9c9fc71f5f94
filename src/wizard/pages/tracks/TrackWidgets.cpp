// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/tracks/TrackWidgets.h"

#include "wizard/kit/TextColour.h"
#include "wizard/kit/Twips.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tracks {

// Accepting the press keeps it from the parent list and makes this label receive the matching
// release.
void RowLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Qt delivers a double click as press, release, double click, release. The first release still
// reaches onMouseUp; the second is dropped through swallowRelease_, which is cleared so that the
// next click counts again.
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
    // Another button leaves the flag alone, so its release is still reported.
    if (event->button() != Qt::LeftButton)
        return;
    swallowRelease_ = true;
    if (onDoubleClick)
        onDoubleClick();
}

// Offers the key to onKeyPress first, which can zero keyAscii to swallow it. Any other change to
// the value has no effect, because QLineEdit receives the original event.
void FilteredEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Stays 0 for keys without a single character of text, such as the arrows, and these bypass
    // onKeyPress. Both Enter keys give 13, and "a" gives 97.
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
    // Enter stops here after onKeyPress has seen it, so it neither triggers returnPressed nor
    // travels on to the parent.
    if (enter && ownsEnter) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FilteredEdit::focusOutEvent(QFocusEvent* event)
{
    // The base class runs first, so the box's own focus state is updated even when the early
    // return below is taken.
    QLineEdit::focusOutEvent(event);
    // Another window coming to the front, or the box's own context menu
    // (used to paste), does not end the edit: the focus comes straight back.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (onFocusLost)
        onFocusLost();
}

void TrackListBox::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TrackListBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A press that is dragged off the list and released outside it is no click.
    if (rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void TrackListBox::wheelEvent(QWheelEvent* event)
{
    // Ignored beforehand, so the event goes on to the parent unless onWheel accepts it.
    event->ignore();
    if (onWheel)
        onWheel(event);
}

// The list becomes the Qt parent of all four widgets. The check box and edit box start hidden, the
// two labels visible.
TrackRow::TrackRow(QWidget* list)
{
    using namespace rowlayout;
    chkSelTrack = new QCheckBox(list);
    chkSelTrack->setChecked(true);
    chkSelTrack->hide();
    app::placeTw(chkSelTrack, 0, 0, CheckWidth, CheckHeight);

    txtTrackName = new FilteredEdit(list);
    txtTrackName->ownsEnter = true;
    txtTrackName->hide();
    app::placeTw(txtTrackName, NameLeft, 0, EditWidth, EditHeight);

    lblTrackName = new RowLabel(list);
    // A name that looks like markup, such as "<b>", is shown literally.
    lblTrackName->setTextFormat(Qt::PlainText);
    lblTrackName->setToolTip(QStringLiteral("Track Name"));
    app::placeTw(lblTrackName, NameLeft, 0, NameWidth, NameHeight);
    lblTrackName->show();

    // The length labels take clicks and do nothing with them.
    lblTrackLength = new RowLabel(list);
    lblTrackLength->setTextFormat(Qt::PlainText);
    lblTrackLength->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblTrackLength->setToolTip(QStringLiteral("Track Length"));
    app::placeTw(lblTrackLength, LengthLeft, 0, LengthWidth, NameHeight);
    lblTrackLength->show();
}

void TrackRow::setName(const QString& name)
{
    name_ = name;
    lblTrackName->setText(name);
}

// Hidden widgets move too, so the edit box appears on the right row when it is shown.
void TrackRow::place(int top)
{
    using namespace rowlayout;
    app::placeTw(chkSelTrack, 0, top, CheckWidth, CheckHeight);
    app::placeTw(txtTrackName, NameLeft, top, EditWidth, EditHeight);
    app::placeTw(lblTrackName, NameLeft, top, NameWidth, NameHeight);
    app::placeTw(lblTrackLength, LengthLeft, top, LengthWidth, NameHeight);
}

void TrackRow::setColour(const QColor& colour)
{
    for (QLabel* label : {static_cast<QLabel*>(lblTrackName), static_cast<QLabel*>(lblTrackLength)})
        app::setTextColour(label, colour);
}

// Deletes at once, so it must not run from inside a handler of one of these widgets. The cleared
// pointers make a second call harmless, but the other methods need the widgets to exist.
void TrackRow::destroy()
{
    delete chkSelTrack;
    delete txtTrackName;
    delete lblTrackName;
    delete lblTrackLength;
    chkSelTrack = nullptr;
    txtTrackName = nullptr;
    lblTrackName = nullptr;
    lblTrackLength = nullptr;
}

} // namespace tracks
