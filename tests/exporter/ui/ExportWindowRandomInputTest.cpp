// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/ExportWindow.h"

#include "desktop/QtMessageBoxes.h"
#include "support/ExporterFixtures.h"
#include "support/RandomInput.h"
#include "support/ServiceFakes.h"
#include "support/UserConfigHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporter;

// Random input on the Save Tracks window with an album handed over, on the
// real message boxes, until the time is up: each window that is closed (or
// saved and closed) is followed by a new one with another album. Run under
// Xvfb by tests/support/random-input.sh; it fails on a crash, a sanitizer
// report or a hang.
TEST(RandomInput, TheSaveTracksWindowSurvivesRandomInput)
{
    const int seconds = fixtures::randomInputSeconds();
    if (seconds <= 0)
        GTEST_SKIP() << "run by tests/support/random-input.sh (SPOOLWRIGHT_RANDOM_INPUT_SECONDS)";
    fixtures::RandomInput input(fixtures::randomInputSeed("Save Tracks"));

    QTemporaryDir temp;
    // MusicBrainz and its covers at an address where nothing listens: the
    // look-ups fail at once, and nothing leaves the machine.
    QDir().mkpath(temp.filePath("config/spoolwright"));
    QFile settings(temp.filePath("config/spoolwright/settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[MusicBrainz]\nServiceAddress=http://127.0.0.1:9\nCoverArtAddress=http://127.0.0.1:9\n");
    settings.close();
    const UserConfigHome config(temp.filePath("config"));

    QElapsedTimer clock;
    clock.start();
    int windows = 0;
    int actions = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const QString folder = temp.filePath(QStringLiteral("tmp%1").arg(windows));
        QDir().mkpath(folder);
        const fixtures::Recording rec = fixtures::makeRecording(folder, "Side A", {"Intro", "Song", "Outro"}, 44100);
        const PlaylistResult list = readPlaylist(rec.playlist);
        ASSERT_TRUE(list.ok);
        platform::QtMessageBoxes msg;
        fakes::FakeShell shell;
        auto window = std::make_unique<ExportWindow>(list.playlist, msg, shell, temp.filePath("Music"));
        msg.setParent(window.get());
        window->show();
        ++windows;
        const qint64 left = qint64(seconds) * 1000 - clock.elapsed();
        actions += input.run(int(std::max<qint64>(1, left / 1000)), [&] { return !window->isVisible(); });
        // A save still going when the time ran out finishes before the
        // window goes, as closing it would ask.
        while (window->saving())
            QTest::qWait(50);
    }
    std::fprintf(stderr, "random input (Save Tracks): %d actions on %d windows\n", actions, windows);
    EXPECT_GT(actions, 0);
}
