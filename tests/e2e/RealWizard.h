// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/services/MessageBoxes.h"
#include "platform/devices/Kernel.h"
#include "support/WizardFolders.h"
#include "wizard/shell/MainWindow.h"
#include "wizard/shell/RealServices.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;

// The whole program as it runs, on the real platform services, driven by a
// test the way a user would drive it. Only two things differ from the
// program: the message boxes are answered by the test (the real boxes are
// shown and their buttons clicked), and ending the program at once is noted
// instead of done, so the test can look at what was left behind.
namespace e2e {

// Shows every box through the real message boxes and clicks its answer on
// the box that appears, like a user reading it.
class AnsweringBoxes : public platform::MessageBoxes {
public:
    explicit AnsweringBoxes(platform::MessageBoxes& real) : real_(real) {}

    struct Reply {
        platform::MsgAnswer answer;
        int afterMs = 0; // how long the user reads before clicking
    };
    // Decides each answer; without it every box gets its default button.
    // It runs before the box shows, so it may also act for the user (start
    // the tape when asked to).
    std::function<Reply(const platform::MessageRequest&)> reply;

    using platform::MessageBoxes::show;
    platform::MsgAnswer show(const platform::MessageRequest& request) override;
    void beep() override { real_.beep(); }

    // What was asked, and what the box on the screen showed: its title and
    // text (line breaks as displayed) and its buttons' texts.
    std::vector<platform::MessageRequest> shown;
    struct OnScreen {
        QString title;
        QString text;
        QStringList buttons;
    };
    std::vector<OnScreen> seen;
    QStringList titles() const;

private:
    platform::MessageBoxes& real_;
    int depth_ = 0;
};

// The system's kernel, except that the program folder is the test's and
// ending at once is only counted.
class WatchedKernel : public platform::SystemKernel {
public:
    explicit WatchedKernel(QString programDir) : programDir_(std::move(programDir)) {}
    QString programFolder() const override { return programDir_; }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append(program);
        return platform::SystemKernel::startDetached(program, arguments);
    }
    void endNow() override { ++endCalls; }

    QStringList started;
    int endCalls = 0;

private:
    QString programDir_;
};

// A program folder of its own (the shipped files, the first-run marker) and
// a work folder of its own, named by the program folder's "settings.ini".
struct RealWizard : WizardFolders {
    RealWizard();
    ~RealWizard();

    void load();

    app::MainWindow& win() { return *window; }
    Wizard& wz() { return window->wizard(); }

    // Clicks Next (or Cancel) as the mouse would.
    void clickNext();
    void clickCancel();
    // Picks an entry of a drop-down list as the user would: the entry is
    // chosen and the list's click follows.
    static bool pick(QComboBox* list, const QString& text);

    app::RealServices real;
    AnsweringBoxes boxes{real.msg};
    WatchedKernel kernel;
    Services services;
    WindowState w;
    ModuleState m;
    std::unique_ptr<app::MainWindow> window;
};

// Raw 44,100 Hz 16-bit stereo played into a sink of the sound server in real
// time, by pacat, the way a tape plays into a line input.
class Feed {
public:
    ~Feed();
    // Starts playing `frames` (interleaved left, right) into `sink`.
    bool start(const std::vector<qint16>& frames, const QString& sink);
    void stop();

private:
    QTemporaryDir dir_;
    QProcess pacat_;
};

// Runs the test `testName` of this test program again in a child process
// with `environment` changed ("NAME=value" sets, a bare "NAME" removes): for
// what must start in a fresh process (the sound server is found once per
// process). `wrapper`, when given, is the command the child is run through.
// Returns the child's exit code; its output goes into `output`.
int runInChild(const QString& testName, const QStringList& environment, QString* output,
               const QStringList& wrapper = {}, int timeoutMs = 120000);
// True in such a child.
bool inChild();

bool haveTestServer();

} // namespace e2e
