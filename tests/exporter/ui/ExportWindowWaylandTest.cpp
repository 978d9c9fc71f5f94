// SPDX-License-Identifier: GPL-3.0-or-later
// The Save Tracks window as a native Wayland client; run by
// tests/wayland/wayland-start.sh on a headless Weston, and skipped on every
// other platform.
#include "exporter/ui/ExportWindow.h"

#include "support/ExporterFixtures.h"
#include "support/ServiceFakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace exporter;

TEST(Wayland, TheSaveTracksWindowIsShownAndClosesWhenTheUserSaysSo)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "runs on a Wayland compositor only (tests/wayland/wayland-start.sh)";
    QTemporaryDir temp;
    QDir().mkpath(temp.filePath("tmp"));
    const fixtures::Recording rec = fixtures::makeRecording(temp.filePath("tmp"), "Side A", {"Intro", "Song"}, 22050);
    const PlaylistResult list = readPlaylist(rec.playlist);
    ASSERT_TRUE(list.ok);
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    ExportWindow w(list.playlist, msg, shell, temp.filePath("Music"));
    w.show();
    QElapsedTimer clock;
    clock.start();
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(w.windowHandle() && w.windowHandle()->isExposed());
    EXPECT_TRUE(w.saveButton->isVisible());

    // Nothing is saved yet: the window asks once, and goes on a Yes.
    msg.answers = {platform::MsgAnswer::Yes};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(msg.shown.size(), 1u);
}
