#pragma once
#include "app/LinkLabel.h"
#include "app/Wizard.h"

namespace app {

// A help label: a click opens topic `context` of the application's help file.
LinkLabel* makeHelpLink(Wizard& wz, QWidget* parent, const QString& caption, int context,
                        double left, double top, double width, double height);

} // namespace app
