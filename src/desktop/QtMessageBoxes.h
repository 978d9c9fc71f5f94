// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/services/MessageBoxes.h"

class QWidget;

namespace platform {

// The message boxes as the user sees them: QMessageBox, modal over the given
// window.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    using MessageBoxes::show;
    MsgAnswer show(const MessageRequest& request) override;
    void beep() override;

private:
    QWidget* parent_;
};

} // namespace platform
