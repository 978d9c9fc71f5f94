// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>

// The program's own pictures, painted in code so that they scale and need no
// files: the sidebar, the logo, the hook-up drawing, and the faces of the
// player buttons that the Waveform and Tracks pages share.
namespace app {

// A transparent picture of `size` (the control's size, in the widget's
// pixels) held at the display's device pixel ratio: painted on in the
// widget's pixels, it is as sharp at 150 % or 200 % display scale as the
// rest of the window, where a picture of `size` pixels would be enlarged.
QPixmap blankPicture(QSize size);

QPixmap sidebarPicture(QSize size);
// The logo's name is drawn in the colour of its mark, or in the shade of it
// that reads on `background`, the button strip's colour.
QPixmap logoPicture(QSize size, const QColor& background);
QPixmap hookupPicture(QSize size);
QPixmap playPausePicture(QSize size);
QPixmap stopPicture(QSize size);

} // namespace app
