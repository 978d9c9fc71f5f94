// SPDX-License-Identifier: GPL-3.0-or-later
// A USB deck beside the built-in sound card, on the real sound server: both
// inputs answer to "Analog In", each gets an entry of its own, and each entry
// records its own device. Inputs plugged in or out while the program runs
// come and go in the list.

#include "e2e/RealWizard.h"

#include "platform/devices/WaveInput.h"
#include "platform/pulse/PulseMixer.h"
#include "wizard/pages/setup/SourceLevelPage.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString BuiltIn = QStringLiteral("Analog In (Built-in Audio Analog Stereo)");
const QString Usb = QStringLiteral("Analog In (USB Audio CODEC Analog Stereo)");

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QStringList entries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->itemText(i));
    return out;
}

// A sound card input of the test's own: a null output fed by the test and a
// source recording it, described as the desktop would show a real card.
// Unloaded again when the test ends, whatever happened.
class TestCard {
public:
    // `busPath`, when given, is where the server says the device sits
    // ("device.bus_path"), as it says of a real USB deck.
    TestCard(const QString& name, const QString& description, const QString& busPath = QString())
        : name_(name), busPath_(busPath)
    {
        sinkModule_ = pactl({"load-module", "module-null-sink", "sink_name=" + name + "_feed",
                             "sink_properties=device.description=" + name + "-feed"});
        load(description);
    }
    ~TestCard()
    {
        unload();
        if (!sinkModule_.isEmpty())
            pactl({"unload-module", sinkModule_});
    }
    bool ok() const { return !sinkModule_.isEmpty() && !sourceModule_.isEmpty(); }
    QString feed() const { return name_ + "_feed"; }
    // The input alone comes and goes, like a deck's plug.
    void load(const QString& description)
    {
        const QString bus = busPath_.isEmpty() ? QString() : " device.bus_path=\"" + busPath_ + "\"";
        sourceModule_
            = pactl({"load-module", "module-remap-source", "master=" + name_ + "_feed.monitor", "source_name=" + name_,
                     "source_properties='device.description=\"" + description + "\"" + bus + "'"});
    }
    void unload()
    {
        if (!sourceModule_.isEmpty())
            pactl({"unload-module", sourceModule_});
        sourceModule_.clear();
    }

private:
    QString name_;
    QString busPath_;
    QString sinkModule_;
    QString sourceModule_;
};

// A steady 1 kHz tone of one amplitude, played into a feed for as long as
// the test needs it; each device gets its own amplitude, so what a recording
// hears tells which device it records.
class Tone {
public:
    Tone(const QString& sink, int amplitude)
    {
        const int frames = 44100 * 60;
        QByteArray audio(frames * 4, Qt::Uninitialized);
        auto* s = reinterpret_cast<qint16*>(audio.data());
        for (int i = 0; i < frames; ++i)
            s[2 * i] = s[2 * i + 1] = qint16(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));
        p_.start(QStringLiteral("pacat"),
                 {"-p", "-d", sink, "--latency-msec=100", "--raw", "--format=s16le", "--rate=44100", "--channels=2"});
        p_.waitForStarted(5000);
        p_.write(audio);
    }
    ~Tone()
    {
        p_.kill();
        p_.waitForFinished(2000);
    }

private:
    QProcess p_;
};

// The two cards of the issue: the built-in one the default input.
struct TwoAnalogCards {
    TwoAnalogCards() { pactl({"set-default-source", "builtin"}); }
    ~TwoAnalogCards() { pactl({"set-default-source", "linein"}); }
    TestCard builtIn{QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo")};
    TestCard usb{QStringLiteral("usbdeck"), QStringLiteral("USB Audio CODEC Analog Stereo")};
};

constexpr int BuiltInLevel = 4000;
constexpr int UsbLevel = 16000;

// The loudest sample the meter's input gets from now on.
struct MeterPeak {
    explicit MeterPeak(platform::WaveInput& in) : in_(in), page_(in.onSamples)
    {
        in_.onSamples = [this](const qint16* s, int frames) {
            for (int i = 0; i < frames * 2; ++i)
                peak = std::max(peak, std::abs(int(s[i])));
            if (page_)
                page_(s, frames);
        };
    }
    ~MeterPeak() { in_.onSamples = page_; }
    // Waits for the tone of one device to arrive, then checks that nothing
    // louder came (the other device's tone) for a while longer.
    bool hears(int level)
    {
        peak = 0;
        if (!QTest::qWaitFor([&] { return peak > level * 9 / 10; }, 8000))
            return false;
        QTest::qWait(500);
        return peak <= level + 1;
    }
    int peak = 0;

private:
    platform::WaveInput& in_;
    std::function<void(const qint16*, int)> page_;
};

} // namespace

TEST(SeveralInputs, EachAnalogInputHasAnEntryThatRecordsItAndIsRestored)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    TwoAnalogCards cards;
    ASSERT_TRUE(cards.builtIn.ok() && cards.usb.ok());
    Tone builtInTone(cards.builtIn.feed(), BuiltInLevel);
    Tone usbTone(cards.usb.feed(), UsbLevel);

    QByteArray saved;
    {
        e2e::RealWizard rw;
        rw.load();
        setup::SourceLevelPage& page = *rw.wz().parts.sourceLevel;
        EXPECT_EQ(entries(page.cboRec), (QStringList{"Line-In", "CD Audio", BuiltIn, Usb}));
        // Welcome, Cable Hookup, then Volume Setup with its meter running.
        rw.clickNext();
        rw.clickNext();
        ASSERT_EQ(rw.w.CurrentScreen, 10);
        MeterPeak meter(rw.wz().s.WaveMeterIn);

        ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, Usb));
        EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "usbdeck");
        EXPECT_TRUE(meter.hears(UsbLevel)) << "peak " << meter.peak;
        ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, BuiltIn));
        EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "builtin");
        EXPECT_TRUE(meter.hears(BuiltInLevel)) << "peak " << meter.peak;

        // The USB deck is what the user leaves the page with.
        ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, Usb));
        rw.clickNext();
        ASSERT_EQ(rw.w.CurrentScreen, 1);
        QFile file(page.mixerFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
        EXPECT_TRUE(saved.startsWith("\"" + Usb.toUtf8() + "\"")) << saved.constData();
    }

    // The next start comes back to the USB deck, though the built-in card is
    // the default input and the type's first.
    e2e::RealWizard rw;
    rw.writeProgramFile("mixer.txt", saved);
    rw.load();
    setup::SourceLevelPage& page = *rw.wz().parts.sourceLevel;
    EXPECT_EQ(page.cboRec->currentText(), Usb);
    EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "usbdeck");
    rw.clickNext();
    rw.clickNext();
    ASSERT_EQ(rw.w.CurrentScreen, 10);
    MeterPeak meter(rw.wz().s.WaveMeterIn);
    EXPECT_TRUE(meter.hears(UsbLevel)) << "peak " << meter.peak;
}

TEST(SeveralInputs, InputsPluggedInAndOutWhileRunningComeAndGo)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    e2e::RealWizard rw;
    rw.load();
    setup::SourceLevelPage& page = *rw.wz().parts.sourceLevel;
    const QStringList plain{"Line-In", "CD Audio"};
    ASSERT_EQ(entries(page.cboRec), plain);
    // On Volume Setup, with the meter running.
    rw.clickNext();
    rw.clickNext();
    ASSERT_EQ(rw.w.CurrentScreen, 10);
    platform::WaveInput& meter = rw.wz().s.WaveMeterIn;
    ASSERT_TRUE(meter.isActive());
    ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, "CD Audio"));
    auto listIs
        = [&](const QStringList& want) { return QTest::qWaitFor([&] { return entries(page.cboRec) == want; }, 5000); };

    // One deck plugged in: an entry of its type, under the plain name.
    TestCard usb(QStringLiteral("usbdeck"), QStringLiteral("USB Audio CODEC Analog Stereo"));
    ASSERT_TRUE(usb.ok());
    EXPECT_TRUE(listIs(plain + QStringList{"Analog In"})) << entries(page.cboRec).join(" | ").toStdString();
    // A second one: each named by its description, the server's order.
    TestCard second(QStringLiteral("second"), QStringLiteral("Second Analog Stereo"));
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(listIs(plain + QStringList{Usb, "Analog In (Second Analog Stereo)"}))
        << entries(page.cboRec).join(" | ").toStdString();
    // The user's choice stays through all of it.
    EXPECT_EQ(page.cboRec->currentText(), "CD Audio");
    EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "cdaudio");

    // The USB deck chosen, then pulled out: its entry goes, and nothing
    // else stands in for it, neither as the choice nor on the meter.
    ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, Usb));
    EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "usbdeck");
    usb.unload();
    EXPECT_TRUE(listIs(plain + QStringList{"Analog In"})) << entries(page.cboRec).join(" | ").toStdString();
    EXPECT_EQ(page.cboRec->currentIndex(), -1);
    // The meter ends with its input instead of showing another one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !meter.isActive(); }, 5000));
    // Plugged in again it is back, and choosable (PipeWire may hand it its
    // old number, so the two may come in either order).
    usb.load(QStringLiteral("USB Audio CODEC Analog Stereo"));
    EXPECT_TRUE(listIs(plain + QStringList{"Analog In (Second Analog Stereo)", Usb})
                || listIs(plain + QStringList{Usb, "Analog In (Second Analog Stereo)"}))
        << entries(page.cboRec).join(" | ").toStdString();
    ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, Usb));
    EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "usbdeck");
}

TEST(SeveralInputs, AnInputPulledOutBetweenTheListAndThePickIsNotChosenAndNoRunStartsOnIt)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    e2e::RealWizard rw;
    rw.writeProgramFile("recordtime.dll", "\"Tape test (6 seconds a side)\",0.2,0.1\r\n");
    rw.load();
    setup::SourceLevelPage& page = *rw.wz().parts.sourceLevel;
    const QStringList plain{"Line-In", "CD Audio"};
    rw.clickNext();
    rw.clickNext();
    ASSERT_EQ(rw.w.CurrentScreen, 10);
    auto listIs
        = [&](const QStringList& want) { return QTest::qWaitFor([&] { return entries(page.cboRec) == want; }, 5000); };
    TestCard usb(QStringLiteral("usbdeck"), QStringLiteral("USB Audio CODEC Analog Stereo"));
    TestCard second(QStringLiteral("second"), QStringLiteral("Second Analog Stereo"));
    ASSERT_TRUE(usb.ok() && second.ok());
    const QString Second = QStringLiteral("Analog In (Second Analog Stereo)");
    ASSERT_TRUE(listIs(plain + QStringList{Usb, Second})) << entries(page.cboRec).join(" | ").toStdString();
    ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, "CD Audio"));
    ASSERT_EQ(rw.wz().s.Mixer.selectedSourceId(), "cdaudio");

    // Pulled out after the list's last update, and picked before the next.
    usb.unload();
    ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, Usb));
    ASSERT_EQ(rw.boxes.titles(), QStringList{"No Wave-In Device"});
    EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "cdaudio");
    EXPECT_EQ(page.cboRec->currentText(), "CD Audio");
    EXPECT_EQ(entries(page.cboRec), plain + QStringList{"Analog In"});
    EXPECT_TRUE(rw.wz().s.WaveMeterIn.isActive()) << "the meter stays on the input still chosen";

    // The deck chosen, then pulled out on Record Options: Next there starts
    // no run on it.
    ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, "Analog In"));
    ASSERT_EQ(rw.wz().s.Mixer.selectedSourceId(), "second");
    rw.clickNext();
    ASSERT_EQ(rw.w.CurrentScreen, 1);
    second.unload();
    rw.boxes.shown.clear();
    rw.clickNext();
    // The start fails and says so (the server refuses a recording of an
    // input it does not have), leaving the Recording page with Stop only.
    EXPECT_EQ(rw.boxes.titles(), (QStringList{"Ready to start recording", "Recording Error"}));
    EXPECT_EQ(rw.w.CurrentScreen, 2);
    EXPECT_NE(rw.wz().s.MMControl.mode(), platform::MediaDevice::ModeRecording);
    EXPECT_EQ(rw.w.RecordingMade, 0);
    EXPECT_EQ(rw.w.ElapsedSeconds, 0);
}

TEST(SeveralInputs, TwoIdenticalDecksAreToldApartAndTheSameOneIsRestored)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";
    // The deck in the higher socket is plugged in first.
    TestCard high(QStringLiteral("deckhigh"), QStringLiteral("USB Audio CODEC Analog Stereo"),
                  QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0"));
    TestCard low(QStringLiteral("decklow"), QStringLiteral("USB Audio CODEC Analog Stereo"),
                 QStringLiteral("pci-0000:00:14.0-usb-0:1:1.0"));
    ASSERT_TRUE(high.ok() && low.ok());
    Tone highTone(high.feed(), BuiltInLevel);
    Tone lowTone(low.feed(), UsbLevel);
    const QString second = QStringLiteral("Analog In (USB Audio CODEC Analog Stereo #2)");

    QByteArray saved;
    {
        e2e::RealWizard rw;
        rw.load();
        setup::SourceLevelPage& page = *rw.wz().parts.sourceLevel;
        EXPECT_EQ(entries(page.cboRec), (QStringList{"Line-In", "CD Audio", second, Usb}));
        rw.clickNext();
        rw.clickNext();
        ASSERT_EQ(rw.w.CurrentScreen, 10);
        MeterPeak meter(rw.wz().s.WaveMeterIn);
        ASSERT_TRUE(e2e::RealWizard::pick(page.cboRec, second));
        EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "deckhigh");
        EXPECT_TRUE(meter.hears(BuiltInLevel)) << "peak " << meter.peak;
        rw.clickNext();
        QFile file(page.mixerFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
        EXPECT_EQ(saved, "\"" + second.toUtf8() + "\"\r\n50\r\n\"pci-0000:00:14.0-usb-0:2:1.0\"\r\n");
    }

    // Plugged in again the other way round: the server lists them in the
    // other order, and the same deck comes back under the same entry.
    high.unload();
    low.unload();
    low.load(QStringLiteral("USB Audio CODEC Analog Stereo"));
    high.load(QStringLiteral("USB Audio CODEC Analog Stereo"));
    e2e::RealWizard rw;
    rw.writeProgramFile("mixer.txt", saved);
    rw.load();
    setup::SourceLevelPage& page = *rw.wz().parts.sourceLevel;
    EXPECT_EQ(entries(page.cboRec), (QStringList{"Line-In", "CD Audio", Usb, second}));
    EXPECT_EQ(page.cboRec->currentText(), second);
    EXPECT_EQ(rw.wz().s.Mixer.selectedSourceId(), "deckhigh");
}
