#include "app/Wizard.h"

#include <QWidget>

void switchScreen(Wizard& wz, int from, int to)
{
    wz.host.fraScreen(from)->hide();
    wz.host.fraScreen(to)->show();
    wz.w.CurrentScreen = to;
}
