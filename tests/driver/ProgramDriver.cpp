// SPDX-License-Identifier: GPL-3.0-or-later
// The program as it ships (the real services, the real window), started by a
// test as a process of its own and driven by a script instead of a user:
//
//   spoolwright_driver --program-folder DIR --answer yes|no --then quit|wait|record
//
// DIR stands in for the program's own folder. Every message box is answered
// as it opens (Yes/No boxes with --answer, others with their only button) and
// reported on standard output as one line:
//   box: title=<...> icon=<n> buttons=<yesno|ok> default=<yes|no|ok> text=<...>
// (line breaks in the text as "\n"). When start-up is over it prints
//   state: screen=<CurrentScreen> visible=<page> made=<RecordingMade>
//          next=<0|1> back=<0|1> cancel=<0|1> seconds=<WaveSeconds> raw=<file>
// and then, with --then quit, ends as a killed program would: without any of
// the window's closing steps. With --then wait it stays as it is until it is
// killed. With --then record it goes on through the
// pages, records from "Line-In" with the record length "Test run" of DIR's
// "recordtime.dll", prints
//   recording: take=<the file being recorded>
// and records until it is killed. With --then cancel it waits until the
// display server shows the window, prints
//   shown: platform=<Qt's platform plugin> exposed=<0|1> size=<W>x<H>
// and clicks Cancel, as a user ending the program on its first page does.

#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"
#include "wizard/shell/MainWindow.h"
#include "wizard/shell/RealServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

class FolderKernel : public platform::SystemKernel {
public:
    explicit FolderKernel(QString folder) : folder_(std::move(folder)) {}
    QString programFolder() const override { return folder_; }

private:
    QString folder_;
};

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Answers each message box once it is the modal window.
class Answerer : public QObject {
public:
    explicit Answerer(bool yes) : yes_(yes)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == answered_)
            return;
        answered_ = box;
        const bool yesNo = box->button(QMessageBox::Yes) != nullptr;
        QAbstractButton* def = box->defaultButton();
        const QString defName = !def                                   ? QStringLiteral("none")
                                : def == box->button(QMessageBox::Yes) ? QStringLiteral("yes")
                                : def == box->button(QMessageBox::No)  ? QStringLiteral("no")
                                                                       : QStringLiteral("ok");
        QString text = box->text();
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        say(QStringLiteral("box: title=%1 icon=%2 buttons=%3 default=%4 text=%5")
                .arg(box->windowTitle())
                .arg(int(box->icon()))
                .arg(yesNo ? QStringLiteral("yesno") : QStringLiteral("ok"), defName, text));
        QAbstractButton* click
            = yesNo ? box->button(yes_ ? QMessageBox::Yes : QMessageBox::No) : box->button(QMessageBox::Ok);
        if (click)
            click->click();
    }

    bool yes_;
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

} // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));

    QString folder, then = QStringLiteral("quit");
    bool yes = true;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--program-folder"))
            folder = args[i + 1];
        else if (args[i] == QLatin1String("--answer"))
            yes = args[i + 1] == QLatin1String("yes");
        else if (args[i] == QLatin1String("--then"))
            then = args[i + 1];
    }
    if (folder.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: spoolwright_driver --program-folder DIR [--answer yes|no] [--then quit|wait|record|cancel]\n");
        return 2;
    }

    FolderKernel kernel(folder);
    app::RealServices real;
    Services services = real.with(real.msg, kernel);
    WindowState w;
    ModuleState m;
    app::MainWindow window(w, m, services);
    real.msg.setParent(&window);
    Answerer answerer(yes);

    window.Form_Load();
    if (window.ended())
        return 0;
    say(QStringLiteral("state: screen=%1 visible=%2 made=%3 next=%4 back=%5 cancel=%6 seconds=%7 raw=%8")
            .arg(w.CurrentScreen)
            .arg(window.visibleScreen())
            .arg(w.RecordingMade)
            .arg(int(window.cmdNext()->isEnabled()))
            .arg(int(window.cmdBack()->isEnabled()))
            .arg(int(window.cmdCancel()->isEnabled()))
            .arg(double(w.WaveSeconds), 0, 'f', 3)
            .arg(m.RawRecordingFile));
    if (then == QLatin1String("wait"))
        return app.exec();
    if (then == QLatin1String("cancel")) {
        QElapsedTimer clock;
        clock.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        say(QStringLiteral("shown: platform=%1 exposed=%2 size=%3x%4")
                .arg(QGuiApplication::platformName())
                .arg(int(window.windowHandle() && window.windowHandle()->isExposed()))
                .arg(window.width())
                .arg(window.height()));
        QTimer::singleShot(0, window.cmdCancel(), &QPushButton::click);
        return app.exec();
    }
    if (then != QLatin1String("record"))
        return 0;

    Wizard& wz = window.wizard();
    window.cmdNext_Click(); // Cable Hookup
    window.cmdNext_Click(); // Volume Setup
    setup::SourceLevelPage& source = *wz.parts.sourceLevel;
    const int lineIn = source.cboRec->findText(QStringLiteral("Line-In"));
    if (lineIn < 0) {
        say(QStringLiteral("error: no Line-In"));
        return 1;
    }
    source.selectRec(lineIn);
    window.cmdNext_Click(); // Record Options
    QComboBox* lengths = wz.parts.recordOptions->cboRecordFrom;
    const int row = lengths->findText(QStringLiteral("Test run"));
    if (row < 0 || w.CurrentScreen != 1) {
        say(QStringLiteral("error: not on Record Options with a \"Test run\" length"));
        return 1;
    }
    lengths->setCurrentIndex(row);
    window.cmdNext_Click(); // the run starts once the "Ready" box is answered
    if (w.CurrentScreen != 2 || w.RecordingMade == 0) {
        say(QStringLiteral("error: the run did not start"));
        return 1;
    }
    say(QStringLiteral("recording: take=%1").arg(real.recorder.takePath()));
    return app.exec();
}
