// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/services/MessageBoxes.h"
#include "core/services/Shell.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Test doubles for the desktop services both programs use: each records what
// it was asked and plays answers scripted by the test. They need nothing but
// the core, so that the tests of the hand-off folders and of the output
// program's saving run without the wizard.
namespace fakes {

class FakeMessageBoxes : public platform::MessageBoxes {
public:
    using platform::MessageBoxes::show;
    platform::MsgAnswer show(const platform::MessageRequest& request) override;
    void beep() override { ++beeps; }

    // Answers in order; when none is left, a box with a choice answers its default.
    std::deque<platform::MsgAnswer> answers;
    // Runs while a box is "open", before it answers: a test uses it to let
    // timers or device events happen while the user reads the box.
    std::function<void(const platform::MessageRequest&)> whileOpen;
    std::vector<platform::MessageRequest> shown;
    int beeps = 0;
};

class FakeShell : public platform::Shell {
public:
    void open(const QString& target, const QString& operation) override
    {
        opened.append(target);
        operations.append(operation);
    }
    QStringList opened;
    QStringList operations;
};

} // namespace fakes
