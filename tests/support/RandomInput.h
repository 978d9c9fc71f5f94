// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/ClipboardCases.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

// Random clicks, drags, typing and shortcuts on a program's windows, as a
// user trying everything would make them, for the tests that look for
// crashes, sanitizer reports and hangs. Each action goes to what is on top:
// an open menu, then a modal box, then a visible window of the program. File
// dialogs are closed at once: a random walk through the disk would only
// touch what is not the test's. The same seed makes the same choices; what
// the program does meanwhile (a run's seconds, the server's timing) may
// still differ, so a replay meets the same kinds of input in the same order
// rather than to the millisecond.
namespace fixtures {

// The seed a run uses: SPOOLWRIGHT_RANDOM_SEED when set (to replay a
// failure), otherwise one of its own. Either is printed.
inline quint64 randomInputSeed(const char* what)
{
    bool given = false;
    quint64 seed = qEnvironmentVariable("SPOOLWRIGHT_RANDOM_SEED").toULongLong(&given);
    if (!given)
        seed = std::random_device{}();
    std::fprintf(stderr, "random input (%s): seed %llu; replay with SPOOLWRIGHT_RANDOM_SEED=%llu\n", what,
                 static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    return seed;
}

// How long a run lasts: SPOOLWRIGHT_RANDOM_INPUT_SECONDS, or 0 when it is
// not set (the test then skips: it is run by tests/support/random-input.sh).
inline int randomInputSeconds() { return qEnvironmentVariableIntValue("SPOOLWRIGHT_RANDOM_INPUT_SECONDS"); }

class RandomInput {
public:
    explicit RandomInput(quint64 seed) : rng_(seed) {}

    // Acts on the program's windows until `done` says so or `seconds` have
    // passed, then closes what boxes and menus are still open. The event
    // loop runs all the while, so the program works as it would for a user.
    // A watchdog aborts the process (with the seed on standard error) when
    // the event loop does not come back for `hangSeconds`: the program hangs.
    // Returns the number of actions made.
    int run(int seconds, const std::function<bool()>& done, int hangSeconds = 30)
    {
        QElapsedTimer clock;
        clock.start();
        const qint64 endMs = qint64(seconds) * 1000;
        beat();
        std::atomic<bool> over{false};
        std::mutex m;
        std::condition_variable cv;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            while (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return over.load(); })) {
                const auto quiet = std::chrono::steady_clock::now() - lastBeat();
                if (quiet > std::chrono::seconds(hangSeconds)) {
                    std::fprintf(stderr, "random input: the program did not answer for %d s after action %d (%s)\n",
                                 hangSeconds, actions_, last_.load());
                    std::abort();
                }
            }
        });

        QEventLoop loop;
        int closing = 0;
        std::function<void()> step = [&] {
            beat();
            // The next step is due whatever this one opens: a box's own loop
            // runs it, so that the box gets its clicks too.
            const bool finishing = clock.elapsed() >= endMs || (done && done());
            if (finishing) {
                if (!closeOneOnTop()) {
                    loop.quit();
                    return;
                }
                if (++closing > 200) {
                    std::fprintf(stderr, "random input: a box or menu did not close\n");
                    std::abort();
                }
                QTimer::singleShot(20, &loop, step);
                return;
            }
            QTimer::singleShot(std::uniform_int_distribution<int>(5, 40)(rng_), &loop, step);
            act();
        };
        QTimer::singleShot(0, &loop, step);
        loop.exec();

        over = true;
        cv.notify_all();
        watchdog.join();
        return actions_;
    }

private:
    void beat() { lastBeatNs_ = std::chrono::steady_clock::now().time_since_epoch().count(); }
    std::chrono::steady_clock::time_point lastBeat() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastBeatNs_.load()));
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // What the user sees on top, or null when no window of the program shows.
    QWidget* onTop()
    {
        if (QWidget* menu = QApplication::activePopupWidget())
            return menu;
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        QList<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isMinimized())
                shown.append(w);
        return shown.isEmpty() ? nullptr : shown[pick(int(shown.size()))];
    }

    // Closes the menu or modal box on top as Escape would; false when there
    // is none.
    static bool closeOneOnTop()
    {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
            return true;
        }
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
            return true;
        }
        return false;
    }

public:
    // Widgets picked only one time in ten that they would be, such as a
    // button that ends the program: a run then gets further before it does.
    QList<QPointer<QWidget>> rarely;

    // The way a user goes on from where the program is, taken now and then
    // in place of a random action, so that a run reaches the later steps of
    // a program that random input alone seldom gets through (a recording
    // that must be started, then waited for). `oneIn` gives the chance for
    // what shows now: 1 in that many actions, never when 0. `forward` takes
    // the way, and returns false where there is none (a random action is
    // made instead).
    struct Guide {
        std::function<int()> oneIn;
        std::function<bool()> forward;
    };
    Guide guide;

    // Widgets where users work the most (a canvas and what is on it), with
    // the widgets inside them: half of the actions on a window go to one of
    // them while any shows, the others to any widget as before.
    std::function<QList<QWidget*>()> favoured;

    // How many actions were the guide's way forward.
    int forwards() const { return forwards_; }

private:
    static bool usable(const QWidget* w)
    {
        return w->isVisible() && w->isEnabled() && w->width() > 0 && w->height() > 0;
    }

    // A visible, enabled widget in `top` (or `top` itself).
    QWidget* someWidgetIn(QWidget* top)
    {
        if (favoured && !QApplication::activeModalWidget() && pick(2) == 0) {
            QList<QWidget*> hot;
            for (QWidget* f : favoured()) {
                if (!f || !usable(f) || f->window() != top)
                    continue;
                hot.append(f);
                for (QWidget* w : f->findChildren<QWidget*>())
                    if (usable(w))
                        hot.append(w);
            }
            if (!hot.isEmpty())
                return hot[pick(int(hot.size()))];
        }
        QList<QWidget*> all{top};
        for (QWidget* w : top->findChildren<QWidget*>())
            if (usable(w))
                all.append(w);
        QWidget* chosen = all[pick(int(all.size()))];
        if (rarely.contains(QPointer<QWidget>(chosen)) && pick(10) != 0)
            return top;
        return chosen;
    }

    QPoint somePointIn(const QWidget* w) { return QPoint(pick(w->width()), pick(w->height())); }

    QString someText()
    {
        static const QString pieces[]
            = {QStringLiteral("A1 "), QStringLiteral("Song"), QStringLiteral(" 3:45"), QStringLiteral("\n"),
               QStringLiteral("0"),   QStringLiteral("19"),   QStringLiteral("-"),     QStringLiteral("é"),
               QStringLiteral("\""),  QStringLiteral("/"),    QStringLiteral("~"),     QStringLiteral(" ")};
        QString text;
        for (int i = pick(6) + 1; i > 0; --i)
            text += pieces[pick(int(std::size(pieces)))];
        return text;
    }

    // QTest types only ASCII; other letters come as the keyboard sends them,
    // a key event that carries the text.
    static void typeText(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            QPointer<QWidget> alive = w;
            if (!alive)
                return;
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(w, Qt::Key_Return);
            } else if (c.unicode() < 128) {
                QTest::keyClick(w, char(c.unicode()));
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(w, &press);
                if (!alive)
                    return;
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(w, &release);
            }
        }
    }

    void act()
    {
        ++actions_;
        if (guide.oneIn && guide.forward) {
            const int oneIn = guide.oneIn();
            if (oneIn > 0 && pick(oneIn) == 0) {
                last_ = "the way forward";
                if (guide.forward()) {
                    ++forwards_;
                    return;
                }
            }
        }
        QWidget* top = onTop();
        if (!top)
            return;
        if (auto* files = qobject_cast<QFileDialog*>(top)) {
            last_ = "file dialog closed";
            files->reject();
            return;
        }
        QPointer<QWidget> target = someWidgetIn(top);
        const int roll = pick(100);
        if (roll < 35) {
            last_ = "click";
            const Qt::MouseButton button = pick(10) == 0 ? Qt::RightButton : Qt::LeftButton;
            QTest::mouseClick(target, button, Qt::NoModifier, somePointIn(target));
        } else if (roll < 40) {
            last_ = "double click";
            QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, somePointIn(target));
        } else if (roll < 48) {
            last_ = "drag";
            QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, somePointIn(target));
            for (int i = pick(4) + 1; i > 0 && target; --i)
                QTest::mouseMove(target, somePointIn(target), 10);
            if (target)
                QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, somePointIn(target));
        } else if (roll < 52) {
            last_ = "wheel";
            const QPoint at = somePointIn(target);
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, pick(2) ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        } else if (roll < 67) {
            last_ = "typing";
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target.data();
            typeText(focus, someText());
        } else if (roll < 84) {
            last_ = "key";
            // Escape closes boxes and often the program too: rarer than the
            // other keys, so that a run gets past the first pages.
            if (pick(100) == 0) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target.data(),
                                Qt::Key_Escape);
                return;
            }
            static const Qt::Key keys[]
                = {Qt::Key_Tab,      Qt::Key_Backtab, Qt::Key_Return,    Qt::Key_Up,    Qt::Key_Down,
                   Qt::Key_Left,     Qt::Key_Right,   Qt::Key_Home,      Qt::Key_End,   Qt::Key_PageUp,
                   Qt::Key_PageDown, Qt::Key_Delete,  Qt::Key_Backspace, Qt::Key_Space, Qt::Key_F1};
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target.data();
            QTest::keyClick(focus, keys[pick(int(std::size(keys)))]);
        } else if (roll < 96) {
            last_ = "shortcut";
            struct Chord {
                Qt::Key key;
                Qt::KeyboardModifiers mods;
            };
            static const Chord chords[] = {{Qt::Key_V, Qt::ControlModifier},
                                           {Qt::Key_C, Qt::ControlModifier},
                                           {Qt::Key_X, Qt::ControlModifier},
                                           {Qt::Key_A, Qt::ControlModifier},
                                           {Qt::Key_Z, Qt::ControlModifier},
                                           {Qt::Key_Y, Qt::ControlModifier},
                                           {Qt::Key_Insert, Qt::ShiftModifier},
                                           {Qt::Key_Delete, Qt::ShiftModifier},
                                           {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}};
            const Chord& c = chords[pick(int(std::size(chords)))];
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target.data();
            QTest::keyClick(focus, c.key, c.mods);
        } else {
            last_ = "clipboard";
            const std::vector<ClipboardCase> cases = clipboardCases();
            cases[pick(int(cases.size()))].fill(*QGuiApplication::clipboard());
        }
    }

    std::mt19937_64 rng_;
    int actions_ = 0;
    int forwards_ = 0;
    std::atomic<const char*> last_{"none"};
    std::atomic<std::chrono::steady_clock::rep> lastBeatNs_{0};
};

} // namespace fixtures
