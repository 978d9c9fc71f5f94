#include "platform/pulse/PulseMixer.h"
#include "support/SoundServer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/Printing.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::chooseSource;
using platform::ServerPort;
using platform::ServerSource;
using platform::SourceChoice;

namespace {

// A sound card as the server shows it: one analog input with a microphone
// (active), a line input and an unplugged front microphone; an S/PDIF input;
// a USB headset; and the monitors of two outputs.
std::vector<ServerSource> card()
{
    return {
        {"alsa_output.pci.analog-stereo.monitor", "Monitor of Built-in Audio Analog Stereo", true,
         "alsa_output.pci.analog-stereo", {}, {}},
        {"alsa_input.pci.analog-stereo", "Built-in Audio Analog Stereo", false, {},
         {{"analog-input-rear-mic", "Rear Microphone", false},
          {"analog-input-linein", "Line In", false},
          {"analog-input-front-mic", "Front Microphone", true}},
         "analog-input-rear-mic"},
        {"alsa_input.pci.iec958-stereo", "Built-in Audio Digital Stereo (IEC958)", false, {}, {}, {}},
        {"alsa_input.usb-headset.mono-fallback", "USB Headset Mono", false, {},
         {{"analog-input-headset-mic", "Headset Microphone", false}}, "analog-input-headset-mic"},
        {"feed.monitor", "Monitor of Line-In feed", true, "feed", {}, {}},
    };
}

} // namespace

TEST(PulseMixerMapping, SourceTypesMapOntoTheServersInputs)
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
        {"line-in switches the analog input's port", 1, analog, false,
         SourceChoice{analog, "analog-input-linein"}},
        {"microphone is the active port: nothing to switch", 2, analog, false, SourceChoice{analog, {}}},
        {"the default input is tried first", 2, "alsa_input.usb-headset.mono-fallback", false,
         SourceChoice{"alsa_input.usb-headset.mono-fallback", {}}},
        {"wave is the default output's monitor when it can be recorded", 3, analog, true,
         SourceChoice{monitor, {}}},
        {"wave is refused when monitors cannot be recorded", 3, analog, false, std::nullopt},
        {"no midi input", 4, analog, false, std::nullopt},
        {"no cd input", 5, analog, false, std::nullopt},
        {"microphones and headphones are no phone", 6, analog, false, std::nullopt},
        {"no aux input", 7, analog, false, std::nullopt},
        {"digital in is the IEC958 input", 8, analog, false,
         SourceChoice{"alsa_input.pci.iec958-stereo", {}}},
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

TEST(PulseMixerMapping, InputsNamedForTheirUseAndUnpluggedPorts)
{
    // Inputs that are what they say (like the virtual ones of a test server)
    // need no port; a monitor described "Line-In" is still no line input.
    const std::vector<ServerSource> sources{
        {"feed_line.monitor", "Monitor of Line-In feed", true, "feed_line", {}, {}},
        {"linein", "Line-In", false, {}, {}, {}},
        {"cdaudio", "CD Audio", false, {}, {}, {}},
        {"phone_in", "Telephone line", false, {}, {}, {}},
        {"card", "Sound card", false, {},
         {{"aux-unplugged", "Aux", true}, {"aux-front", "Front Aux", false}, {"spdif", "S/PDIF In", false}},
         "spdif"},
    };
    auto pick = [&](qint32 type) { return chooseSource(type, sources, "cdaudio", {}, {}); };
    EXPECT_EQ(pick(1)->source, "linein");   // "Telephone line" comes later in the order
    EXPECT_EQ(pick(5)->source, "cdaudio");
    EXPECT_EQ(pick(6)->source, "phone_in");
    EXPECT_EQ(pick(7)->port, "aux-front");  // a plugged port first
    EXPECT_EQ(pick(8)->source, "card");
    EXPECT_EQ(pick(8)->port, "");           // already active
    EXPECT_FALSE(pick(2));
    EXPECT_FALSE(pick(9));
    // Only an unplugged port left: still offered, since a jack can be
    // plugged in after start-up.
    const std::vector<ServerSource> unplugged{
        {"card", "Sound card", false, {}, {{"mic", "Microphone", true}, {"x", "Other", false}}, "x"}};
    EXPECT_EQ(chooseSource(2, unplugged, {}, {}, {})->port, "mic");
}

TEST(PulseMixerMapping, LevelFiftyIsTheNormalVolume)
{
    EXPECT_EQ(platform::volumeFromLevel(0), 0u);
    EXPECT_EQ(platform::volumeFromLevel(50), 65536u);            // 100 %: samples unchanged
    EXPECT_EQ(platform::volumeFromLevel(25), 32768u);            // 50 %
    EXPECT_EQ(platform::volumeFromLevel(100), 98304u);           // 150 %
    EXPECT_EQ(platform::volumeFromLevel(150), 98304u);           // clamped
    EXPECT_EQ(platform::volumeFromLevel(-5), 0u);
    for (qint32 level = 0; level <= 100; ++level)
        EXPECT_EQ(platform::levelFromVolume(platform::volumeFromLevel(level)), level);
    EXPECT_EQ(platform::levelFromVolume(39322), 30);             // 60 % set elsewhere
    EXPECT_EQ(platform::levelFromVolume(131072), 100);           // 200 % shows as the top
}

namespace {

void expectEveryTypeRejected(platform::PulseMixer& mixer)
{
    std::vector<qint32> errors;
    mixer.onMixerError = [&](const QString&, qint32 number) { errors.push_back(number); };
    QElapsedTimer clock;
    clock.start();
    for (qint32 type = 1; type <= 9; ++type)
        mixer.setRecordSource(type);
    mixer.setRecordSource(0);
    mixer.setRecordVolume(70);
    EXPECT_EQ(mixer.recordVolume(), 70);   // kept, for the slider to show
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(errors, std::vector<qint32>(9, platform::Mixer::ErrorNoSuchSource));
    EXPECT_TRUE(mixer.selectedSourceId().isEmpty());
}

} // namespace

TEST(PulseMixerServer, NoServerMeansEveryTypeIsRejectedAtOnce)
{
    QTemporaryDir dir;
    const ServerAddress address("unix:" + dir.filePath("no-server").toLocal8Bit());
    QElapsedTimer clock;
    clock.start();
    platform::PulseMixer mixer;
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(mixer.connected());
    expectEveryTypeRejected(mixer);
}

TEST(PulseMixerServer, ServerThatNeverAnswersIsGivenUpAfterTheDeadline)
{
    // A socket that takes connections into its queue and never speaks.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("silent").toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    {
        const ServerAddress address("unix:" + path);
        QElapsedTimer clock;
        clock.start();
        platform::PulseMixer mixer;
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 3500);
        EXPECT_FALSE(mixer.connected());
        expectEveryTypeRejected(mixer);
    }
    ::close(fd);
}
