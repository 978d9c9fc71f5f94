// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/PlainTextBox.h"

#include <QMimeData>

namespace platform {

QString PlainTextBox::pastableText(const QMimeData* source)
{
    // Only what was copied as text: Qt also makes a text of a file list
    // (its addresses), which is no sleeve and no name. A picture gives
    // nothing either.
    if (!source || !source->hasFormat(QStringLiteral("text/plain")))
        return {};
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return !isReadOnly() && !pastableText(source).isEmpty();
}

void PlainTextBox::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly())
        return;
    const QString text = pastableText(source);
    if (text.isEmpty())
        return;
    // Through the cursor, as a typed text: one undo step, and the view
    // follows the cursor.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace platform
