#pragma once
#include <QPixmap>

// The Waveform page's own pictures, painted in code.
namespace waveform {

// The tab of the selected marker: shades of green, 91 x 26 pixels.
QPixmap selectedTabPicture();
// The tab of every other marker: shades of grey, 90 x 26 pixels.
QPixmap regularTabPicture();
// The delete image: a small red disc with a white cross, 19 x 19 pixels.
QPixmap deletePicture();

} // namespace waveform
