#pragma once
#include <QPixmap>

// The program's own pictures, painted in code so that they scale and need no
// files: the sidebar, the logo, the hook-up drawing, and the faces of the
// player buttons that the Waveform and Tracks pages share.
namespace app {

QPixmap sidebarPicture(QSize size);
QPixmap logoPicture(QSize size);
QPixmap hookupPicture(QSize size);
QPixmap playPausePicture(QSize size);
QPixmap stopPicture(QSize size);

} // namespace app
