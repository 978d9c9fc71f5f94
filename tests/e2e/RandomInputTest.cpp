// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealWizard.h"
#include "TapeSignal.h"

#include "support/RandomInput.h"

#include <QFile>
#include <QPushButton>
#include <climits>
#include <gtest/gtest.h>
#include <set>

using platform::MessageRequest;
using platform::MsgAnswer;

// Random input on the whole wizard, on its real services, while a tape plays
// into the test server's line input, until the time is up: a wizard that
// ends (Cancel, or its window closed) is followed by a new one. Every box
// stays up until the random input answers it. Run under Xvfb by
// tests/support/random-input.sh; it fails on a crash, a sanitizer report or
// a hang.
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
    std::set<int> reached; // the pages shown, by number
    while (clock.elapsed() < qint64(seconds) * 1000) {
        e2e::RealWizard rw;
        // Runs short enough to reach the Waveform and Tracks pages.
        rw.writeProgramFile("recordtime.dll", "\"Tape test (6 seconds a side)\",0.2,0.1\r\n");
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
        ++sessions;
        const qint64 left = qint64(seconds) * 1000 - clock.elapsed();
        actions += input.run(int(std::max<qint64>(1, left / 1000)), [&] {
            reached.insert(rw.win().visibleScreen());
            return rw.kernel.endCalls > 0 || !rw.win().isVisible();
        });
        // What the session met, for whoever reads a failing run's log.
        std::fprintf(stderr, "random input (wizard): session %d ended on page %d after the boxes: %s\n", sessions,
                     rw.win().visibleScreen(), qPrintable(rw.boxes.titles().join(QStringLiteral(" | "))));
    }
    QStringList pages;
    for (int page : reached)
        pages.append(QString::number(page));
    std::fprintf(stderr, "random input (wizard): %d actions in %d sessions; pages shown: %s\n", actions, sessions,
                 qPrintable(pages.join(QLatin1Char(' '))));
    EXPECT_GT(actions, 0);
}
