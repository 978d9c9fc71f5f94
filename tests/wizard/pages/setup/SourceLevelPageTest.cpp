// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WizardRig.h"

#include "platform/pulse/PulseMixer.h"
#include "platform/widgets/LevelMeter.h"
#include "support/SoundServer.h"
#include "wizard/pages/setup/SourceLevelPage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include "support/Printing.h"
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

setup::SourceLevelPage& page(WizardRig& rig) { return *rig.wz().parts.sourceLevel; }

QStringList entries(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

// The source types written, in order.
QStringList sourceWrites(const fakes::FakeMixer& mixer)
{
    QStringList out;
    for (const QString& line : mixer.log)
        if (line.startsWith("Source="))
            out.append(line.mid(7));
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList AllSources{"Line-In", "Microphone", "Wave",       "Midi",     "CD Audio",
                             "Phone",   "Aux",        "Digital In", "Analog In"};

} // namespace

TEST(SourceLevel, RecValueIsFoundFromTheFirstThreeCharacters)
{
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"Line-In", 1},  {"Microphone", 2}, {"Wave", 3},      {"Midi", 4},     {"CD Audio", 5}, {"Phone", 6},
        {"Aux", 7},      {"Digital In", 8}, {"Analog In", 9}, {"line-in", 1}, // upper-cased before comparing
        {"cd audio", 5},                                                      // "CD " trimmed to "CD"
        {" CD", 5},                                                           // a leading space is trimmed too
        {"C", 0},        {"Li", 0},         {"", 0},          {"Speakers", 0}, {"\tCD", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup::SourceLevelPage::GetRecValue(c.text), c.code) << c.text;
}

TEST(SourceLevel, MixerThatAcceptsEveryTypeListsAllAndSelectsTheLast)
{
    WizardRig rig;
    rig.load();
    auto& p = page(rig);
    EXPECT_EQ(entries(p.cboRec), AllSources);
    EXPECT_EQ(p.cboRec->currentText(), "Analog In");
    EXPECT_EQ(rig.mixer.source, 9);
    EXPECT_EQ(p.sliRecVol->value(), 50);
    EXPECT_EQ(rig.mixer.recLevel, 50);
    EXPECT_EQ(rig.mixer.playLevel, 50);
    // The mixer is only asked which sources it has: the one selected in the
    // end is the only one set up, once.
    EXPECT_EQ(rig.mixer.log,
              QStringList({"Source=9", "RecVolume=50", "Mute1=0", "Mute2=0", "Selection=0", "PlayVolume=50"}));
    // The meter and the recorder capture what the mixer chose.
    EXPECT_EQ(rig.meterIn.sourceId, "9");
    EXPECT_EQ(rig.recIn.sourceId, "9");
}

TEST(SourceLevel, RejectedSourcesDisappearAndTheFirstAcceptedIsChosen)
{
    WizardRig rig;
    rig.mixer.accepted = {1, 5};
    rig.load();
    auto& p = page(rig);
    EXPECT_EQ(entries(p.cboRec), QStringList({"Line-In", "CD Audio"}));
    EXPECT_EQ(p.cboRec->currentText(), "Line-In");
    EXPECT_EQ(rig.mixer.source, 1);
    // Analog In, the last tried, is not there, so nothing is selected after
    // the list is filled: the first entry is, and it is set up by its
    // selection and once more. No other type is written.
    EXPECT_EQ(sourceWrites(rig.mixer), QStringList({"1", "1"}));
    EXPECT_EQ(rig.meterIn.sourceId, "1");
}

TEST(SourceLevel, SetRecWritesTheSettingsInOrderAndReadsTheLevelBack)
{
    WizardRig rig;
    rig.load();
    auto& p = page(rig);
    p.setSlider(80);
    p.sliRecVol_Click();
    rig.mixer.log.clear();
    rig.meterIn.log.clear();
    // The user picks a source: both levels go back to 50.
    p.cboRec->setCurrentIndex(4);
    emit p.cboRec->activated(4);
    EXPECT_EQ(rig.mixer.log,
              QStringList({"Source=5", "RecVolume=50", "Mute1=0", "Mute2=0", "Selection=0", "PlayVolume=50"}));
    EXPECT_EQ(p.sliRecVol->value(), 50);
    EXPECT_EQ(rig.meterIn.log, QStringList{"source=5"});
    EXPECT_EQ(rig.recIn.sourceId, "5");
}

TEST(SourceLevel, MovingTheSliderWritesEveryPositionToBothLevels)
{
    WizardRig rig;
    rig.load();
    auto& p = page(rig);
    rig.mixer.log.clear();
    p.sliRecVol->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(p.sliRecVol, Qt::Key_Right);
    EXPECT_EQ(rig.mixer.log, QStringList({"RecVolume=51", "PlayVolume=51", "RecVolume=52", "PlayVolume=52",
                                          "RecVolume=53", "PlayVolume=53"}));
    // The program's own moves of the slider write nothing.
    rig.mixer.log.clear();
    p.setSlider(20);
    EXPECT_TRUE(rig.mixer.log.isEmpty());
    EXPECT_EQ(p.sliRecVol->value(), 20);
}

TEST(SourceLevel, OutsideLevelChangesReachTheSliderAndBothLevels)
{
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "mixer echoes its writes" : "quiet mixer");
        WizardRig rig;
        rig.mixer.echoWrites = echo;
        rig.load();
        auto& p = page(rig);
        rig.mixer.log.clear();
        rig.mixer.recLevel = 30; // changed by another program
        rig.mixer.onRecVolumeChanged(30);
        EXPECT_EQ(p.sliRecVol->value(), 30);
        // An echoing mixer reports the changed playback level once; writing
        // the same values again changes nothing, so it stops there.
        if (echo) {
            EXPECT_EQ(rig.mixer.log, QStringList({"RecVolume=30", "PlayVolume=30", "RecVolume=30", "PlayVolume=30"}));
        } else
            EXPECT_EQ(rig.mixer.log, QStringList({"RecVolume=30", "PlayVolume=30"}));

        rig.mixer.log.clear();
        rig.mixer.playLevel = 64;
        rig.mixer.onPlayVolumeChanged(64);
        EXPECT_EQ(p.sliRecVol->value(), 64);
        if (echo) {
            EXPECT_EQ(rig.mixer.log, QStringList({"RecVolume=64", "RecVolume=64", "PlayVolume=64", "PlayVolume=64"}));
        } else
            EXPECT_EQ(rig.mixer.log, QStringList({"RecVolume=64", "PlayVolume=64"}));
        EXPECT_EQ(rig.mixer.recLevel, 64);
        EXPECT_EQ(rig.mixer.playLevel, 64);
    }
}

TEST(SourceLevel, SavedChoiceIsRestored)
{
    struct Case {
        const char* what;
        QByteArray file;
        QString selected;
        int level;
    };
    const Case cases[] = {
        {"saved source and level", "\"CD Audio\"\r\n73\r\n", "CD Audio", 73},
        {"name in other letter case", "\"line-in\"\r\n73\r\n", "Analog In", 50},
        {"name not in the list", "\"Speakers\"\r\n20\r\n", "Analog In", 50},
        {"fields on one line, level with a fraction", "\"Aux\",12.5\r\n", "Aux", 12},
        // A level that cannot be used, whatever the reason, leaves the one the
        // input has; it never becomes silence.
        {"level beyond the slider", "\"Aux\"\r\n150\r\n", "Aux", 50},
        {"level below the slider", "\"Aux\"\r\n-1\r\n", "Aux", 50},
        {"no level", "\"Phone\"\r\n", "Phone", 50},
        {"empty file", "", "Analog In", 50},
        // Garbage: nothing in it names a source, so the default stands.
        {"binary garbage", QByteArray("\x00\xff\x13\"\x80,\r\n\x00,,\n\x9f\"", 14), "Analog In", 50},
        {"a quote that never closes", "\"CD Audio\r\n73\r\n", "Analog In", 50},
        {"a level no 16-bit number holds", "\"Aux\"\r\n99999999999999999999\r\n", "Aux", 50},
        {"a level that is no number", "\"Aux\"\r\nloud\r\n", "Aux", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig rig;
        rig.writeProgramFile("mixer.txt", c.file);
        rig.load();
        auto& p = page(rig);
        EXPECT_EQ(p.cboRec->currentText(), c.selected);
        EXPECT_EQ(p.sliRecVol->value(), c.level);
        EXPECT_EQ(rig.mixer.recLevel, c.level);
        EXPECT_EQ(rig.mixer.playLevel, c.level);
        EXPECT_EQ(entries(p.cboRec), AllSources);
    }
}

TEST(SourceLevel, RestoringAppliesTheSourceTwiceThenTheLevel)
{
    WizardRig rig;
    rig.writeProgramFile("mixer.txt", "\"CD Audio\"\r\n73\r\n");
    rig.load();
    // The selection's click, the extra click, then the saved level to both;
    // the default selection (Analog In) is never set up.
    EXPECT_EQ(rig.mixer.log, QStringList({"Source=5", "RecVolume=50", "Mute1=0", "Mute2=0", "Selection=0",
                                          "PlayVolume=50", "Source=5", "RecVolume=50", "Mute1=0", "Mute2=0",
                                          "Selection=0", "PlayVolume=50", "RecVolume=73", "PlayVolume=73"}));
}

TEST(SourceLevel, MixerWithoutSourcesLeavesAnEmptyList)
{
    WizardRig rig;
    rig.mixer.accepted.clear();
    rig.writeProgramFile("mixer.txt", "\"Line-In\"\r\n40\r\n");
    rig.load();
    auto& p = page(rig);
    EXPECT_EQ(p.cboRec->count(), 0);
    EXPECT_EQ(p.cboRec->currentIndex(), -1);
    EXPECT_EQ(rig.mixer.source, 0);
    EXPECT_TRUE(rig.mixer.log.isEmpty());
    EXPECT_TRUE(rig.msg.shown.empty());
    // Saving with nothing selected writes empty quotes.
    rig.win().Page0Next();
    rig.win().cmdNext_Click();
    rig.win().cmdNext_Click();
    EXPECT_EQ(readFile(rig.programFile("mixer.txt")), "\"\"\r\n50\r\n");
}

TEST(SourceLevel, OnlyTheNoSuchSourceErrorRemovesTheLastEntry)
{
    WizardRig rig;
    rig.load();
    auto& p = page(rig);
    p.Mixer_MixerError("busy", 1);
    EXPECT_EQ(p.cboRec->count(), 9);
    p.selectRec(2);
    p.Mixer_MixerError("gone", 2052);
    EXPECT_EQ(entries(p.cboRec), AllSources.mid(0, 8));
    EXPECT_EQ(p.cboRec->currentIndex(), 2); // another entry stays selected
    p.selectRec(7);
    p.Mixer_MixerError("gone", 2052);
    EXPECT_EQ(p.cboRec->currentIndex(), -1); // the selected one went
}

TEST(SourceLevel, CableHookupNextStartsTheMeterEachTime)
{
    WizardRig rig;
    rig.load();
    auto& win = rig.win();
    win.cmdNext_Click(); // to 5
    win.cmdNext_Click(); // to 10
    EXPECT_EQ(rig.w.CurrentScreen, 10);
    EXPECT_EQ(win.visibleScreen(), 10);
    win.cmdBack_Click(); // to 5: the meter keeps running
    win.cmdNext_Click(); // to 10 again
    QStringList starts;
    for (const QString& line : rig.meterIn.log)
        if (!line.startsWith("source="))
            starts.append(line);
    EXPECT_EQ(starts, QStringList({"start", "start"}));
    EXPECT_TRUE(rig.msg.shown.empty());
    // The meter shows what the input delivers.
    auto* meter = page(rig).WaveRecMeter;
    rig.meterIn.feed(std::vector<qint16>(2000, 16384));
    EXPECT_GT(meter->level(0), 0);
}

TEST(SourceLevel, NoWaveInputWarnsAndGoesOn)
{
    WizardRig rig;
    rig.meterIn.availability = 0;
    rig.load();
    rig.win().cmdNext_Click();
    rig.win().cmdNext_Click();
    EXPECT_EQ(rig.w.CurrentScreen, 10);
    const MessageRequest noMeter{"The Wave-In Meter could not be started. You may have a incompatable sound "
                                 "card.\r\nSpoolwright will continue, but you won't be able to use the meter.",
                                 "No Wave-In Device", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok};
    EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{noMeter});
    EXPECT_FALSE(rig.meterIn.log.contains("start"));
    rig.win().cmdNext_Click();
    EXPECT_EQ(rig.w.CurrentScreen, 1);
}

TEST(SourceLevel, VolumeSetupNextSavesTheChoiceForTheNextStart)
{
    QByteArray saved;
    {
        WizardRig rig;
        rig.load();
        auto& p = page(rig);
        rig.win().cmdNext_Click();
        rig.win().cmdNext_Click();
        p.cboRec->setCurrentIndex(4);
        emit p.cboRec->activated(4);
        p.sliRecVol->setValue(73); // as the user would
        rig.win().cmdNext_Click();
        EXPECT_EQ(rig.w.CurrentScreen, 1);
        EXPECT_EQ(rig.win().visibleScreen(), 1);
        saved = readFile(rig.programFile("mixer.txt"));
        EXPECT_EQ(saved, "\"CD Audio\"\r\n73\r\n");
    }
    WizardRig again;
    again.writeProgramFile("mixer.txt", saved);
    again.load();
    EXPECT_EQ(page(again).cboRec->currentText(), "CD Audio");
    EXPECT_EQ(page(again).sliRecVol->value(), 73);
}

TEST(SourceLevel, UnwritableSettingsFolderLosesOnlyTheSavedChoice)
{
    WizardRig rig;
    rig.load();
    rig.wz().ConfigFolder = rig.programFile("no-such-folder");
    rig.win().cmdNext_Click();
    rig.win().cmdNext_Click();
    rig.win().cmdNext_Click();
    EXPECT_EQ(rig.w.CurrentScreen, 1);
    EXPECT_TRUE(rig.msg.shown.empty());
}

namespace {

const platform::RecordInput BuiltIn{"pci", "Built-in Audio Analog Stereo"};
const platform::RecordInput UsbDeck{"usb", "USB Audio CODEC Analog Stereo"};

} // namespace

TEST(SourceLevel, ATypeSeveralInputsAnswerListsOneEntryForEach)
{
    struct Case {
        const char* what;
        QSet<qint32> accepted;
        std::map<qint32, std::vector<platform::RecordInput>> inputs;
        QStringList entries;
        QString selected;
        QString sourceWrite; // what the selected entry sends the mixer
    };
    const Case cases[] = {
        {"one input per type: the plain names", {1, 9}, {}, {"Line-In", "Analog In"}, "Analog In", "Source=9"},
        {"two analog inputs, the default one first",
         {1},
         {{9, {BuiltIn, UsbDeck}}},
         {"Line-In", "Analog In (Built-in Audio Analog Stereo)", "Analog In (USB Audio CODEC Analog Stereo)"},
         "Analog In (Built-in Audio Analog Stereo)",
         "Source=9:pci"},
        {"three line inputs, in the type's place",
         {5},
         {{1, {{"a", "Deck A"}, {"b", "Deck B"}, {"c", "Deck C"}}}},
         {"Line-In (Deck A)", "Line-In (Deck B)", "Line-In (Deck C)", "CD Audio"},
         "Line-In (Deck A)",
         "Source=1:a"},
        {"a description with a comma and quotes",
         {},
         {{9, {{"x", "Deck, \"Pro\" 2"}, BuiltIn}}},
         {"Analog In (Deck, 'Pro' 2)", "Analog In (Built-in Audio Analog Stereo)"},
         "Analog In (Deck, 'Pro' 2)",
         "Source=9:x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig rig;
        rig.mixer.accepted = c.accepted;
        rig.mixer.inputs = c.inputs;
        rig.load();
        auto& p = page(rig);
        EXPECT_EQ(entries(p.cboRec), c.entries);
        EXPECT_EQ(p.cboRec->currentText(), c.selected);
        EXPECT_EQ(rig.mixer.log.value(0), c.sourceWrite);
        // The entry's first three characters still give the type's code.
        EXPECT_EQ(rig.mixer.source, setup::SourceLevelPage::GetRecValue(c.selected));
    }
}

TEST(SourceLevel, TheEntryOfOneOfSeveralInputsComesBackAtTheNextStart)
{
    struct Case {
        const char* what;
        std::vector<platform::RecordInput> analogAtNextStart;
        QString restored;
        QString sourceWrite;
    };
    const Case cases[] = {
        {"the second input, still there",
         {BuiltIn, UsbDeck},
         "Analog In (USB Audio CODEC Analog Stereo)",
         "Source=9:usb"},
        {"its device gone: the type's first input",
         {BuiltIn, {"other", "Other Deck"}},
         "Analog In (Built-in Audio Analog Stereo)",
         "Source=9:pci"},
        {"the only analog input left", {BuiltIn}, "Analog In", "Source=9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray saved;
        {
            WizardRig rig;
            rig.mixer.accepted = {1};
            rig.mixer.inputs = {{9, {BuiltIn, UsbDeck}}};
            rig.load();
            auto& p = page(rig);
            rig.win().cmdNext_Click();
            rig.win().cmdNext_Click();
            p.cboRec->setCurrentIndex(2);
            emit p.cboRec->activated(2);
            EXPECT_EQ(rig.mixer.log.value(0), "Source=9:pci");
            EXPECT_EQ(rig.mixer.input, "usb");
            p.sliRecVol->setValue(61);
            rig.win().cmdNext_Click();
            saved = readFile(rig.programFile("mixer.txt"));
            EXPECT_EQ(saved, "\"Analog In (USB Audio CODEC Analog Stereo)\"\r\n61\r\n");
        }
        WizardRig again;
        again.mixer.accepted = {1};
        again.mixer.inputs = {{9, c.analogAtNextStart}};
        again.writeProgramFile("mixer.txt", saved);
        again.load();
        EXPECT_EQ(page(again).cboRec->currentText(), c.restored);
        EXPECT_EQ(page(again).sliRecVol->value(), 61);
        EXPECT_EQ(again.mixer.log.value(0), c.sourceWrite);
        EXPECT_EQ(sourceWrites(again.mixer).size(), 2) << "only the restored input is set up";
    }
    // A description with a comma and quotes stays one field of the file.
    WizardRig rig;
    rig.mixer.accepted = {};
    rig.mixer.inputs = {{9, {{"x", "Deck, \"Pro\" 2"}, BuiltIn}}};
    rig.writeProgramFile("mixer.txt", "\"Analog In (Deck, 'Pro' 2)\"\r\n44\r\n");
    rig.load();
    EXPECT_EQ(page(rig).cboRec->currentText(), "Analog In (Deck, 'Pro' 2)");
    EXPECT_EQ(page(rig).sliRecVol->value(), 44);
}

TEST(SourceLevel, InputsPluggedInOrPulledOutWhileRunningChangeTheList)
{
    WizardRig rig;
    rig.mixer.accepted = {1, 9};
    rig.load();
    auto& p = page(rig);
    p.cboRec->setCurrentIndex(0);
    emit p.cboRec->activated(0); // Line-In
    rig.mixer.log.clear();

    // A USB deck is plugged in: Analog In becomes two entries; Line-In stays
    // chosen and nothing is written.
    rig.mixer.inputs = {{9, {BuiltIn, UsbDeck}}};
    rig.mixer.onInputsChanged();
    EXPECT_EQ(entries(p.cboRec), QStringList({"Line-In", "Analog In (Built-in Audio Analog Stereo)",
                                              "Analog In (USB Audio CODEC Analog Stereo)"}));
    EXPECT_EQ(p.cboRec->currentText(), "Line-In");

    // The user picks the deck, then a second one of its kind appears and goes:
    // the deck's entry stays chosen.
    p.cboRec->setCurrentIndex(2);
    emit p.cboRec->activated(2);
    rig.mixer.inputs = {{9, {BuiltIn, UsbDeck, {"usb2", "Second Deck"}}}};
    rig.mixer.onInputsChanged();
    EXPECT_EQ(p.cboRec->currentText(), "Analog In (USB Audio CODEC Analog Stereo)");
    rig.mixer.log.clear();

    // The deck is pulled out: its entry goes and nothing is chosen in its
    // place (the meter and the recorder find their input gone).
    rig.mixer.inputs = {{9, {BuiltIn}}};
    rig.mixer.onInputsChanged();
    EXPECT_EQ(entries(p.cboRec), QStringList({"Line-In", "Analog In"}));
    EXPECT_EQ(p.cboRec->currentIndex(), -1);
    EXPECT_TRUE(rig.mixer.log.isEmpty());
}

// The page on the real mixer, and on a sound card of the test's own.

namespace {

using mixer::ServerSource;

// The mixer's choices on a sound card of the test's own: the server is read
// from `card` and port switches are noted (and made there) instead of sent.
class CardMixer : public platform::PulseMixer {
public:
    mixer::SourceSnapshot card;
    std::vector<std::pair<QByteArray, QByteArray>> switched;

protected:
    std::optional<mixer::SourceSnapshot> serverSources() const override { return card; }
    bool switchPort(const QByteArray& source, const QByteArray& port) override
    {
        switched.emplace_back(source, port);
        for (ServerSource& s : card.sources)
            if (s.name == source)
                s.activePort = port;
        return true;
    }
};

} // namespace

TEST(SoundServer, VolumeSetupPageListsTheInputsAndFollowsOutsideChanges)
{
    NEED_SOUND_SERVER();
    platform::PulseMixer mixer;
    WizardRig rig(mixer);
    rig.load();
    auto& p = *rig.wz().parts.sourceLevel;
    ASSERT_EQ(p.cboRec->count(), 2);
    EXPECT_EQ(p.cboRec->itemText(0), "Line-In");
    EXPECT_EQ(p.cboRec->itemText(1), "CD Audio");
    EXPECT_EQ(p.cboRec->currentText(), "Line-In");
    EXPECT_EQ(p.sliRecVol->value(), 50);
    EXPECT_EQ(serverVolume("linein"), 65536u);
    EXPECT_EQ(rig.meterIn.sourceId, "linein");
    EXPECT_EQ(rig.recIn.sourceId, "linein");

    // Count the notifications that reach the page, and where they arrive.
    int notices = 0;
    bool onUiThread = true;
    auto pageHandler = mixer.onRecVolumeChanged;
    mixer.onRecVolumeChanged = [&](qint32 level) {
        ++notices;
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        pageHandler(level);
    };

    // The user's own moves do not come back as outside changes.
    for (int v : {55, 60, 65, 70})
        p.sliRecVol->setValue(v);
    QTest::qWait(500);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(p.sliRecVol->value(), 70);
    EXPECT_EQ(serverVolume("linein"), mixer::volumeFromLevel(70));

    // Another mixer sets 60 %: the slider shows 30, and the copy written
    // back settles at once.
    pactl({"set-source-volume", "linein", "60%"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.sliRecVol->value() == 30; }, 3000));
    QTest::qWait(500);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(p.sliRecVol->value(), 30);
    EXPECT_EQ(serverVolume("linein"), mixer::volumeFromLevel(30));

    // A change on the input that is not chosen is not ours.
    pactl({"set-source-volume", "cdaudio", "20%"});
    QTest::qWait(400);
    EXPECT_EQ(notices, 1);
    pactl({"set-source-volume", "cdaudio", "100%"});
    mixer.onRecVolumeChanged = pageHandler;
    // The tests after this one record Line-In bit for bit.
    pactl({"set-source-volume", "linein", "100%"});
}

TEST(PulseMixerServer, StartUpSwitchesNoPortAndPickingLineInSwitchesToTheLinePort)
{
    // No server behind the mixer: its levels and mutes stay with it.
    QTemporaryDir dir;
    const ServerAddress address("unix:" + dir.filePath("no-server").toLocal8Bit());
    CardMixer mixer;
    const QByteArray analog = "alsa_input.pci.analog-stereo";
    mixer.card.sources = {
        {"alsa_output.pci.analog-stereo.monitor",
         "Monitor of Built-in Audio Analog Stereo",
         true,
         "alsa_output.pci.analog-stereo",
         {},
         {}},
        {analog,
         "Built-in Audio Analog Stereo",
         false,
         {},
         {{"analog-input-mic", "Microphone", false},
          {"analog-input-linein", "Line In", false},
          {"analog-input-front-mic", "Front Microphone", true}},
         "analog-input-mic"},
    };
    mixer.card.defaultSource = analog;

    WizardRig rig(mixer);
    rig.load();
    auto& page = *rig.wz().parts.sourceLevel;
    ASSERT_EQ(page.cboRec->count(), 3);
    EXPECT_EQ(page.cboRec->itemText(0), "Line-In");
    EXPECT_EQ(page.cboRec->itemText(1), "Microphone");
    EXPECT_EQ(page.cboRec->itemText(2), "Analog In");
    EXPECT_EQ(page.cboRec->currentText(), "Analog In");
    EXPECT_TRUE(mixer.switched.empty());
    EXPECT_EQ(mixer.card.sources[1].activePort, "analog-input-mic");
    EXPECT_EQ(rig.meterIn.sourceId, analog);

    page.cboRec->setCurrentIndex(0);
    emit page.cboRec->activated(0);
    using Switch = std::pair<QByteArray, QByteArray>;
    EXPECT_EQ(mixer.switched, (std::vector<Switch>{{analog, "analog-input-linein"}}));
    EXPECT_EQ(rig.recIn.sourceId, analog);

    // Back to the microphone: its port is switched back, on the user's word.
    page.cboRec->setCurrentIndex(1);
    emit page.cboRec->activated(1);
    EXPECT_EQ(mixer.switched.back(), (Switch{analog, "analog-input-mic"}));
}

TEST(SourceLevel, PickingAnInputThatWentSinceTheListWasFilledWarnsAndSetsNothingUp)
{
    const MessageRequest noMeter{"The Wave-In Meter could not be started. You may have a incompatable sound "
                                 "card.\r\nSpoolwright will continue, but you won't be able to use the meter.",
                                 "No Wave-In Device", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok};
    struct Case {
        const char* what;
        QString picked;
        std::function<void(fakes::FakeMixer&)> pullOut; // without a word to the page
        QStringList entriesAfter;
    };
    const Case cases[] = {
        {"one of two decks",
         "Analog In (USB Audio CODEC Analog Stereo)",
         [](fakes::FakeMixer& m) { m.inputs[9] = {BuiltIn}; },
         {"Line-In", "CD Audio", "Analog In"}},
        {"the only input of its type, not the last entry",
         "Line-In",
         [](fakes::FakeMixer& m) { m.accepted.remove(1); },
         {"CD Audio", "Analog In (Built-in Audio Analog Stereo)", "Analog In (USB Audio CODEC Analog Stereo)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig rig;
        rig.mixer.accepted = {1, 5};
        rig.mixer.inputs = {{9, {BuiltIn, UsbDeck}}};
        rig.load();
        auto& p = page(rig);
        rig.win().cmdNext_Click();
        rig.win().cmdNext_Click();
        ASSERT_EQ(rig.w.CurrentScreen, 10);
        ASSERT_TRUE(p.cboRec->findText("CD Audio") >= 0);
        p.cboRec->setCurrentIndex(p.cboRec->findText("CD Audio"));
        p.cboRec_Click();
        ASSERT_EQ(rig.mixer.selectedSourceId(), "5");
        rig.mixer.log.clear();
        rig.msg.shown.clear();

        c.pullOut(rig.mixer);
        const int picked = p.cboRec->findText(c.picked);
        ASSERT_GE(picked, 0);
        p.cboRec->setCurrentIndex(picked);
        p.cboRec_Click();

        EXPECT_EQ(rig.msg.shown, std::vector<MessageRequest>{noMeter});
        // Nothing was set up on the mixer, the meter or the recorder: they
        // stay on the input chosen before, which the list shows again.
        EXPECT_EQ(sourceWrites(rig.mixer), QStringList());
        EXPECT_EQ(rig.mixer.selectedSourceId(), "5");
        EXPECT_EQ(rig.meterIn.sourceId, "5");
        EXPECT_EQ(rig.recIn.sourceId, "5");
        EXPECT_EQ(entries(p.cboRec), c.entriesAfter);
        EXPECT_EQ(p.cboRec->currentText(), "CD Audio");
        // Next saves that choice, not the one that went.
        rig.win().cmdNext_Click();
        EXPECT_TRUE(readFile(p.mixerFile()).startsWith("\"CD Audio\"")) << readFile(p.mixerFile()).constData();
    }
}

TEST(SourceLevel, TwoIdenticalDecksAreToldApartByTheirKeysAndTheSameOneComesBack)
{
    // Two decks of one model, listed by the server in plug-in order; the key
    // is where each sits, so "#2" is the deck in the higher socket.
    const platform::RecordInput low{"alsa_input.usb-CODEC-00.analog-stereo.2", "USB Audio CODEC Analog Stereo",
                                    "pci-0000:00:14.0-usb-0:1:1.0"};
    const platform::RecordInput high{"alsa_input.usb-CODEC-00.analog-stereo", "USB Audio CODEC Analog Stereo",
                                     "pci-0000:00:14.0-usb-0:2:1.0"};
    const QString first = "Analog In (USB Audio CODEC Analog Stereo)";
    const QString second = "Analog In (USB Audio CODEC Analog Stereo #2)";

    QByteArray saved;
    {
        WizardRig rig;
        rig.mixer.accepted = {1};
        rig.mixer.inputs = {{9, {high, low}}};
        rig.load();
        auto& p = page(rig);
        EXPECT_EQ(entries(p.cboRec), (QStringList{"Line-In", second, first}));
        rig.win().cmdNext_Click();
        rig.win().cmdNext_Click();
        p.cboRec->setCurrentIndex(1);
        p.cboRec_Click();
        EXPECT_EQ(rig.mixer.input, high.id);
        rig.win().cmdNext_Click();
        saved = readFile(rig.programFile("mixer.txt"));
        EXPECT_EQ(saved, "\"" + second.toUtf8() + "\"\r\n50\r\n\"pci-0000:00:14.0-usb-0:2:1.0\"\r\n");
    }

    struct Case {
        const char* what;
        std::vector<platform::RecordInput> analog;
        QByteArray file;
        QString restored;
        QByteArray input;
    };
    // Plugged in the other way round, the server names them the other way
    // round too; the key still finds the deck that was chosen.
    const platform::RecordInput highNow{"alsa_input.usb-CODEC-00.analog-stereo.2", high.description, high.key};
    const platform::RecordInput lowNow{"alsa_input.usb-CODEC-00.analog-stereo", low.description, low.key};
    const Case cases[] = {
        {"the same two, plugged in the other order", {lowNow, highNow}, saved, second, highNow.id},
        {"its twin pulled out: the one left stands in", {low}, saved, "Analog In", QByteArray()},
        {"a file from before the key was kept: by the entry's text",
         {high, low},
         "\"" + second.toUtf8() + "\"\r\n50\r\n",
         second,
         high.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig again;
        again.mixer.accepted = {1};
        again.mixer.inputs = {{9, c.analog}};
        again.writeProgramFile("mixer.txt", c.file);
        again.load();
        EXPECT_EQ(page(again).cboRec->currentText(), c.restored);
        EXPECT_EQ(again.mixer.input, c.input);
        EXPECT_EQ(sourceWrites(again.mixer).size(), 2) << "only the restored input is set up";
    }
}
