// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/Wizard.h"

namespace app {

// The check at the end of start-up: on the first start, the legal notice, the
// first-run marker and the welcome question.
class FirstRun {
public:
    explicit FirstRun(Wizard& wz) : wz_(wz) {}
    void run();

    // The empty file whose existence means the notice was accepted.
    QString markerPath() const;

private:
    Wizard& wz_;
};

} // namespace app
