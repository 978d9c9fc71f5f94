// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealWizard.h"
#include "TapeSignal.h"

#include "support/RandomInput.h"

#include "wizard/kit/PageFlow.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/tracks/TracksPage.h"
#include "wizard/pages/waveform/WaveformPage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <climits>
#include <gtest/gtest.h>
#include <map>

using platform::MessageRequest;
using platform::MsgAnswer;

namespace {

const QString TestRow = QStringLiteral("Tape test (3 seconds a side)");
constexpr int TestRowSeconds = 6;

// The pages in the order the user meets them, with their names for the log.
struct PageName {
    Page page;
    const char* name;
};
constexpr PageName PageNames[] = {{Page::Welcome, "Welcome"},
                                  {Page::CableHookup, "Cable Hookup"},
                                  {Page::VolumeSetup, "Volume Setup"},
                                  {Page::RecordOptions, "Record Options"},
                                  {Page::Recording, "Recording"},
                                  {Page::Waveform, "Waveform"},
                                  {Page::SplittingTracks, "Splitting Tracks"},
                                  {Page::Tracks, "Tracks"}};

void click(QAbstractButton* button)
{
    if (button && button->isVisible() && button->isEnabled())
        QTest::mouseClick(button, Qt::LeftButton);
}

// The question Stop asks during a run.
bool stopQuestionOnTop()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->windowTitle() == QLatin1String("Cancel");
}

// What a user who wants the tracks does next where the wizard is: closes
// the menu, answers the box as it suggests, or goes on to the next page.
class WayForward {
public:
    explicit WayForward(e2e::RealWizard& rw) : rw_(rw) {}

    // How often the way forward is taken on each page: the first pages are
    // passed quickly, and the Waveform and Tracks pages, where users drag and
    // click the most, get what the runs' recording leaves of the minute
    // (about half of it). A box on top is
    // answered after a few random clicks on it. During a run, every key
    // that reaches the window (Return, Escape) presses Stop, which holds the
    // focus: its question is answered at once, or no run would reach its end.
    int oneIn() const
    {
        if (stopQuestionOnTop())
            return 1;
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return 8;
        switch (Page(rw_.win().visibleScreen())) {
        case Page::Welcome:
        case Page::CableHookup:
        case Page::VolumeSetup:
        case Page::RecordOptions: return 25;
        case Page::Recording: return 20;
        case Page::Waveform: return 800;
        case Page::Tracks: return 600;
        case Page::SplittingTracks: break;
        }
        return 0;
    }

    bool take()
    {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
            return true;
        }
        if (QWidget* modal = QApplication::activeModalWidget())
            return answer(qobject_cast<QMessageBox*>(modal));
        switch (Page(rw_.win().visibleScreen())) {
        case Page::RecordOptions: {
            // The short run of the test's table, whatever random input chose.
            QComboBox* lengths = rw_.wz().parts.recordOptions->cboRecordFrom;
            if (lengths->currentText() != TestRow && !e2e::RealWizard::pick(lengths, TestRow))
                return false;
            break;
        }
        case Page::Recording:
            // A long run (random input picked a cassette, or typed a length)
            // would take the rest of the minute: stopped, to pick the short
            // one.
            if (rw_.w.RecordSeconds <= TestRowSeconds)
                return false;
            click(rw_.win().cmdCancel());
            return true;
        case Page::Tracks: {
            QLineEdit* title = rw_.wz().parts.tracks->txtRecordingTitle;
            if (title->text().isEmpty() && title->isVisible()) {
                title->setFocus();
                QTest::keyClicks(title, "Side A");
            }
            break;
        }
        case Page::SplittingTracks: return false;
        default: break;
        }
        if (!rw_.win().cmdNext()->isEnabled())
            return false;
        click(rw_.win().cmdNext());
        return true;
    }

private:
    bool answer(QMessageBox* box)
    {
        if (!box)
            return false;
        QAbstractButton* button = box->defaultButton();
        if (box->windowTitle() == QLatin1String("Cancel")) {
            // A long run is given up; of the short ones every fourth is
            // stopped, so that Stop's way through a run is tried too.
            const qsizetype runs = rw_.boxes.titles().count(QStringLiteral("Ready to start recording"));
            if (rw_.w.RecordSeconds > TestRowSeconds || runs % 4 == 0)
                button = box->button(QMessageBox::Yes);
        }
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    e2e::RealWizard& rw_;
};

// Return anywhere on the Waveform and Tracks pages is Next (the window takes
// the keys its widgets leave), and random typing sends many: nine of ten
// that reach the window there are held back, so that the pages keep the
// user long enough for their markers to be dragged and their tracks named.
// The widgets still get every key (Return in the zoom box zooms, in a
// track's name box ends the rename).
class FewerReturns : public QObject {
public:
    explicit FewerReturns(e2e::RealWizard& rw) : rw_(rw) { rw.win().installEventFilter(this); }
    ~FewerReturns() override { rw_.win().removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &rw_.win() || event->type() != QEvent::KeyPress)
            return false;
        const Page page = Page(rw_.win().visibleScreen());
        if (page != Page::Waveform && page != Page::Tracks)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        return ++returns_ % 10 != 0;
    }

private:
    e2e::RealWizard& rw_;
    int returns_ = 0;
};

// Where the user works the most on the page that shows: the waveform and
// its markers, the zoom and the scroll bar below it; the track rows.
QList<QWidget*> workplaces(e2e::RealWizard& rw)
{
    switch (Page(rw.win().visibleScreen())) {
    case Page::Waveform: {
        waveform::WaveformPage& wave = *rw.wz().parts.waveform;
        return {wave.picGraph, wave.txtZoom, wave.Slider};
    }
    case Page::Tracks: return {rw.wz().parts.tracks->picTracks};
    default: return {};
    }
}

} // namespace

// Random input on the whole wizard, on its real services, while a tape plays
// into the test server's line input, until the time is up: a wizard that
// ends (Cancel, its window closed, or its tracks handed on) is followed by a
// new one. Every box stays up until the random input answers it. Now and
// then the input takes the page's way forward as a user would (a short
// recording, then Next), so that every page gets its share of the minute;
// the test fails when the Waveform or Tracks page got none. Run under Xvfb
// by tests/support/random-input.sh; it fails on a crash, a sanitizer report
// or a hang.
TEST(RandomInput, TheWizardFedByTheLineInputSurvivesRandomInput)
{
    const int seconds = fixtures::randomInputSeconds();
    if (seconds <= 0)
        GTEST_SKIP() << "run by tests/support/random-input.sh (SPOOLWRIGHT_RANDOM_INPUT_SECONDS)";
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    fixtures::RandomInput input(fixtures::randomInputSeed("wizard"));
    const QString lineFeed = qEnvironmentVariable("SPOOLWRIGHT_FEED_LINE", QStringLiteral("feed_line"));
    const std::vector<qint16> tape = e2e::tape(90.0, {{1.0, 20.0}, {22.0, 50.0}, {52.0, 88.0}}, 0x5eed);

    QElapsedTimer clock;
    clock.start();
    int sessions = 0;
    int actions = 0;
    // The actions made while each page showed, by number, and the time
    // they took.
    std::map<int, int> onPage;
    std::map<int, qint64> msOnPage;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        e2e::RealWizard rw;
        // Runs short enough to reach the Waveform and Tracks pages.
        rw.writeProgramFile("recordtime.dll", "\"" + TestRow.toLatin1() + "\",0.1,0.05\r\n");
        // The output program stands in as a script that only notes it ran.
        rw.writeProgramFile("output.exe", "#!/bin/sh\ntouch \"$(dirname \"$0\")/output-ran\"\n");
        QFile::setPermissions(rw.programFile("output.exe"),
                              QFile::permissions(rw.programFile("output.exe")) | QFileDevice::ExeOwner);
        rw.boxes.reply = [](const MessageRequest& r) -> e2e::AnsweringBoxes::Reply {
            return {r.buttons == platform::MsgButtons::YesNo ? r.defaultButton : MsgAnswer::Ok, INT_MAX};
        };
        e2e::Feed deck;
        ASSERT_TRUE(deck.start(tape, lineFeed));
        rw.load();
        rw.win().show();
        input.rarely = {QPointer<QWidget>(rw.win().cmdCancel())};
        WayForward forward(rw);
        FewerReturns returns(rw);
        input.guide = {[&] { return forward.oneIn(); }, [&] { return forward.take(); }};
        input.favoured = [&] { return workplaces(rw); };
        ++sessions;
        const qint64 left = qint64(seconds) * 1000 - clock.elapsed();
        qint64 lastAsked = clock.elapsed();
        input.run(int(std::max<qint64>(1, left / 1000)), [&] {
            if (rw.kernel.endCalls > 0 || !rw.win().isVisible())
                return true;
            // Asked once before each action.
            const int page = rw.win().visibleScreen();
            ++onPage[page];
            msOnPage[page] += clock.elapsed() - lastAsked;
            lastAsked = clock.elapsed();
            ++actions;
            return false;
        });
        input.guide = {};
        input.favoured = nullptr;
        // What the session met, for whoever reads a failing run's log.
        std::fprintf(stderr, "random input (wizard): session %d ended on page %d after the boxes: %s\n", sessions,
                     rw.win().visibleScreen(), qPrintable(rw.boxes.titles().join(QStringLiteral(" | "))));
    }
    QStringList pages;
    for (const PageName& p : PageNames)
        pages.append(QStringLiteral("%1 %2 (%3 s)")
                         .arg(QLatin1String(p.name))
                         .arg(onPage[int(p.page)])
                         .arg(double(msOnPage[int(p.page)]) / 1000, 0, 'f', 1));
    std::fprintf(stderr, "random input (wizard): %d actions (%d of them the way forward) in %d sessions; by page: %s\n",
                 actions, input.forwards(), sessions, qPrintable(pages.join(QStringLiteral(", "))));
    EXPECT_GT(actions, 0);
    // Without these the run tries only the first pages, as it once did.
    EXPECT_GT(onPage[int(Page::Waveform)], 0) << "the Waveform page was never reached";
    EXPECT_GT(onPage[int(Page::Tracks)], 0) << "the Tracks page was never reached";
}
