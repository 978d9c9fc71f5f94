// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace platform {

// Hands a document or web address to the desktop, like a double-click would.
// Failures are silent: the caller never learns of them.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void open(const QString& target, const QString& operation) = 0;
};

} // namespace platform
