// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/services/Shell.h"

namespace platform {

// The desktop's own handler for each kind of address (QDesktopServices).
class DesktopShell : public Shell {
public:
    void open(const QString& target, const QString& operation) override;
};

} // namespace platform
