// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole program on its real services, for the benchmarks that measure
// it as the user meets it. Two things differ from the program: its files are
// in a program folder of the benchmark's own, and its message boxes are
// clicked away (OK, or the default button) as soon as they show.

#include "core/services/MessageBoxes.h"
#include "platform/devices/Kernel.h"
#include "wizard/shell/MainWindow.h"
#include "wizard/shell/RealServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace bench {

class BenchKernel : public platform::SystemKernel {
public:
    explicit BenchKernel(QString programDir) : programDir_(std::move(programDir)) {}
    QString programFolder() const override { return programDir_; }
    void endNow() override { ended = true; }
    bool ended = false;

private:
    QString programDir_;
};

// Shows each box for real and clicks its default button once it is up.
class ClickingBoxes : public platform::MessageBoxes {
public:
    explicit ClickingBoxes(platform::MessageBoxes& real) : real_(real) {}
    using platform::MessageBoxes::show;
    platform::MsgAnswer show(const platform::MessageRequest& request) override
    {
        ++shown;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&user] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible() && box->defaultButton()) {
                user.stop();
                box->defaultButton()->click();
            }
        });
        user.start();
        return real_.show(request);
    }
    void beep() override {}
    int shown = 0;

private:
    platform::MessageBoxes& real_;
};

// The wizard as the program builds it, on the real services with the kernel
// and the boxes above in their place. Form_Load is left to the caller, which
// may need to watch the window before the first page shows. The members are
// in the order they depend on one another: the window is destroyed first.
struct RealWizard {
    explicit RealWizard(const QString& programDir)
        : kernel(programDir), boxes(real.msg), services(real.with(boxes, kernel)), window(w, m, services)
    {
        real.msg.setParent(&window);
    }

    app::RealServices real;
    BenchKernel kernel;
    ClickingBoxes boxes;
    Services services;
    WindowState w;
    ModuleState m;
    app::MainWindow window;
};

// A program folder holding the shipped files (from beside the built
// program), the first-run marker, the given record-length table, and a
// "settings.ini" that names `workFolder` (when given) as the work folder.
inline bool fillProgramFolder(const QString& folder, const QByteArray& recordTimes = QByteArray(),
                              const QString& workFolder = QString())
{
    const QDir program(QStringLiteral(SPOOLWRIGHT_PROGRAM_DIR));
    for (const char* name : {"recordtime.dll", "high.wav", "spoolwright.hlp"})
        if (!QFile::copy(program.filePath(QLatin1String(name)), QDir(folder).filePath(QLatin1String(name))))
            return false;
    QFile marker(QDir(folder).filePath(QStringLiteral("register.txt")));
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    marker.close();
    if (!recordTimes.isEmpty()) {
        QFile table(QDir(folder).filePath(QStringLiteral("recordtime.dll")));
        if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate) || table.write(recordTimes) != recordTimes.size())
            return false;
    }
    if (!workFolder.isEmpty()) {
        QFile ini(QDir(folder).filePath(QStringLiteral("settings.ini")));
        const QByteArray text = "[Folders]\nWorkFolder=" + QFile::encodeName(workFolder) + "\n";
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || ini.write(text) != text.size())
            return false;
    }
    return true;
}

} // namespace bench
