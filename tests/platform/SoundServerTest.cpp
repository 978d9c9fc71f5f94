// SPDX-License-Identifier: GPL-3.0-or-later
// The real mixer and wave input against the private sound server that the
// test script starts (inputs "linein", described Line-In, and "cdaudio",
// described CD Audio, fed in real time through two null outputs).

#include "support/SoundServer.h"
#include "platform/devices/QtWaveInput.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/widgets/LevelMeter.h"

#include "support/Printing.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The loudest sample `input` delivers while half a second of a tone peaking
// at 12000 plays into the line input, and a moment after.
int peakWhileAToneIsFed(platform::QtWaveInput& input)
{
    int peak = 0;
    input.onSamples = [&peak](const qint16* s, int frames) {
        for (int i = 0; i < frames * 2; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
    };
    {
        Feeder feeder(feedLine(), tone(0.5, 12000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !feeder.running(); }, 5000)) << "the tone was not fed within 5 s";
    }
    QTest::qWait(200);
    input.onSamples = nullptr;
    return peak;
}

int recordStreams() { return int(pactl({"list", "short", "source-outputs"}).split(u'\n', Qt::SkipEmptyParts).size()); }

} // namespace

TEST(SoundServer, MixerAcceptsExactlyTheServersInputs)
{
    NEED_SOUND_SERVER();
    platform::PulseMixer mixer;
    ASSERT_TRUE(mixer.connected());
    std::vector<qint32> rejected;
    mixer.onMixerError = [&](const QString&, qint32 number) {
        EXPECT_EQ(number, platform::Mixer::ErrorNoSuchSource);
        rejected.push_back(number);
    };
    const std::map<qint32, QByteArray> accepted{{1, "linein"}, {5, "cdaudio"}};
    for (qint32 type = 1; type <= 9; ++type) {
        const size_t before = rejected.size();
        mixer.setRecordSource(type);
        const bool refused = rejected.size() > before;
        EXPECT_EQ(refused, accepted.count(type) == 0) << type;
        if (!refused) {
            EXPECT_EQ(mixer.selectedSourceId(), accepted.at(type)) << type;
        }
    }
    // Type 0 keeps what was chosen.
    mixer.setRecordSource(5);
    mixer.setRecordSource(0);
    EXPECT_EQ(mixer.selectedSourceId(), "cdaudio");
}

TEST(SoundServer, LevelsWrittenAreTheInputsVolumeAndReadBack)
{
    NEED_SOUND_SERVER();
    platform::PulseMixer mixer;
    mixer.setRecordSource(1);
    for (qint32 level : {73, 50, 0, 100, 31}) {
        mixer.setRecordVolume(level);
        EXPECT_EQ(mixer.recordVolume(), level);
        EXPECT_EQ(serverVolume("linein"), mixer::volumeFromLevel(level)) << level;
    }
    mixer.setRecordVolume(50);
    EXPECT_EQ(serverVolume("linein"), 65536u); // 100 %: what is recorded is what came in
    // The playback level leaves the inputs and the speakers alone.
    const QString speakers = pactl({"get-sink-volume", "speakers"});
    mixer.setPlayVolume(10);
    EXPECT_EQ(serverVolume("linein"), 65536u);
    EXPECT_EQ(pactl({"get-sink-volume", "speakers"}), speakers);
    // Unmuting is a mute switch of the input.
    pactl({"set-source-mute", "linein", "1"});
    mixer.setRecordMute1(0);
    EXPECT_TRUE(pactl({"get-source-mute", "linein"}).contains("no"));
}

TEST(SoundServer, WaveInputRecordsTheChosenInputOnly)
{
    NEED_SOUND_SERVER();
    pactl({"set-source-volume", "linein", "100%"});
    pactl({"set-source-volume", "cdaudio", "100%"});
    pactl({"set-source-mute", "linein", "0"});

    platform::QtWaveInput line(8192);
    platform::QtWaveInput cd;
    EXPECT_GT(line.deviceAvailability(), 0);
    line.setSourceId("linein");
    cd.setSourceId("cdaudio");
    EXPECT_EQ(line.device().id(), "linein");

    struct Seen {
        qint64 frames = 0;
        int peak = 0;
    } seenLine, seenCd;
    platform::LevelMeter meter;
    auto note = [](Seen& seen, const qint16* s, int frames) {
        seen.frames += frames;
        for (int i = 0; i < frames * 2; ++i)
            seen.peak = std::max(seen.peak, std::abs(int(s[i])));
    };
    line.onSamples = [&](const qint16* s, int frames) {
        note(seenLine, s, frames);
        meter.addSamples(s, frames);
    };
    cd.onSamples = [&](const qint16* s, int frames) { note(seenCd, s, frames); };
    const int streamsBefore = recordStreams();
    line.start();
    cd.start();
    ASSERT_TRUE(line.isActive());
    ASSERT_TRUE(cd.isActive());
    EXPECT_EQ(recordStreams(), streamsBefore + 2);

    // Both inputs deliver (silence) before the tone starts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seenLine.frames > 4410 && seenCd.frames > 4410; }, 3000));
    seenLine = {};
    seenCd = {};
    QElapsedTimer clock;
    clock.start();
    {
        Feeder feeder(feedLine(), tone(1.0, 16000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !feeder.running(); }, 5000));
    }
    QTest::qWait(300);
    const double seconds = clock.elapsed() / 1000.0;

    // The tone arrives whole on the line input, paced in real time ...
    EXPECT_GT(seenLine.peak, 15000);
    EXPECT_LE(seenLine.peak, 16001);
    EXPECT_GT(seenLine.frames, qint64(44100 * 0.8 * seconds));
    EXPECT_LT(seenLine.frames, qint64(44100 * 1.2 * seconds) + 8820);
    EXPECT_GT(meter.readings(), 40);
    // ... and nothing of it on the other input, which still runs.
    EXPECT_GT(seenCd.frames, qint64(44100 * 0.8 * seconds));
    EXPECT_LT(seenCd.peak, 16);

    // Stopping releases the inputs.
    line.stop();
    cd.close();
    EXPECT_FALSE(line.isActive());
    EXPECT_FALSE(cd.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordStreams() == streamsBefore; }, 2000));
}

TEST(SoundServer, WaveInputFollowsANewSourceWhileRunning)
{
    NEED_SOUND_SERVER();
    pactl({"set-source-volume", "linein", "100%"});
    platform::QtWaveInput input;
    input.setSourceId("cdaudio");
    std::vector<bool> activity;
    input.onActiveChanged = [&](bool active) { activity.push_back(active); };
    input.start();
    input.start(); // started again without a stop: still one input
    ASSERT_TRUE(input.isActive());
    input.setSourceId("linein");
    EXPECT_TRUE(input.isActive());
    EXPECT_EQ(input.device().id(), "linein");
    QTest::qWait(300);
    EXPECT_GT(peakWhileAToneIsFed(input), 11000);
    input.stop();
    EXPECT_EQ(activity, (std::vector<bool>{true, false, true, false}));
}

namespace {

// The server's number of a source, and the sources that this process's
// recordings are on.
QString sourceIndex(const QString& name)
{
    for (const QString& line : pactl({"list", "short", "sources"}).split(u'\n', Qt::SkipEmptyParts))
        if (line.section(u'\t', 1, 1) == name)
            return line.section(u'\t', 0, 0);
    return {};
}

QStringList sourcesOfOurRecordings()
{
    QStringList out;
    QString source;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const QString& raw : pactl({"list", "source-outputs"}).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith("Source Output #"))
            source.clear();
        else if (line.startsWith("Source: "))
            source = line.mid(8);
        else if (line == QStringLiteral("application.process.id = \"%1\"").arg(pid))
            out.append(source);
    }
    return out;
}

} // namespace

TEST(SoundServer, RecordingsStayOnTheChosenInputAndEndWhenItGoes)
{
    NEED_SOUND_SERVER();
    pactl({"set-source-volume", "linein", "100%"});
    platform::PulseMixer mixer;
    mixer.setRecordSource(1);
    ASSERT_EQ(mixer.selectedSourceId(), "linein");
    ASSERT_EQ(pactl({"get-default-source"}).trimmed(), "linein");

    // The chosen input is the default one; then the default changes (as when
    // a jack is pulled out): the meter stays on the chosen input.
    platform::QtWaveInput input;
    input.setSourceId("linein");
    input.start();
    ASSERT_TRUE(input.isActive());
    pactl({"set-default-source", "cdaudio"});
    QTest::qWait(500);
    EXPECT_EQ(sourcesOfOurRecordings(), QStringList{sourceIndex("linein")});
    const int peak = peakWhileAToneIsFed(input);
    pactl({"set-default-source", "linein"});
    EXPECT_GT(peak, 11000);
    EXPECT_TRUE(input.isActive());
    input.stop();

    // An input that goes away (a USB deck unplugged) ends the recording of
    // it instead of leaving it to record another input.
    const QString module = pactl({"load-module", "module-remap-source", "master=feed_line.monitor", "source_name=deck",
                                  "source_properties=device.description=Aux-Deck"})
                               .trimmed();
    ASSERT_FALSE(module.isEmpty());
    // Whatever fails below, the deck goes again: the tests after this one
    // count the server's inputs.
    bool unloaded = false;
    const auto unplug = qScopeGuard([&] {
        if (!unloaded)
            pactl({"unload-module", module});
    });
    std::vector<bool> activity;
    input.onActiveChanged = [&](bool active) { activity.push_back(active); };
    mixer.setRecordSource(7);
    ASSERT_EQ(mixer.selectedSourceId(), "deck");
    // The server tells its clients of a new input one by one: Qt's own
    // list of inputs can learn of it after the server's answer to us, a
    // moment later under PipeWire.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
            return std::any_of(inputs.begin(), inputs.end(), [](const QAudioDevice& d) { return d.id() == "deck"; });
        },
        3000));
    input.setSourceId("deck");
    input.start();
    ASSERT_TRUE(input.isActive());
    QTest::qWait(300);
    pactl({"unload-module", module});
    unloaded = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !input.isActive(); }, 3000)) << "still recording another input";
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sourcesOfOurRecordings().isEmpty(); }, 2000));
}

TEST(SoundServer, AChosenInputThatIsNotThereYetOpensOnceItIsPluggedInButNotAgainAfterItWent)
{
    NEED_SOUND_SERVER();
    // Started on a deck that is not plugged in yet (or that Qt does not list
    // yet, a moment after the mixer learnt of it): the input waits for it.
    platform::QtWaveInput input;
    std::vector<bool> activity;
    input.onActiveChanged = [&](bool active) { activity.push_back(active); };
    input.setSourceId("deck");
    input.start();
    EXPECT_FALSE(input.isActive());

    // One that was stopped meanwhile does not open.
    platform::QtWaveInput stopped;
    stopped.setSourceId("deck");
    stopped.start();
    stopped.stop();

    QString module;
    const auto unplug = qScopeGuard([&] {
        if (!module.isEmpty())
            pactl({"unload-module", module});
    });
    auto plugIn = [&] {
        module = pactl({"load-module", "module-remap-source", "master=feed_line.monitor", "source_name=deck",
                        "source_properties=device.description=Aux-Deck"})
                     .trimmed();
    };
    plugIn();
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.isActive(); }, 3000)) << "the plugged-in deck was not opened";
    EXPECT_EQ(input.device().id(), "deck");
    QTest::qWait(300);
    EXPECT_GT(peakWhileAToneIsFed(input), 11000);
    EXPECT_FALSE(stopped.isActive());

    // Unplugged while open: the input ends, and plugging the deck in again
    // does not open it behind the program's back.
    pactl({"unload-module", module});
    module.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !input.isActive(); }, 3000));
    plugIn();
    ASSERT_FALSE(module.isEmpty());
    QTest::qWait(1000);
    EXPECT_FALSE(input.isActive());
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
}
