// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/LinkLabel.h"
#include "wizard/kit/TextColour.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>

namespace app {

LinkLabel::LinkLabel(const QString& caption, QWidget* parent) : QLabel(parent), caption_(caption)
{
    setTextColour(this, QColor(0, 0, 192));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // "&Check for Update": the letter after "&" is the access key, shown
    // underlined and reachable with Alt and that letter.
    const qsizetype amp = caption.indexOf(u'&');
    if (amp >= 0 && amp + 1 < caption.size()) {
        setTextFormat(Qt::RichText);
        setText(caption.left(amp).toHtmlEscaped() + QStringLiteral("<u>") + caption.mid(amp + 1, 1).toHtmlEscaped()
                + QStringLiteral("</u>") + caption.mid(amp + 2).toHtmlEscaped());
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + caption.at(amp + 1)), window());
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isVisible())
                activate();
        });
    } else {
        setTextFormat(Qt::PlainText);
        setText(caption);
    }
}

void LinkLabel::activate()
{
    if (onClick)
        onClick();
    emit clicked();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    // Enter too, as on any focused link: left to the window it would be Next.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace app
