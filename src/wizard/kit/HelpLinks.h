// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/LinkLabel.h"
#include "wizard/kit/Wizard.h"

#include <cstdint>

namespace app {

// A help label: a click opens topic `context` of the application's help file.
LinkLabel* makeHelpLink(Wizard& wz, QWidget* parent, const QString& caption, int context, double left, double top,
                        double width, double height);

// Hands a document or web address to the desktop; failures are silent.
void RunFile(platform::Shell& shell, const QString& fileName, const QString& operation, const QString& parameters,
             const QString& directory, std::int32_t showCommand);

} // namespace app
