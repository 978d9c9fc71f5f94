// Every text on every page must show whole in the font a user gets by
// default. The pages place their labels at fixed sizes, so a text that grows
// (an hour-long recording's times, a large disk, a longer sentence) is cut off
// without a word: the Welcome page once hid the "click" of its first sentence.
#include "support/WavFixture.h"
#include "support/WizardRig.h"

#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/tracks/TracksPage.h"
#include "wizard/pages/waveform/WaveformPage.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The labels of page `index` whose text does not fit them, hidden ones too
// (they show in other states): a line wider or taller than its label, or a
// wrapped text with a word wider than the label or more lines than its height.
QStringList clippedLabels(WizardRig& rig, int index)
{
    QStringList out;
    for (QLabel* label : rig.win().fraScreen(index)->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        QSize need = label->sizeHint();
        if (label->wordWrap())
            need = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
        if (need.width() > label->width() || need.height() > label->height())
            out << QStringLiteral("page %1: \"%2\" needs %3 x %4 pixels, has %5 x %6")
                       .arg(index)
                       .arg(label->text())
                       .arg(need.width())
                       .arg(need.height())
                       .arg(label->width())
                       .arg(label->height());
    }
    return out;
}

void expectAllFit(WizardRig& rig, int index, const char* state)
{
    const QStringList clipped = clippedLabels(rig, index);
    EXPECT_TRUE(clipped.isEmpty()) << state << ":\n" << clipped.join("\n").toStdString();
}

// 8-bit mono at 1,000 frames a second: a long recording in a small file.
void writeLongRecording(const QString& path, int seconds)
{
    wavfixture::Header h;
    h.channels = 1;
    h.rate = 1000;
    h.blockAlign = 1;
    h.bits = 8;
    QByteArray samples(qsizetype(seconds) * 1000, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char((i / 37) % 2 ? 200 : 56);
    ASSERT_TRUE(wavfixture::writeFile(path, wavfixture::wav(h, samples)));
}

} // namespace

TEST(Layout, TheDefaultFontIsARealOne)
{
    // Without a font file Qt still lays out text, with widths of no real
    // font, and the measurements below would say nothing of what users see.
    const QFontInfo shown(QApplication::font());
    EXPECT_TRUE(QFontDatabase::families().contains(shown.family())) << shown.family().toStdString();
    EXPECT_EQ(shown.family(), "DejaVu Sans");
    EXPECT_GE(shown.pointSizeF(), 9.0);
}

TEST(Layout, EveryLabelOnEveryPageHoldsItsText)
{
    WizardRig rig;
    // A two-terabyte disk almost full: the longest numbers the disk texts
    // take, and the longest verdict.
    rig.kernel.space = platform::DiskSpace{12'939'428LL, 2'000'398'934'016LL};
    rig.load();
    auto& win = rig.win();
    expectAllFit(rig, 0, "Welcome");

    win.cmdNext_Click();
    expectAllFit(rig, 5, "Cable Hookup");
    win.cmdNext_Click();
    expectAllFit(rig, 10, "Volume Setup");
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 1);
    expectAllFit(rig, 1, "Record Options, not enough space");

    auto* options = rig.wz().parts.recordOptions;
    QComboBox* lengths = options->cboRecordFrom;
    const int custom = lengths->count() - 1;
    lengths->setCurrentIndex(custom);
    emit lengths->activated(custom);
    options->txtCustom->setText(QStringLiteral("1e20"));
    expectAllFit(rig, 1, "Record Options, a custom length too long to estimate");
    rig.kernel.space.reset();
    options->txtCustom->setText(QStringLiteral("15"));
    expectAllFit(rig, 1, "Record Options, a disk that cannot be asked");

    // Two hours of a C120: the run half-way through its second hour.
    rig.kernel.space = platform::DiskSpace{1'325'598'212'096LL, 2'000'398'934'016LL};
    const int c120 = lengths->findText(QStringLiteral("Cassette C120 (60 minutes a side)"));
    ASSERT_GE(c120, 0);
    lengths->setCurrentIndex(c120);
    emit lengths->activated(c120);
    expectAllFit(rig, 1, "Record Options, enough space");
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 2);
    auto* run = rig.wz().parts.recording;
    run->timRecord->stop();
    rig.w.ElapsedSeconds = 4798;
    run->timRecord_Timer();
    ASSERT_TRUE(run->lblRecStatus->text().startsWith("Recorded 1:19:59 so far."))
        << run->lblRecStatus->text().toStdString();
    expectAllFit(rig, 2, "Recording in the second hour");

    // The run kept: a recording of an hour and forty minutes, its first
    // marker stretched over most of it.
    writeLongRecording(rig.m.RawRecordingFile, 6000);
    rig.msg.answers.clear();
    run->LoadRecording();
    ASSERT_EQ(rig.w.CurrentScreen, 11);
    auto* wave = rig.wz().parts.waveform;
    // The right edge dragged out to 80 % of the canvas: 4,800 seconds, with
    // room left for one more marker after it.
    wave->imgTrack_MouseMove(0, 1, 0, 0.8 * wave->canvasScaleWidth(), 0);
    wave->imgTrack_MouseUp(0, 1, 0, 0, 0);
    ASSERT_EQ(wave->markers[0]->lblLength->text(), "1:20:00");
    wave->cmdWaveformAddTrack_Click();
    expectAllFit(rig, 11, "Waveform with a marker longer than an hour");

    // Cut into tracks: the Tracks page with an hour-long track playing far in.
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 4);
    expectAllFit(rig, 3, "Splitting Tracks, its last caption");
    auto* tracks = rig.wz().parts.tracks;
    ASSERT_EQ(tracks->rows[0]->lblTrackLength->text(), "1:20:00");
    tracks->Slider1->setSliderPosition(tracks->Slider1->maximum());
    tracks->Slider1_Scroll();
    ASSERT_EQ(tracks->lblPlayProgress->text(), tracks->rows[0]->lblTrackLength->text());
    expectAllFit(rig, 4, "Tracks with an hour-long track");
}
