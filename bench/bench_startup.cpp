// SPDX-License-Identifier: GPL-3.0-or-later
// How long the program takes from being started to showing its Welcome page.
//
// Each measurement starts a fresh process, as the user starts the program:
// this executable runs itself as the child, which starts the wizard the way
// the program does (the same real services, the same start-up) and notes the
// moment the Welcome page has been painted. The time runs from just before
// the parent starts the child (the system's monotonic clock is the same in
// both) to that moment, so it holds loading the program and its libraries,
// connecting to the sound server, reading the settings files and the first
// paint. As a reference, the child also runs with a bare window in place of
// the wizard: what any Qt program of this build costs to show a window.
//
// Prints: startup_to_window_ms: the median of several starts
// (the reference goes to stderr). Run offscreen, with or without a sound
// server in the environment.

#include "BenchCommon.h"
#include "BenchWizard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Prints the monotonic time once `watched` has been painted and the paint
// has gone out, then ends the process.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The paint itself runs after this filter; the zero timer fires
            // once it and the flush to the screen are done.
            QTimer::singleShot(0, [] {
                std::printf("shown %lld\n", static_cast<long long>(monotonicNs()));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

int child(int& argc, char** argv, bool reference)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    if (reference) {
        QWidget window;
        window.resize(497, 360);
        PaintWatch watch(&window);
        window.show();
        return app.exec();
    }
    bench::RealWizard wizard(qEnvironmentVariable("SPOOLWRIGHT_BENCH_PROGRAM_DIR"));
    PaintWatch watch(wizard.window.fraScreen(0));
    wizard.window.Form_Load();
    if (wizard.window.ended())
        return 3;
    return app.exec();
}

// One start: milliseconds from starting the child to its first paint.
double startOnce(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 t0 = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("shown ");
    if (at < 0)
        return -1;
    const qint64 shown = out.mid(at + 6).trimmed().toLongLong();
    return double(shown - t0) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessSet();
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, false);
    if (argc > 1 && QByteArray(argv[1]) == "--reference")
        return child(argc, argv, true);

    QCoreApplication app(argc, argv);
    QTemporaryDir programDir;
    // The wizard's work files (its lock) go to a folder of the run's own.
    QTemporaryDir tempDir;
    if (!programDir.isValid() || !bench::fillProgramFolder(programDir.path(), QByteArray(), tempDir.path())) {
        std::fprintf(stderr, "bench_startup: cannot set up a program folder from %s\n", SPOOLWRIGHT_PROGRAM_DIR);
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SPOOLWRIGHT_BENCH_PROGRAM_DIR"), programDir.path());

    // A first start of each to warm the file cache, then turns; other work
    // on the machine only ever adds time, so the median is taken.
    startOnce({QStringLiteral("--reference")}, env);
    startOnce({QStringLiteral("--child")}, env);
    std::vector<double> wizard, reference;
    for (int i = 0; i < 7; ++i) {
        const double r = startOnce({QStringLiteral("--reference")}, env);
        const double s = startOnce({QStringLiteral("--child")}, env);
        if (r < 0 || s < 0) {
            std::fprintf(stderr, "bench_startup: a start did not reach its first paint\n");
            return 1;
        }
        reference.push_back(r);
        wizard.push_back(s);
    }
    std::fprintf(stderr, "bench_startup: a bare window of this build shows after %.1f ms (median of %zu)\n",
                 bench::median(reference), reference.size());
    std::printf("startup_to_window_ms: %.1f\n", bench::median(wizard));
    return 0;
}
