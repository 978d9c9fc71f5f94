// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/mixer/MixerPolicy.h"

#include "support/Printing.h"
#include <gtest/gtest.h>

using mixer::chooseSource;
using mixer::levelFromVolume;
using mixer::volumeFromLevel;
using mixer::ServerPort;
using mixer::ServerSource;
using mixer::SourceChoice;

namespace {

// A sound card as the server shows it: one analog input with a microphone
// (active), a line input and an unplugged front microphone; an S/PDIF input;
// a USB headset; and the monitors of two outputs.
std::vector<ServerSource> card()
{
    return {
        {"alsa_output.pci.analog-stereo.monitor",
         "Monitor of Built-in Audio Analog Stereo",
         true,
         "alsa_output.pci.analog-stereo",
         {},
         {}},
        {"alsa_input.pci.analog-stereo",
         "Built-in Audio Analog Stereo",
         false,
         {},
         {{"analog-input-rear-mic", "Rear Microphone", false},
          {"analog-input-linein", "Line In", false},
          {"analog-input-front-mic", "Front Microphone", true}},
         "analog-input-rear-mic"},
        {"alsa_input.pci.iec958-stereo", "Built-in Audio Digital Stereo (IEC958)", false, {}, {}, {}},
        {"alsa_input.usb-headset.mono-fallback",
         "USB Headset Mono",
         false,
         {},
         {{"analog-input-headset-mic", "Headset Microphone", false}},
         "analog-input-headset-mic"},
        {"feed.monitor", "Monitor of Line-In feed", true, "feed", {}, {}},
    };
}

} // namespace

TEST(MixerPolicy, SourceTypesMapOntoTheServersInputs)
{
    const auto sources = card();
    const QByteArray analog = "alsa_input.pci.analog-stereo";
    const QByteArray monitor = "alsa_output.pci.analog-stereo.monitor";
    auto captureAll = [](const QByteArray&) { return true; };
    struct Case {
        const char* what;
        qint32 type;
        QByteArray defaultSource;
        bool monitorsCapturable;
        std::optional<SourceChoice> expected;
    };
    const Case cases[] = {
        {"line-in switches the analog input's port", 1, analog, false, SourceChoice{analog, "analog-input-linein"}},
        {"microphone is the active port: nothing to switch", 2, analog, false, SourceChoice{analog, {}}},
        {"the default input is tried first", 2, "alsa_input.usb-headset.mono-fallback", false,
         SourceChoice{"alsa_input.usb-headset.mono-fallback", {}}},
        {"wave is the default output's monitor when it can be recorded", 3, analog, true, SourceChoice{monitor, {}}},
        {"wave is refused when monitors cannot be recorded", 3, analog, false, std::nullopt},
        {"no midi input", 4, analog, false, std::nullopt},
        {"no cd input", 5, analog, false, std::nullopt},
        {"microphones and headphones are no phone", 6, analog, false, std::nullopt},
        {"no aux input", 7, analog, false, std::nullopt},
        {"digital in is the IEC958 input", 8, analog, false, SourceChoice{"alsa_input.pci.iec958-stereo", {}}},
        {"analog in is the analog input as it is", 9, analog, false, SourceChoice{analog, {}}},
        {"type 0 is nothing", 0, analog, false, std::nullopt},
        {"an unknown type is nothing", 10, analog, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = chooseSource(c.type, sources, c.defaultSource, monitor,
                                      c.monitorsCapturable ? std::function<bool(const QByteArray&)>(captureAll)
                                                           : std::function<bool(const QByteArray&)>());
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->source, c.expected->source);
            EXPECT_EQ(got->port, c.expected->port);
        }
    }
}

TEST(MixerPolicy, InputsNamedForTheirUseAndUnpluggedPorts)
{
    // Inputs that are what they say (like the virtual ones of a test server)
    // need no port; a monitor described "Line-In" is still no line input.
    const std::vector<ServerSource> sources{
        {"feed_line.monitor", "Monitor of Line-In feed", true, "feed_line", {}, {}},
        {"linein", "Line-In", false, {}, {}, {}},
        {"cdaudio", "CD Audio", false, {}, {}, {}},
        {"phone_in", "Telephone line", false, {}, {}, {}},
        {"card",
         "Sound card",
         false,
         {},
         {{"aux-unplugged", "Aux", true}, {"aux-front", "Front Aux", false}, {"spdif", "S/PDIF In", false}},
         "spdif"},
    };
    auto pick = [&](qint32 type) { return chooseSource(type, sources, "cdaudio", {}, {}); };
    EXPECT_EQ(pick(1)->source, "linein"); // "Telephone line" comes later in the order
    EXPECT_EQ(pick(5)->source, "cdaudio");
    EXPECT_EQ(pick(6)->source, "phone_in");
    EXPECT_EQ(pick(7)->port, "aux-front"); // a plugged port first
    EXPECT_EQ(pick(8)->source, "card");
    EXPECT_EQ(pick(8)->port, ""); // already active
    EXPECT_FALSE(pick(2));
    EXPECT_FALSE(pick(9));
    // Only an unplugged port left: still offered, since a jack can be
    // plugged in after start-up.
    const std::vector<ServerSource> unplugged{
        {"card", "Sound card", false, {}, {{"mic", "Microphone", true}, {"x", "Other", false}}, "x"}};
    EXPECT_EQ(chooseSource(2, unplugged, {}, {}, {})->port, "mic");
}

TEST(MixerPolicy, LevelFiftyIsTheNormalVolume)
{
    EXPECT_EQ(volumeFromLevel(0), 0u);
    EXPECT_EQ(volumeFromLevel(50), 65536u);  // 100 %: samples unchanged
    EXPECT_EQ(volumeFromLevel(25), 32768u);  // 50 %
    EXPECT_EQ(volumeFromLevel(100), 98304u); // 150 %
    EXPECT_EQ(volumeFromLevel(150), 98304u); // clamped
    EXPECT_EQ(volumeFromLevel(-5), 0u);
    for (qint32 level = 0; level <= 100; ++level)
        EXPECT_EQ(levelFromVolume(volumeFromLevel(level)), level);
    EXPECT_EQ(levelFromVolume(39322), 30);   // 60 % set elsewhere
    EXPECT_EQ(levelFromVolume(131072), 100); // 200 % shows as the top
}

TEST(MixerPolicy, TheUsersInputAmongTheChoices)
{
    const std::vector<SourceChoice> choices{{"usb", {}}, {"card", "analog-input-linein"}};
    struct Case {
        const char* what;
        std::vector<SourceChoice> choices;
        QByteArray input;
        const char* expected; // nullptr: nothing chosen
    };
    const Case cases[] = {
        {"no input named: the first", choices, {}, "usb"},
        {"the input named, with its port", choices, "card", "card"},
        {"a named input that has gone is not replaced", choices, "gone", nullptr},
        {"no choices at all", {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceChoice* got = mixer::pickChoice(c.choices, c.input);
        if (!c.expected) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->source, c.expected);
    }
    EXPECT_EQ(mixer::pickChoice(choices, "card")->port, "analog-input-linein");
}

TEST(MixerPolicy, TheDefaultOutputsMonitorIsFoundByItsOutput)
{
    const auto sources = card();
    EXPECT_EQ(mixer::monitorOf(sources, "alsa_output.pci.analog-stereo"), "alsa_output.pci.analog-stereo.monitor");
    EXPECT_EQ(mixer::monitorOf(sources, "feed"), "feed.monitor");
    // An output without a monitor, or none at all, gives no Wave input; an
    // input's name is never taken for an output's.
    EXPECT_EQ(mixer::monitorOf(sources, "alsa_output.hdmi"), "");
    EXPECT_EQ(mixer::monitorOf(sources, ""), "");
    EXPECT_EQ(mixer::monitorOf(sources, "alsa_input.pci.analog-stereo"), "");
}
