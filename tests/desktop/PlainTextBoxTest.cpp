// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/PlainTextBox.h"

#include "support/ClipboardCases.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using platform::PlainTextBox;

namespace {

// Ends in a line break, so the end of the text is an empty last line and whatever is pasted there
// follows Typed directly.
const QString Typed = QStringLiteral("B1 Typed Before 2:00\n");

// Each way a user pastes into a box: the keys, the context menu's Paste
// (the slot it calls), and a drop of what the clipboard holds.
struct PasteWay {
    const char* name;
    // Takes its content from the global clipboard, which must therefore be filled before the call.
    std::function<void(PlainTextBox&)> paste;
};

std::vector<PasteWay> pasteWays()
{
    return {
        {"Ctrl+V", [](PlainTextBox& box) { QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](PlainTextBox& box) { QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"Paste in the menu", [](PlainTextBox& box) { box.paste(); }},
        {"a drop",
         [](PlainTextBox& box) {
             // Dragged in as a user drags, and let go below the text, at its
             // end.
             const QMimeData* held = QGuiApplication::clipboard()->mimeData();
             // The clipboard can hand back a null pointer; the drag events then carry this empty
             // data, which has to outlive all three of them.
             QMimeData empty;
             const QMimeData* dragged = held ? held : &empty;
             const QPoint at(2, box.viewport()->height() - 2);
             // Enter has to come first: QApplication passes the move and the drop on to the widget
             // that accepted the enter.
             QDragEnterEvent enter(at, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(box.viewport(), &enter);
             QDragMoveEvent move(at, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(box.viewport(), &move);
             QDropEvent drop(at, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(box.viewport(), &drop);
         }},
    };
}

} // namespace

// Runs every clipboard case through every way of pasting, with a new box and a refilled clipboard
// for each pair, so no pair sees what an earlier one left.
TEST(PlainTextBox, TakesOnlyThePlainTextOfWhateverTheClipboardHoldsAndNeverCrashes)
{
    for (const fixtures::ClipboardCase& held : fixtures::clipboardCases()) {
        for (const PasteWay& way : pasteWays()) {
            SCOPED_TRACE(std::string(held.name) + " by " + way.name);
            PlainTextBox box;
            box.show();
            box.setFocus();
            box.setPlainText(Typed);
            // setPlainText leaves the cursor at the start, where the keys and the slot would
            // insert ahead of Typed.
            box.moveCursor(QTextCursor::End);
            held.fill(*QGuiApplication::clipboard());

            way.paste(box);

            const QString now = box.toPlainText();
            // A wrong length shows up as two numbers, while the comparison below reports only true
            // or false. A case with empty text expects Typed unchanged.
            EXPECT_EQ(now.size(), Typed.size() + held.text.size());
            EXPECT_TRUE(now == Typed + held.text);
        }
    }
}

TEST(PlainTextBox, AReadOnlyBoxTakesNothing)
{
    PlainTextBox box;
    box.setPlainText(Typed);
    box.setReadOnly(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("A1 Song 3:05"));
    // Calls the slot directly as well as pressing the keys, since the slot does not pass through
    // key handling.
    box.paste();
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.toPlainText(), Typed);
}
