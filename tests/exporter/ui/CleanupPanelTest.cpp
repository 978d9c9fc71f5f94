// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/CleanupPanel.h"
#include "exporter/ui/ExportWindow.h"

#include "support/ExporterFixtures.h"
#include "support/FakeCleaner.h"
#include "support/ServiceFakes.h"
#include "support/SoundServer.h"

#include <QAudioSink>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace exporter;
using fixtures::Recording;
using platform::MessageRequest;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// A cleaner that passes the sound through and says it repaired clicks at
// the given frames of what it was handed.
class ClickReporter final : public SampleCleaner {
public:
    ClickReporter(int channels, std::vector<qint64> clicks) : channels_(channels), clicks_(std::move(clicks)) {}
    bool needsAnalysis() const override { return false; }
    void analyse(const double*, qint64) override {}
    void finishAnalysis() override {}
    void process(const double* in, qint64 frames, std::vector<double>& out) override
    {
        out.insert(out.end(), in, in + frames * channels_);
    }
    void finish(std::vector<double>&) override {}
    const std::vector<qint64>& repairedClicks() const override { return clicks_; }

private:
    int channels_;
    std::vector<qint64> clicks_;
};

CleanerFactory reportingClicks(std::vector<qint64> clicks)
{
    return [clicks](int, int channels) { return std::make_unique<ClickReporter>(channels, clicks); };
}

struct PanelRig {
    QTemporaryDir temp;
    Recording rec;
    fakes::FakeMessageBoxes msg;
    CleanupPanel panel{msg};

    explicit PanelRig(int frames = 44100 * 4)
    {
        rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro"}, frames);
        panel.setTrack(rec.trackFiles[0], "Intro");
        panel.resize(600, 200);
        panel.show();
    }
};

const MessageRequest kNoOutput{
    "No sound output was found, so the excerpt cannot be played.\n\nCheck that the speakers or headphones are "
    "connected and switched on, and that the sound server is running.",
    "Listen", MsgIcon::Warning, MsgButtons::Ok, platform::MsgAnswer::Ok};

} // namespace

// The clean-up is off until chosen; the strength goes with Remove clicks
// and is Normal unless chosen; what the window shows is what it saves with
// and what it remembers in output.ini for the next start.
TEST(CleanupPanel, ChoicesStartOffAreRememberedAndReachTheSave)
{
    QTemporaryDir temp;
    const QString ini = temp.filePath("output.ini");
    const Recording rec = fixtures::makeRecording(temp.path(), "Side A", {"Intro", "Song"});
    const PlaylistResult list = readPlaylist(rec.playlist);
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    {
        ExportWindow w(list.playlist, msg, shell, temp.filePath("Music"), nullptr, ini);
        CleanupPanel& p = *w.cleanup;
        EXPECT_EQ(p.title(), "Clean-up");
        EXPECT_EQ(p.settings(), CleanupSettings{});
        EXPECT_FALSE(p.strengthCombo->isEnabled());
        EXPECT_EQ(p.strengthCombo->currentText(), "Normal");
        EXPECT_TRUE(p.note->text().contains("changes only the saved files")) << p.note->text().toStdString();
        QStringList hum;
        for (int i = 0; i < p.humCombo->count(); ++i)
            hum.append(p.humCombo->itemText(i));
        EXPECT_EQ(hum, (QStringList{"Off", "Auto", "50 Hz", "60 Hz"}));

        p.clicksCheck->click();
        EXPECT_TRUE(p.strengthCombo->isEnabled());
        p.strengthCombo->setCurrentIndex(p.strengthCombo->findText("Strong"));
        p.humCombo->setCurrentIndex(p.humCombo->findText("60 Hz"));
        p.rumbleCheck->click();
        EXPECT_EQ(p.settings(), (CleanupSettings{ClickStrength::Strong, HumMode::Hz60, true}));
    }
    ExportWindow w(list.playlist, msg, shell, temp.filePath("Music"), nullptr, ini);
    EXPECT_EQ(w.cleanup->settings(), (CleanupSettings{ClickStrength::Strong, HumMode::Hz60, true}))
        << "remembered without a save";

    // The save takes the window's choice, through the cleaner it makes.
    std::vector<CleanupSettings> asked;
    fixtures::CleanerLog log;
    w.makeCleaner = [&](const CleanupSettings& chosen) {
        asked.push_back(chosen);
        return fixtures::FakeCleaner::factory(&log);
    };
    QSignalSpy finished(&w, &ExportWindow::saveFinished);
    w.save();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(finished.front().front().toBool()) << w.lastResult().message.toStdString();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), (CleanupSettings{ClickStrength::Strong, HumMode::Hz60, true}));
    std::vector<int> halved;
    for (int s : rec.audio[1].samples)
        halved.push_back(fixtures::FakeCleaner::expected(s, 16));
    EXPECT_EQ(fixtures::asStored(fixtures::decode(w.lastResult().savedFiles.value(1)), 16), halved);
    EXPECT_FALSE(w.cleanup->listenButton->isEnabled()) << "the track files are gone once saved";
}

// Listen without an output device says so in a box and plays nothing; the
// excerpt it made still shows its repaired clicks as marks and counts them.
TEST(CleanupPanel, WithoutAnOutputTheExcerptShowsItsClicksAndABoxSaysWhy)
{
    PanelRig rig;
    CleanupPanel& p = rig.panel;
    p.setSettings({ClickStrength::Normal, HumMode::Off, false});
    p.chooseOutput = [] { return QAudioDevice(); };
    p.makeCleaner = [](const CleanupSettings&) { return reportingClicks({44100 + 10, 44100 * 3, 44100 * 6}); };
    p.fromSlider->setValue(250); // 1 s into the 4 s track: the excerpt moves back to 0
    EXPECT_EQ(p.fromLabel->text(), "0:01 of 0:04");
    QTest::mouseClick(p.listenButton, Qt::LeftButton);

    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown.front(), kNoOutput);
    EXPECT_FALSE(p.listening());
    EXPECT_EQ(p.listenButton->text(), "Listen");
    ASSERT_TRUE(p.excerpt());
    EXPECT_EQ(p.excerpt()->firstFrame, 0);
    EXPECT_EQ(p.excerpt()->clicks, (std::vector<qint64>{44100 + 10, 44100 * 3}));
    EXPECT_EQ(p.clicksLabel->text(), "2 clicks repaired in this excerpt.");
    const int width = p.excerptView->width();
    const std::vector<int> marks = p.excerptView->clickMarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(marks[0], width * (44100 + 10) / (44100 * 4), 1);
    EXPECT_NEAR(marks[1], width * 3 / 4, 1);

    p.setSettings({});
    QTest::mouseClick(p.listenButton, Qt::LeftButton);
    EXPECT_EQ(p.clicksLabel->text(), "Remove clicks is off.");

    // A track that cannot be read is said of the track, in a box too.
    QFile::remove(rig.rec.trackFiles[0]);
    rig.msg.shown.clear();
    QTest::mouseClick(p.listenButton, Qt::LeftButton);
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_TRUE(rig.msg.shown.front().text.startsWith("The excerpt of \"Intro\" cannot be played: the track file "))
        << rig.msg.shown.front().text.toStdString();
    EXPECT_EQ(rig.msg.shown.front().icon, MsgIcon::Warning);
}

// On the real sound server: Before and After switch what is heard while the
// one play goes on, from where it is; the excerpt ends by itself.
TEST(CleanupListening, BeforeAndAfterSwitchWithoutRestartingTheExcerpt)
{
    NEED_SOUND_SERVER();
    PanelRig rig(44100 * 2); // a two-second track: the excerpt is all of it
    CleanupPanel& p = rig.panel;
    fixtures::CleanerLog log;
    p.makeCleaner = [&](const CleanupSettings&) { return fixtures::FakeCleaner::factory(&log); };
    p.setSettings({ClickStrength::Normal, HumMode::Off, false});
    QTest::mouseClick(p.listenButton, Qt::LeftButton);
    ASSERT_TRUE(rig.msg.shown.empty()) << rig.msg.shown.front().text.toStdString();
    ASSERT_TRUE(p.listening());
    EXPECT_EQ(p.listenButton->text(), "Stop");
    const QAudioSink* output = p.output();
    ASSERT_TRUE(p.feed());
    EXPECT_EQ(p.feed()->side(), ExcerptFeed::Side::After);

    QTRY_VERIFY_WITH_TIMEOUT(p.feed() && p.feed()->framePosition() > 0, 5000);
    const qint64 before = p.feed()->framePosition();
    QTest::mouseClick(p.beforeButton, Qt::LeftButton);
    EXPECT_EQ(p.feed()->side(), ExcerptFeed::Side::Before);
    EXPECT_EQ(p.output(), output) << "the same output plays on";
    EXPECT_GE(p.feed()->framePosition(), before) << "from where it was, not from the start";
    QTest::qWait(300);
    EXPECT_TRUE(p.listening());
    QTest::mouseClick(p.afterButton, Qt::LeftButton);
    EXPECT_EQ(p.feed()->side(), ExcerptFeed::Side::After);
    EXPECT_EQ(p.output(), output);
    EXPECT_EQ(p.playsStarted(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!p.listening(), 8000);
    EXPECT_EQ(p.listenButton->text(), "Listen");
    EXPECT_EQ(p.playsStarted(), 1);
    EXPECT_TRUE(rig.msg.shown.empty());
}
