// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace platform {

// Shows one topic of the help file, found by its context number.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void showTopic(const QString& helpFile, int contextNumber) = 0;
    virtual void quit() = 0;
};

} // namespace platform
