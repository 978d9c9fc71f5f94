#pragma once
#include <QPixmap>

// The program's own pictures, painted in code so that they scale and need no
// files: the sidebar, the logo and the hook-up drawing.
namespace app {

QPixmap sidebarPicture(QSize size);
QPixmap logoPicture(QSize size);
QPixmap hookupPicture(QSize size);

} // namespace app
