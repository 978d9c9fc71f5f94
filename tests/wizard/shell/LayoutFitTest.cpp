// SPDX-License-Identifier: GPL-3.0-or-later
// Every text on every page must show whole in the fonts users really have:
// DejaVu Sans 9 pt, the size the layout was drawn for, up to 14 pt, the size
// people who need larger type set. The pages place their controls at fixed
// sizes in twips, which grow with the font; a text that grows more than they
// do (an hour-long recording's times, a large disk, a longer sentence, a bold
// title) is cut off without a word: the Welcome page once hid the "click" of
// its first sentence, and at 11 pt its title ran into the version line.
//
// ctest runs these once more at a device pixel ratio of 2 (QT_SCALE_FACTOR),
// as on a 200 % display, where the page must not grow a second time.
#include "support/TextFit.h"
#include "support/WavFixture.h"
#include "support/WizardRig.h"

#include "wizard/kit/NoticeDialog.h"
#include "wizard/kit/Twips.h"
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
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The whole window, button strip included, in one state of a page.
void expectAllFit(WizardRig& rig, const char* state)
{
    const QStringList cut = textfit::cutTexts(&rig.win());
    EXPECT_TRUE(cut.isEmpty()) << state << " at " << QApplication::font().pointSizeF() << " pt:\n"
                               << cut.join("\n").toStdString();
}

// The application's font at one point size for the length of a test, as a
// desktop's font setting gives it; the size the tests start with after.
class LayoutAtFontSize : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        QFont font = saved_;
        font.setPointSizeF(GetParam());
        QApplication::setFont(font);
    }
    void TearDown() override
    {
        QApplication::setFont(saved_);
        common::setLayoutScale(1);
    }

private:
    QFont saved_ = QApplication::font();
};

std::string pointSizeName(const ::testing::TestParamInfo<double>& info)
{
    return std::to_string(int(info.param)) + "pt";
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

TEST_P(LayoutAtFontSize, EveryTextOnEveryPageShowsWhole)
{
    WizardRig rig;
    // A two-terabyte disk almost full: the longest numbers the disk texts
    // take, and the longest verdict.
    rig.kernel.space = platform::DiskSpace{12'939'428LL, 2'000'398'934'016LL};
    rig.load();
    auto& win = rig.win();
    expectAllFit(rig, "Welcome");

    win.cmdNext_Click();
    expectAllFit(rig, "Cable Hookup");
    win.cmdNext_Click();
    expectAllFit(rig, "Volume Setup");
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 1);
    expectAllFit(rig, "Record Options, not enough space");

    auto* options = rig.wz().parts.recordOptions;
    QComboBox* lengths = options->cboRecordFrom;
    const int custom = lengths->count() - 1;
    lengths->setCurrentIndex(custom);
    emit lengths->activated(custom);
    options->txtCustom->setText(QStringLiteral("1e20"));
    expectAllFit(rig, "Record Options, a custom length too long to estimate");
    rig.kernel.space.reset();
    options->txtCustom->setText(QStringLiteral("15"));
    expectAllFit(rig, "Record Options, a disk that cannot be asked");

    // Two hours of a C120: the run half-way through its second hour.
    rig.kernel.space = platform::DiskSpace{1'325'598'212'096LL, 2'000'398'934'016LL};
    const int c120 = lengths->findText(QStringLiteral("Cassette C120 (60 minutes a side)"));
    ASSERT_GE(c120, 0);
    lengths->setCurrentIndex(c120);
    emit lengths->activated(c120);
    expectAllFit(rig, "Record Options, enough space");
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 2);
    auto* run = rig.wz().parts.recording;
    run->timRecord->stop();
    rig.w.ElapsedSeconds = 4798;
    run->timRecord_Timer();
    ASSERT_TRUE(run->lblRecStatus->text().startsWith("Recorded 1:19:59 so far."))
        << run->lblRecStatus->text().toStdString();
    expectAllFit(rig, "Recording in the second hour");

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
    expectAllFit(rig, "Waveform with a marker longer than an hour");

    // Cut into tracks: the Tracks page with an hour-long track playing far in.
    win.cmdNext_Click();
    ASSERT_EQ(rig.w.CurrentScreen, 4);
    expectAllFit(rig, "Splitting Tracks, its last caption");
    auto* tracks = rig.wz().parts.tracks;
    ASSERT_EQ(tracks->rows[0]->lblTrackLength->text(), "1:20:00");
    tracks->Slider1->setSliderPosition(tracks->Slider1->maximum());
    tracks->Slider1_Scroll();
    ASSERT_EQ(tracks->lblPlayProgress->text(), tracks->rows[0]->lblTrackLength->text());
    expectAllFit(rig, "Tracks with an hour-long track");
}

// The window and its pictures grow by the font's size in pixels over the
// design font's 12, once: a 200 % display doubles every pixel below the
// layout, never the layout itself.
TEST_P(LayoutAtFontSize, TheWindowGrowsOnceWithTheFontAndItsPicturesStaySharp)
{
    WizardRig rig;
    rig.load();
    auto& win = rig.win();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    const double scale = std::max(1.0, GetParam() * dpi / 72.0 / 12.0);
    EXPECT_DOUBLE_EQ(common::layoutScale(), scale);
    EXPECT_EQ(win.size(), QSize(int(std::lround(7455 * scale / 15)), int(std::lround(5395 * scale / 15))));

    // Every picture on the pages holds the display's own pixels, and the
    // waveform's canvas too.
    const double ratio = qGuiApp->devicePixelRatio();
    for (QLabel* label : win.findChildren<QLabel*>()) {
        const QPixmap picture = label->pixmap();
        if (picture.isNull())
            continue;
        // A picture the label stretches must have pixels enough for it; one
        // shown as it is must be held at the display's ratio.
        const QSizeF shown = label->hasScaledContents() ? QSizeF(label->size()) : picture.deviceIndependentSize();
        if (!label->hasScaledContents()) {
            EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio);
        }
        EXPECT_GE(picture.width() + 1, shown.width() * ratio) << label->objectName().toStdString();
        EXPECT_GE(picture.height() + 1, shown.height() * ratio) << label->objectName().toStdString();
    }
    const QImage& canvas = rig.wz().parts.waveform->picture().image();
    EXPECT_DOUBLE_EQ(canvas.devicePixelRatio(), ratio);
    EXPECT_EQ(canvas.width(), int(std::lround(30000 * scale * ratio / 15)));
}

// The legal notice of the first start is laid out in twips as the pages are,
// with type sizes of its own that grow with them.
TEST_P(LayoutAtFontSize, TheLegalNoticeShowsWholeToo)
{
    WizardRig rig;
    rig.load();
    app::NoticeDialog notice(&rig.win());
    EXPECT_EQ(notice.size(), QSize(app::twipsToPixels(4890), app::twipsToPixels(3390)));
    EXPECT_GE(notice.Label13->font().pointSizeF(), 8.25 * common::layoutScale() - 0.01);
    const QStringList cut = textfit::cutTexts(&notice);
    EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(FontSizes, LayoutAtFontSize, ::testing::Values(9.0, 10.0, 11.0, 12.0, 14.0), pointSizeName);
