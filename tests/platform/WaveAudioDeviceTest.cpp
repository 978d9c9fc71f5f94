// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/WaveAudioDevice.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

using platform::MediaCommand;
using platform::MediaDevice;

TEST(WaveAudioDevice, SendsEachCommandToTheSideItConcerns)
{
    fakes::FakeMediaDevice recorder, player;
    platform::WaveAudioDevice dev(recorder, player);
    recorder.recordable = true;

    dev.setFileName("/tmp/raw.wav");
    dev.command(MediaCommand::Open);
    EXPECT_TRUE(dev.canRecord());
    dev.command(MediaCommand::Record);
    EXPECT_EQ(dev.mode(), MediaDevice::ModeRecording);
    dev.command(MediaCommand::Pause);
    EXPECT_EQ(dev.mode(), MediaDevice::ModePaused);
    dev.command(MediaCommand::Pause);
    dev.command(MediaCommand::Stop);
    dev.command(MediaCommand::Save);
    dev.command(MediaCommand::Close);
    EXPECT_EQ(recorder.commands(), (QStringList{"Open", "Record", "Pause", "Pause", "Stop", "Save", "Close"}));
    EXPECT_EQ(player.commands(), (QStringList{"Open", "Close"}));

    recorder.log.clear();
    player.log.clear();
    dev.setFileName("/tmp/Track 1.wav");
    dev.command(MediaCommand::Open);
    dev.setFrom(2000);
    dev.command(MediaCommand::Play);
    EXPECT_EQ(dev.mode(), MediaDevice::ModePlaying);
    dev.command(MediaCommand::Pause);
    dev.command(MediaCommand::Stop);
    EXPECT_EQ(player.commands(), (QStringList{"Open", "Play", "Pause", "Stop"}));
    EXPECT_EQ(recorder.commands(), QStringList{"Open"});
    EXPECT_TRUE(player.log.contains("From=2000"));
}

TEST(WaveAudioDevice, ForwardsEventsOfBothSides)
{
    fakes::FakeMediaDevice recorder, player;
    platform::WaveAudioDevice dev(recorder, player);
    std::vector<int> codes;
    int updates = 0;
    dev.onDone = [&](int c) { codes.push_back(c); };
    dev.onStatusUpdate = [&] { ++updates; };
    player.fireDone(1);
    recorder.fireDone(8);
    player.fireStatusUpdate();
    EXPECT_EQ(codes, (std::vector<int>{1, 8}));
    EXPECT_EQ(updates, 1);
}
