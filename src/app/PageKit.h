#pragma once
#include "app/Artwork.h"
#include "app/Twips.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

// Small builders for the fixed controls of the pages, placed in twips.
namespace app {

inline QLabel* makeLabel(QWidget* parent, const QString& text, double left, double top,
                         double width, double height, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    placeTw(label, left, top, width, height);
    return label;
}

// The heading of a page: bold and larger, at the top left of the panel.
inline QLabel* makeTitle(QWidget* parent, const QString& text, double left = 240, double top = 240,
                         double width = 4500)
{
    auto* label = makeLabel(parent, text, left, top, width, 420, false);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.35);
    label->setFont(f);
    return label;
}

// A button that shows a picture: the player's Play/Pause (615 x 375 twips)
// and Stop (255 x 375) look the same on every page that plays. Enter must
// not reach it: Enter means Next in this wizard.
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
