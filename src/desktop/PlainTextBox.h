// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPlainTextEdit>

class QMimeData;

namespace platform {

// The multi-line text box both programs use in place of QPlainTextEdit.
//
// Qt 6.4's own paste (QWidgetTextControl::insertFromMimeData) reads the first
// of the clipboard's formats without looking whether there is one, so Ctrl+V,
// the context menu's Paste, a middle click or a drop with an empty clipboard
// (a normal state: right after login, or once the program that copied has
// closed) ends the program with a segmentation fault. This box takes only the
// plain text of what is pasted or dropped, through its own code, and leaves
// the box as it was when there is none (nothing, a picture, a file list).
class PlainTextBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The text a paste or drop of `source` puts in the box; empty when it
    // holds no text. Line ends of every kind become one line break.
    static QString pastableText(const QMimeData* source);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace platform
