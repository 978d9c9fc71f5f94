// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows must read on what it is really drawn on, in a
// light colour scheme and in a dark one, at the 4.5:1 of the accessibility
// guidelines (level AA): the link blue, the lost-sound red, the disk line's
// red, the current track's green, and the plain texts beside them. What lies
// behind a text is taken from the window as drawn, so a label over a
// picture (a marker's length on its tab) is judged on the picture.
#include "support/Schemes.h"
#include "support/WavFixture.h"
#include "support/WizardRig.h"

#include "core/common/Contrast.h"
#include "wizard/kit/LinkLabel.h"
#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/tracks/TracksPage.h"
#include "wizard/pages/waveform/WaveformPage.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The colour most of a label's area is drawn in: its background, since the
// strokes of a text cover far less of it.
QColor mostCommonColour(const QImage& shot, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// The shown, enabled labels of the window whose text reads at less than
// 4.5:1 on what they are drawn on.
QStringList unreadable(QWidget& window, int& checked)
{
    checked = 0;
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    const double ratio = shot.devicePixelRatio();
    QStringList out;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(&window) || !label->isEnabled())
            continue;
        const QRect r(label->mapTo(&window, QPoint(0, 0)), label->size());
        const QRect px(QPoint(int(r.left() * ratio), int(r.top() * ratio)), r.size() * ratio);
        const QColor behind = mostCommonColour(shot, px);
        ++checked;
        const QColor text = label->palette().color(QPalette::WindowText);
        const double contrast = common::contrastRatio(text, behind);
        if (contrast < common::ReadableContrast)
            out << QStringLiteral("\"%1\": %2 on %3 reads at %4:1")
                       .arg(label->text(), text.name(), behind.name())
                       .arg(contrast, 0, 'f', 2);
    }
    return out;
}

bool hueNear(const QColor& c, int hue, int within = 20)
{
    const int d = std::abs(c.hslHue() - hue) % 360;
    return c.hslSaturation() > 100 && std::min(d, 360 - d) <= within;
}

struct Scheme {
    const char* name;
    QPalette (*palette)();
};

void PrintTo(const Scheme& scheme, std::ostream* os) { *os << scheme.name; }

std::string schemeName(const ::testing::TestParamInfo<Scheme>& scheme) { return scheme.param.name; }

class InColourScheme : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override { QApplication::setPalette(GetParam().palette()); }
    void TearDown() override { QApplication::setPalette(saved_); }

    void expectReadable(WizardRig& rig, const char* state)
    {
        int checked = 0;
        const QStringList bad = unreadable(rig.win(), checked);
        EXPECT_GE(checked, 3) << state << ": the page's texts were not found";
        EXPECT_TRUE(bad.isEmpty()) << state << " in the " << GetParam().name << " scheme:\n"
                                   << bad.join("\n").toStdString();
    }

private:
    QPalette saved_ = QApplication::palette();
};

} // namespace

TEST_P(InColourScheme, EveryTextReadsOnItsBackgroundAndColoursKeepTheirMeaning)
{
    WizardRig rig;
    // A disk too small for the recording: the disk line in red.
    rig.kernel.space = platform::DiskSpace{12'939'428LL, 2'000'398'934'016LL};
    rig.load();
    auto& win = rig.win();
    expectReadable(rig, "Welcome");
    auto* link = win.findChild<app::LinkLabel*>();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(hueNear(link->palette().color(QPalette::WindowText), 240)) << "links stay blue";

    win.cmdNext_Click();
    expectReadable(rig, "Cable Hookup");
    win.cmdNext_Click();
    expectReadable(rig, "Volume Setup");
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 1);
    auto* options = rig.wz().parts.recordOptions;
    EXPECT_TRUE(hueNear(options->lblRecSpace->palette().color(QPalette::WindowText), 0)) << "too little room is red";
    expectReadable(rig, "Record Options, not enough space");

    // Room enough after all: the line in the scheme's own text colour.
    rig.kernel.space = platform::DiskSpace{1'325'598'212'096LL, 2'000'398'934'016LL};
    options->txtCustom->setText(QStringLiteral("15"));
    QComboBox* lengths = options->cboRecordFrom;
    lengths->setCurrentIndex(0);
    emit lengths->activated(0);
    EXPECT_EQ(options->lblRecSpace->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::WindowText));
    expectReadable(rig, "Record Options, enough space");

    // The run told that the server dropped sound: the warning in red.
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 2);
    auto* run = rig.wz().parts.recording;
    run->timRecord->stop();
    rig.mmControl.lost = {platform::MediaRecorder::LostSound{qint64(30) * 44100, 30000, 1200}};
    run->timRecord_Timer();
    run->timRecord->stop();
    ASSERT_TRUE(run->lblLostSound->isVisibleTo(&win));
    EXPECT_TRUE(hueNear(run->lblLostSound->palette().color(QPalette::WindowText), 0)) << "lost sound is red";
    expectReadable(rig, "Recording, sound lost");
    rig.mmControl.lost.clear();

    // The recording drawn with two markers, their lengths on their tabs.
    wavfixture::Header h;
    h.channels = 1;
    h.rate = 1000;
    h.blockAlign = 1;
    h.bits = 8;
    ASSERT_TRUE(wavfixture::writeFile(rig.m.RawRecordingFile, wavfixture::wav(h, QByteArray(200'000, char(128)))));
    rig.msg.answers.clear();
    run->LoadRecording();
    ASSERT_EQ(rig.w.CurrentScreen, 11);
    auto* wave = rig.wz().parts.waveform;
    wave->cmdWaveformAddTrack_Click();
    expectReadable(rig, "Waveform with two markers");

    // The tracks cut: the current one, and the play position, in green.
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 4);
    auto* tracks = rig.wz().parts.tracks;
    EXPECT_TRUE(hueNear(tracks->lblPlayProgress->palette().color(QPalette::WindowText), 120)) << "progress is green";
    EXPECT_TRUE(hueNear(tracks->rows[0]->lblTrackName->palette().color(QPalette::WindowText), 120))
        << "the current track is green";
    expectReadable(rig, "Tracks");
}

INSTANTIATE_TEST_SUITE_P(Schemes, InColourScheme,
                         ::testing::Values(Scheme{"light", &schemes::light}, Scheme{"dark", &schemes::dark}),
                         schemeName);
