// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>

// The Waveform page's own pictures, painted in code. Their sizes are in the
// layout's design pixels; `ratio` is how many of the display's pixels each
// of those becomes (the layout's scale times the device pixel ratio), so
// that the pictures are painted at the size they are shown, never enlarged.
namespace waveform {

// The tab of the selected marker: shades of green, 91 x 26 pixels.
QPixmap selectedTabPicture(double ratio = 1);
// The tab of every other marker: shades of grey, 90 x 26 pixels.
QPixmap regularTabPicture(double ratio = 1);
// The delete image: a small red disc with a white cross, 19 x 19 pixels.
QPixmap deletePicture(double ratio = 1);

} // namespace waveform
