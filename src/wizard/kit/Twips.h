// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/Twips.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The pages place their controls in twips, the unit their layout is given in.
namespace app {

using common::layoutScale;
using common::pixelsToTwips;
using common::twipsRect;
using common::twipsToPixels;
using common::TwipsPerPixel;

// The size of `font` in logical pixels on a screen of `logicalDpi`: what the
// desktop's point size and its text scaling (the font resolution) make of it.
inline double fontPixels(const QFont& font, double logicalDpi)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi / 72.0;
}

// Grows the layout with the application's font, once, before a window is
// built in twips. The screen's logical resolution is the one fonts are
// drawn at; the display's scale factor lies below it (Qt multiplies every
// logical pixel by the device pixel ratio), so a 200 % display leaves the
// scale at 1 and only a larger font or font resolution raises it.
inline void fitLayoutToFont()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    common::setLayoutScale(common::layoutScaleForFont(fontPixels(QGuiApplication::font(), dpi)));
}

inline void placeTw(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace app
