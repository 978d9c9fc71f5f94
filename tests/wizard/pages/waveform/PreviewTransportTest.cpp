// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/waveform/PreviewTransport.h"

#include "support/Fakes.h"
#include "support/Printing.h"

#include <gtest/gtest.h>

using platform::MediaDevice;
using waveform::PreviewTransport;

// Play/pause hands a preview under way to the device's Pause, which pauses
// or resumes it; from any other mode the recording is opened afresh and the
// stretch played, its end given before its start and both rounded to whole
// milliseconds.
TEST(PreviewTransport, PlaysAStretchAfreshUnlessAPreviewIsUnderWay)
{
    const QStringList fresh{"Close", "Open", "To=2502", "From=1000", "Play"};
    const struct {
        MediaDevice::Mode mode;
        bool started;
        QStringList log;
    } cases[] = {
        {MediaDevice::ModeNotOpen, true, fresh},      {MediaDevice::ModeOpen, true, fresh},
        {MediaDevice::ModeStopped, true, fresh},      {MediaDevice::ModeSeeking, true, fresh},
        {MediaDevice::ModePlaying, false, {"Pause"}}, {MediaDevice::ModePaused, false, {"Pause"}},
    };
    for (const auto& c : cases) {
        fakes::FakeMediaDevice device;
        device.currentMode = c.mode;
        PreviewTransport preview(device);
        EXPECT_EQ(preview.playPause(1000.5f, 2501.5f), c.started) << c.mode;
        EXPECT_EQ(device.log, c.log) << c.mode;
    }
}

TEST(PreviewTransport, OpensStopsAndPassesOnTheDevicesEvents)
{
    fakes::FakeMediaDevice device;
    PreviewTransport preview(device);
    preview.open(QStringLiteral("/tmp/RawRecording.wav"));
    EXPECT_EQ(device.log, (QStringList{"FileName=/tmp/RawRecording.wav", "Open"}));
    EXPECT_FALSE(preview.playing());
    preview.playPause(0, 5000);
    EXPECT_TRUE(preview.playing());
    device.currentPosition = 1234;
    EXPECT_EQ(preview.positionMs(), 1234);
    preview.stop();
    EXPECT_EQ(device.log.last(), "Stop");
    EXPECT_FALSE(preview.playing());

    QList<int> done;
    int updates = 0;
    preview.listen([&](int code) { done.append(code); }, [&] { ++updates; });
    device.fireDone(MediaDevice::NotifySuccessful);
    device.fireStatusUpdate();
    preview.listen(nullptr, nullptr);
    device.fireDone(MediaDevice::NotifyAborted);
    device.fireStatusUpdate();
    EXPECT_EQ(done, QList<int>{MediaDevice::NotifySuccessful});
    EXPECT_EQ(updates, 1);
}
