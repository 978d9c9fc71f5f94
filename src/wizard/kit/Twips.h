#pragma once
#include "core/common/Twips.h"

#include <QWidget>

// The pages place their controls in twips, the unit their layout is given in.
namespace app {

using common::pixelsToTwips;
using common::twipsRect;
using common::twipsToPixels;
using common::TwipsPerPixel;

inline void placeTw(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace app
