// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/Artwork.h"
#include "wizard/kit/Twips.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

// Small builders for the fixed controls of the pages, placed in twips.
namespace app {

inline QLabel* makeLabel(QWidget* parent, const QString& text, double left, double top, double width, double height,
                         bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    placeTw(label, left, top, width, height);
    return label;
}

// Puts `next` on the line of `lead`, right after its text, with both made as
// wide as their texts; when that would run past `rightTw` (twips, in the
// parent), `next` starts the following line instead.
inline void continueLine(QLabel* lead, QLabel* next, double rightTw)
{
    lead->resize(lead->sizeHint().width(), lead->height());
    next->resize(next->sizeHint().width(), next->height());
    if (lead->x() + lead->width() + next->width() <= twipsToPixels(rightTw))
        next->move(lead->x() + lead->width(), lead->y());
    else
        next->move(lead->x(), lead->y() + lead->height());
}

// The heading of a page: bold and larger, at the top left of the panel.
inline QLabel* makeTitle(QWidget* parent, const QString& text, double left = 240, double top = 240, double width = 4500)
{
    auto* label = makeLabel(parent, text, left, top, width, 420, false);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.35);
    label->setFont(f);
    return label;
}

// A button that shows a picture: the player's Play/Pause (615 x 375 twips)
// and Stop (255 x 375) look the same on every page that plays. It is never
// the default: Enter clicks it only while it has the focus (the window sees
// to that), and means Next otherwise.
inline QPushButton* makePictureButton(QWidget* parent, double left, double top, double width, double height,
                                      QPixmap (*picture)(QSize), QSize margin, const QString& tip)
{
    auto* button = new QPushButton(parent);
    placeTw(button, left, top, width, height);
    button->setIconSize(button->size() - margin);
    button->setIcon(QIcon(picture(button->iconSize())));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

inline QPushButton* makePlayPauseButton(QWidget* parent, double left, double top)
{
    return makePictureButton(parent, left, top, 615, 375, &playPausePicture, QSize(8, 6),
                             QStringLiteral("Play / Pause"));
}

inline QPushButton* makeStopButton(QWidget* parent, double left, double top)
{
    return makePictureButton(parent, left, top, 255, 375, &stopPicture, QSize(4, 6), QStringLiteral("Stop"));
}

} // namespace app
