// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/waveform/WaveformPage.h"
#include "core/waveform/WaveGraph.h"
#include "support/WavFixture.h"
#include "support/WaveformPageRig.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include "wizard/kit/Twips.h"
#include "wizard/pages/recording/RecordingRun.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using platform::MediaCommand;
using platform::MediaDevice;
using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
using waveform::WaveformPage;

namespace {

// A page on a whole wizard with fake devices, and a recording to load: 8-bit
// mono at 1000 frames a second, so 600 seconds are 600 000 bytes, drawn as a
// loud square wave.
class WaveformPageTest : public WaveformPageRig {
protected:
    QString writeRecording(int seconds, wavfixture::Header h = {})
    {
        h.channels = h.channels ? h.channels : 1;
        h.rate = 1000;
        h.blockAlign = 1;
        h.bits = 8;
        QByteArray samples(seconds * 1000, '\0');
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = char((i / 37) % 2 ? 230 : 26);
        const QString path = rig.tempFile("RawRecording.wav");
        EXPECT_TRUE(wavfixture::writeFile(path, wavfixture::wav(h, samples)));
        rig.m.RawRecordingFile = path;
        return path;
    }

    void load(int seconds = 600)
    {
        writeRecording(seconds);
        rig.wz().flow.go(Page::Waveform);
        rig.mm.log.clear();
    }

    // Where a run leaves the wizard when it hands over to the loader.
    void onRecordingPage()
    {
        rig.win().HideScreens();
        rig.win().fraScreen(2)->show();
        rig.w.CurrentScreen = 2;
        rig.win().cmdNext()->setEnabled(false);
        rig.win().cmdCancel()->setEnabled(false);
    }

    // Draws the page as it would show, so widget geometry is settled.
    void settle() { QCoreApplication::processEvents(); }

    // Drags marker k's body to a new left edge the way a hand would: grabbed
    // in its middle and moved in steps that keep the mouse over it.
    void dragBody(int k, double left)
    {
        const double grab = marker(k).width / 2;
        const double most = grab - 101;
        page->imgTrack_MouseMove(k, 1, 0, grab, 0);
        while (marker(k).left != left) {
            const double before = marker(k).left;
            page->imgTrack_MouseMove(k, 1, 0, grab + std::clamp(left - before, -most, most), 0);
            ASSERT_NE(marker(k).left, before) << "marker " << k << " blocked at " << before;
        }
        page->imgTrack_MouseMove(k, 0, 0, grab, 0); // the button is up: the drag ends
    }

    // Adds markers and puts them in place through the handlers: the left
    // edge by a body drag, the width by the right edge.
    void makeMarkers(const std::vector<std::pair<double, double>>& extents)
    {
        for (size_t k = 1; k < extents.size(); ++k)
            page->cmdWaveformAddTrack_Click();
        ASSERT_EQ(page->markerSet().markers.size(), extents.size());
        for (size_t k = extents.size(); k-- > 0;) {
            const int i = int(k);
            dragBody(i, extents[k].first);
            page->imgTrack_MouseMove(i, 1, 0, extents[k].second, 0);
            page->imgTrack_MouseMove(i, 0, 0, extents[k].second / 2, 0);
            ASSERT_EQ(marker(i).left, extents[k].first) << k;
            ASSERT_EQ(marker(i).width, extents[k].second) << k;
        }
    }
};

using app::twipsRect;

} // namespace

TEST_F(WaveformPageTest, LoadDrawsOpensThePreviewAndShowsThePage)
{
    const QString path = writeRecording(600);
    onRecordingPage();

    rig.wz().flow.go(Page::Waveform);

    EXPECT_EQ(rig.w.CurrentScreen, 11);
    EXPECT_EQ(rig.win().visibleScreen(), 11);
    EXPECT_TRUE(rig.win().cmdNext()->isEnabled());
    EXPECT_TRUE(rig.win().cmdCancel()->isEnabled());
    EXPECT_EQ(rig.wz().parts.recording->lblRecStatus->text(), "Loading waveform...");
    EXPECT_TRUE(rig.msg.shown.empty());

    EXPECT_EQ(rig.w.ZoomFactor, 3);
    EXPECT_EQ(rig.w.WaveFileName, path);
    EXPECT_EQ(rig.w.WaveSampleRate, 1000);
    EXPECT_FLOAT_EQ(rig.w.WaveSeconds, 600);
    EXPECT_EQ(page->canvasScaleWidth(), 30000);
    EXPECT_EQ(page->picGraph->width(), 2000);
    EXPECT_EQ(page->Slider->minimum(), 0);
    EXPECT_EQ(page->Slider->maximum(), 100);
    EXPECT_EQ(page->Slider->pageStep(), 5);
    EXPECT_EQ(page->Slider->singleStep(), 1);
    EXPECT_EQ(page->Slider->value(), 0);
    EXPECT_EQ(page->canvasLeft(), 0);

    // The preview is given the file and opened on it.
    EXPECT_EQ(rig.mm.log.mid(rig.mm.log.indexOf("FileName=" + path)), (QStringList{"FileName=" + path, "Open"}));

    // Marker 0 is selected: its range and length (43.5 s rounds to 44).
    EXPECT_FLOAT_EQ(rig.w.PlayStartMs, 62400);
    EXPECT_FLOAT_EQ(rig.w.PlayEndMs, 105900);
    EXPECT_EQ(page->markers[0]->lblLength->text(), "0:44");
    EXPECT_EQ(page->selectedTab(), 0);
    EXPECT_EQ(page->markerExtents().size(), 1u);
    EXPECT_EQ(page->markerExtents()[0].left, 3120);
    EXPECT_EQ(page->markerExtents()[0].width, 2175);
}

TEST_F(WaveformPageTest, UnreadableHeaderSaysErrorAndStillShowsThePage)
{
    wavfixture::Header h;
    h.channels = 3;
    writeRecording(10, h);
    rig.w.WaveSeconds = 123;
    onRecordingPage();
    bool statusShownMeanwhile = false;
    rig.msg.whileOpen = [&](const MessageRequest&) {
        statusShownMeanwhile = rig.win().fraScreen(2)->isVisibleTo(&rig.win())
                               && rig.wz().parts.recording->lblRecStatus->text() == "Loading waveform...";
    };

    rig.wz().flow.go(Page::Waveform);

    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"Error!!", QCoreApplication::applicationName(), MsgIcon::None,
                                                MsgButtons::Ok, MsgAnswer::Ok}));
    EXPECT_TRUE(statusShownMeanwhile);
    EXPECT_FLOAT_EQ(rig.w.WaveSeconds, 123);
    EXPECT_EQ(rig.w.CurrentScreen, 11);
    EXPECT_EQ(rig.win().visibleScreen(), 11);
    EXPECT_TRUE(rig.mm.log.contains("Open"));
    // Nothing was drawn: the canvas is white throughout.
    const QImage& img = page->picture().image();
    EXPECT_EQ(img.pixelColor(700, 112), QColor(Qt::white));

    // A missing file ends the same way.
    rig.msg.shown.clear();
    rig.m.RawRecordingFile = rig.tempFile("nothing-here.wav");
    rig.wz().flow.go(Page::Waveform);
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0].text, "Error!!");
    EXPECT_EQ(rig.w.CurrentScreen, 11);
}

TEST_F(WaveformPageTest, ZoomFactorComesFromTheBoxWithinOneToThree)
{
    struct Case {
        const char* text;
        int zoom;
    };
    for (const Case c : {Case{"2", 2}, Case{"1", 1}, Case{"2.5", 2}, Case{"7", 3}, Case{"0", 1}, Case{"abc", 1},
                         Case{"-4", 1}, Case{"3", 3}}) {
        page->txtZoom->setText(c.text);
        load(60);
        EXPECT_EQ(rig.w.ZoomFactor, c.zoom) << c.text;
        EXPECT_EQ(page->canvasScaleWidth(), c.zoom * 10000) << c.text;
        EXPECT_EQ(page->picGraph->width(), app::twipsToPixels(c.zoom * 10000)) << c.text;
    }
}

TEST_F(WaveformPageTest, TheDrawingIsKeptAndRepaintingNeverReadsTheFile)
{
    load(600);
    QFile::remove(rig.m.RawRecordingFile);
    settle();
    const QImage shown = page->picGraph->grab().toImage();
    // The square wave swings far above and below the centre line.
    int drawn = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < shown.height(); ++y)
            drawn += shown.pixelColor(x, y) == QColor(0, 0, 128);
    EXPECT_GT(drawn, 2000);
    EXPECT_EQ(shown.pixelColor(5, 112), QColor(0, 0, 128));
}

TEST_F(WaveformPageTest, AddTrackPlacesSelectsAndRunsOutOfRoom)
{
    load(600);
    page->cmdWaveformAddTrack_Click();
    ASSERT_EQ(page->markerSet().markers.size(), 2u);
    // 200 after marker 0, as wide as the tab (1005 until a mouse moves over a marker).
    EXPECT_EQ(marker(1).left, 3120 + 2175 + 200);
    EXPECT_EQ(marker(1).width, 1005);
    EXPECT_EQ(page->selectedTab(), 1);
    EXPECT_FLOAT_EQ(rig.w.PlayStartMs, 5495 * 20);
    EXPECT_FLOAT_EQ(rig.w.PlayEndMs, 5495 * 20 + 1005 * 20);
    EXPECT_EQ(page->markers[1]->lblLength->text(), "0:20");
    settle();
    EXPECT_EQ(page->markers[1]->imgTrack->geometry(), twipsRect(5495, 360, 1005, 2200));
    EXPECT_EQ(page->markers[1]->imgTab->geometry(), twipsRect(5495, 0, 1005, 390));
    EXPECT_EQ(page->markers[1]->lblLength->geometry(), twipsRect(5555, 40, 600, 270));
    EXPECT_EQ(page->markers[1]->imgX->geometry(), twipsRect(6155, 45, 285, 285));
    EXPECT_TRUE(page->markers[1]->imgX->isVisibleTo(page->picGraph));
    EXPECT_FALSE(page->markers[0]->imgX->isVisibleTo(page->picGraph));
    EXPECT_EQ(page->markers[1]->imgTab->toolTip(), QString());
    EXPECT_EQ(page->markers[1]->imgX->toolTip(), "Delete this track");
    EXPECT_EQ(page->markers[1]->lblLength->toolTip(), "Track Length (minutes:seconds)");

    // A mouse move over a marker sets the tab width to 995; markers are then
    // added until the room test refuses one past 28905.
    page->imgTrack_MouseMove(0, 0, 0, 1000, 0);
    EXPECT_EQ(rig.w.MarkerTabWidth, 995);
    while (rig.msg.shown.empty() && page->markerSet().markers.size() < 40)
        page->cmdWaveformAddTrack_Click();
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], (MessageRequest{"There is no more room.", "No room", MsgIcon::Information,
                                                MsgButtons::Ok, MsgAnswer::Ok}));
    const auto& last = page->markerSet().markers.back();
    EXPECT_LE(last.left + last.width + 200, 28905 + 1195);
    EXPECT_GT(last.left + last.width + 200, 28905);
    EXPECT_EQ(page->markers.size(), page->markerSet().markers.size());
}

TEST_F(WaveformPageTest, OneMarkerNeverRunsOutOfRoom)
{
    load(600);
    // Marker 0's right edge goes to the canvas end exactly.
    page->imgTrack_MouseMove(0, 1, 0, 30000 - 3120, 0);
    ASSERT_EQ(marker(0).width, 26880);
    page->cmdWaveformAddTrack_Click();
    EXPECT_TRUE(rig.msg.shown.empty());
    ASSERT_EQ(page->markerSet().markers.size(), 2u);
    EXPECT_EQ(marker(1).left, 30200); // wholly beyond the canvas
    page->cmdWaveformAddTrack_Click();
    EXPECT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(page->markerSet().markers.size(), 2u);
}

TEST_F(WaveformPageTest, DeletingMarkerTwoOfFiveShiftsTheRest)
{
    load(600);
    makeMarkers({{3120, 2175}, {6000, 1500}, {9000, 2000}, {12000, 2500}, {16000, 3000}});
    for (int k = 0; k < 5; ++k)
        page->imgTrack_MouseUp(k, 1, 0, 0, 0); // each shows its length
    page->imgTrack_MouseUp(2, 1, 0, 0, 0);     // marker 2 selected
    const QString length3 = page->markers[3]->lblLength->text();
    const QString length4 = page->markers[4]->lblLength->text();
    const float start = rig.w.PlayStartMs;
    rig.mm.log.clear();

    page->imgX_Click(2);

    ASSERT_EQ(page->markerSet().markers.size(), 4u);
    ASSERT_EQ(page->markers.size(), 4u);
    ASSERT_EQ(markerBodies(), 4u);
    ASSERT_EQ(canvasLabels(), 3u * 4u);
    EXPECT_EQ(marker(2).left, 12000);
    EXPECT_EQ(marker(2).width, 2500);
    EXPECT_EQ(marker(3).left, 16000);
    EXPECT_EQ(marker(3).width, 3000);
    EXPECT_EQ(page->markers[2]->lblLength->text(), length3);
    EXPECT_EQ(page->markers[3]->lblLength->text(), length4);
    settle();
    EXPECT_EQ(page->markers[2]->imgTrack->geometry(), twipsRect(12000, 360, 2500, 2200));
    EXPECT_EQ(page->markers[3]->imgX->geometry(), twipsRect(16660, 45, 285, 285));
    // The selected picture stays on index 2, now another marker; the preview
    // range and the device are left alone.
    EXPECT_EQ(page->selectedTab(), 2);
    EXPECT_EQ(rig.w.PlayStartMs, start);
    EXPECT_TRUE(rig.mm.log.isEmpty());

    // Deleting the last one through its own delete image, as a click would.
    QTest::mouseClick(page->markers[3]->imgX, Qt::LeftButton);
    EXPECT_EQ(page->markerSet().markers.size(), 3u);
    settle();

    // Marker 0 cannot go: a beep and nothing else.
    page->imgX_Click(0);
    EXPECT_EQ(rig.msg.beeps, 1);
    EXPECT_EQ(page->markerSet().markers.size(), 3u);
}

TEST_F(WaveformPageTest, BodyDragFollowsTheMouseAndMayJumpANeighbour)
{
    load(600);
    makeMarkers({{3120, 2175}, {8000, 6000}});
    // Grab marker 1 near its right end and drag it left: with its left edge
    // inside marker 0 it is refused; a jump that puts both edges clear of
    // marker 0 is taken, though the body now spans it.
    page->imgTrack_MouseMove(1, 1, 0, 5800, 0);
    EXPECT_EQ(page->MousePointer, 5);
    EXPECT_EQ(page->markerSet().DragStartX, 5800);
    page->imgTrack_MouseMove(1, 1, 0, 5800 - 4000, 0);
    EXPECT_EQ(marker(1).left, 8000);
    page->imgTrack_MouseMove(1, 1, 0, 5800 - 5500, 0);
    EXPECT_EQ(marker(1).left, 2500);
    EXPECT_EQ(marker(1).width, 6000);
    settle();
    EXPECT_EQ(page->markers[1]->imgTrack->x(), app::twipsToPixels(2500));
    EXPECT_EQ(page->markers[1]->imgTab->x(), app::twipsToPixels(2500));
    EXPECT_EQ(page->markers[1]->lblLength->x(), app::twipsToPixels(2560));
    EXPECT_EQ(page->markers[1]->imgX->x(), app::twipsToPixels(3160));
    // Track 2 now starts before track 1.
    const auto extents = page->markerExtents();
    EXPECT_LT(extents[1].left, extents[0].left);
    // Moving without the button ends the drag.
    page->imgTrack_MouseMove(1, 0, 0, 3000, 0);
    EXPECT_EQ(page->markerSet().DragStartX, 0);
    EXPECT_EQ(page->MousePointer, 0);
}

TEST_F(WaveformPageTest, BlockedDragTurnsIntoAnEdgeResize)
{
    load(600);
    makeMarkers({{3120, 2175}, {5600, 3000}});
    page->imgTrack_MouseMove(1, 1, 0, 1500, 0);
    page->imgTrack_MouseMove(1, 1, 0, 1400, 0);
    page->imgTrack_MouseMove(1, 1, 0, 1400, 0);
    ASSERT_EQ(marker(1).left, 5400);
    // Further left is inside marker 0's margin: the marker stays and the
    // mouse drifts towards its left edge.
    page->imgTrack_MouseMove(1, 1, 0, 1400, 0);
    page->imgTrack_MouseMove(1, 1, 0, 300, 0);
    EXPECT_EQ(marker(1).left, 5400);
    EXPECT_EQ(page->MousePointer, 5);
    // Within 100 of the edge the pointer becomes the west-east arrow and the
    // same drag moves the left edge, keeping the right one.
    page->imgTrack_MouseMove(1, 1, 0, 90, 0);
    EXPECT_EQ(page->MousePointer, 9);
    EXPECT_EQ(page->markerSet().DragStartX, 0);
    EXPECT_EQ(marker(1).left, 5490);
    EXPECT_EQ(marker(1).left + marker(1).width, 8400);
    page->imgTrack_MouseMove(1, 1, 0, -100, 0);
    EXPECT_EQ(marker(1).left, 5390);
    page->imgTrack_MouseMove(1, 1, 0, -50, 0); // 45 from marker 0
    EXPECT_EQ(marker(1).left, 5390);
    EXPECT_EQ(marker(1).width, 3010);
    // Neither the length text nor the range changed while dragging.
    EXPECT_EQ(page->markers[1]->lblLength->text(), "0:20");
    // Leaving the page lets go of the drag pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    rig.win().fraScreen(11)->hide();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(page->MousePointer, 0);
}

TEST_F(WaveformPageTest, RealMouseEventsArriveInTwipsAndThePointerShowsTheMode)
{
    load(600);
    settle();
    rig.mm.command(MediaCommand::Play); // a running preview, stopped by the release
    auto* body = page->markers[0]->imgTrack;
    // Over the middle without a button: the default arrow; at the left edge:
    // the west-east arrow, shown application-wide.
    QMouseEvent hover(QEvent::MouseMove, QPointF(2, 50), QPointF(2, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(body, &hover);
    EXPECT_EQ(page->MousePointer, 9);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    EXPECT_EQ(rig.w.MarkerTabWidth, 995);

    // Press in the middle and drag 20 pixels right: 300 twips.
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(body, QPoint(50, 60));
    EXPECT_EQ(page->MousePointer, 5);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
    EXPECT_EQ(page->markerSet().DragStartX, 750);
    QTest::mouseMove(body, QPoint(70, 60));
    EXPECT_EQ(marker(0).left, 3420);
    settle();
    EXPECT_EQ(body->x(), app::twipsToPixels(3420));
    // The body moved under the mouse: the same spot is X 50 again.
    QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    EXPECT_EQ(rig.mm.commands().last(), "Stop");
    EXPECT_FALSE(page->linPOS->isVisibleTo(page->picGraph));
    EXPECT_FLOAT_EQ(rig.w.PlayStartMs, 3420 * 20);

    // Over the canvas or the page the pointer is the default again.
    QMouseEvent overCanvas(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->picGraph, &overCanvas);
    EXPECT_EQ(page->MousePointer, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WaveformPageTest, ReleaseAfterDragSelectsStopsPlayingButLeavesPause)
{
    load(600);
    page->cmdWaveformAddTrack_Click();
    page->cmdPlayWaveform_Click();
    ASSERT_EQ(rig.mm.mode(), MediaDevice::ModePlaying);
    page->cmdPlayWaveform_Click();
    ASSERT_EQ(rig.mm.mode(), MediaDevice::ModePaused);
    rig.mm.log.clear();
    // Selecting marker 0 while paused: no command, and a resume still plays
    // the old range.
    page->imgTrack_MouseUp(0, 1, 0, 0, 0);
    EXPECT_TRUE(rig.mm.commands().isEmpty());
    EXPECT_EQ(page->selectedTab(), 0);
    page->cmdPlayWaveform_Click();
    EXPECT_EQ(rig.mm.log, QStringList{"Pause"});
    EXPECT_EQ(rig.mm.mode(), MediaDevice::ModePlaying);
    // While playing, the release stops it first.
    page->imgTrack_MouseUp(1, 1, 0, 0, 0);
    EXPECT_EQ(rig.mm.commands().last(), "Stop");
    EXPECT_EQ(page->selectedTab(), 1);
}

TEST_F(WaveformPageTest, DoubleClickPlaysTheMarkerAndTheTrailingReleaseIsIgnored)
{
    load(600);
    settle();
    auto* body = page->markers[0]->imgTrack;
    // The events of a double-click: press, release, double-click, release.
    QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    rig.mm.log.clear();
    QTest::mouseDClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(rig.mm.log, (QStringList{"Stop", "Close", "Open", "To=105900", "From=62400", "Play"}));
    EXPECT_EQ(rig.w.SkipMarkerMouseUp, -1);
    rig.mm.log.clear();
    QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_TRUE(rig.mm.log.isEmpty());
    EXPECT_EQ(rig.w.SkipMarkerMouseUp, 0);
    EXPECT_EQ(rig.mm.mode(), MediaDevice::ModePlaying);
    EXPECT_TRUE(page->linPOS->isVisibleTo(page->picGraph));
}

TEST_F(WaveformPageTest, PlayPauseResumeStopAndDone)
{
    load(600);
    // Play: close and reopen, end before start, rounded to whole ms.
    rig.w.PlayStartMs = 1000.5f;
    rig.w.PlayEndMs = 2501.5f;
    page->cmdPlayWaveform_Click();
    EXPECT_EQ(rig.mm.log, (QStringList{"Close", "Open", "To=2502", "From=1000", "Play"}));
    EXPECT_TRUE(page->linPOS->isVisibleTo(page->picGraph));
    // Play again pauses, and again resumes: nothing else is sent.
    rig.mm.log.clear();
    page->cmdPlayWaveform_Click();
    page->cmdPlayWaveform_Click();
    EXPECT_EQ(rig.mm.log, (QStringList{"Pause", "Pause"}));
    // Stop hides the cursor at once.
    page->cmdWaveformStop_Click();
    EXPECT_EQ(rig.mm.log.last(), "Stop");
    EXPECT_FALSE(page->linPOS->isVisibleTo(page->picGraph));
    // The end of the range hides it through the completion notice; other
    // notices change nothing.
    page->cmdPlayWaveform_Click();
    rig.mm.fireDone(MediaDevice::NotifySuperseded);
    rig.mm.fireDone(MediaDevice::NotifyAborted);
    EXPECT_TRUE(page->linPOS->isVisibleTo(page->picGraph));
    rig.mm.fireDone(MediaDevice::NotifySuccessful);
    EXPECT_FALSE(page->linPOS->isVisibleTo(page->picGraph));
    // The buttons are wired to the handlers.
    rig.mm.log.clear();
    rig.mm.currentMode = MediaDevice::ModeStopped;
    QTest::mouseClick(page->cmdPlayWaveform, Qt::LeftButton);
    QTest::mouseClick(page->cmdWaveformStop, Qt::LeftButton);
    EXPECT_EQ(rig.mm.commands(), (QStringList{"Close", "Open", "Play", "Stop"}));
}

TEST_F(WaveformPageTest, RightClickPlaysFromThePointToTheEnd)
{
    load(600);
    // On the canvas: X 15000 of 30000 in a 600-second recording.
    page->picGraph_MouseUp(2, 0, 15000, 500);
    EXPECT_EQ(rig.mm.log, (QStringList{"Stop", "Close", "Open", "To=600000", "From=300000", "Play"}));
    EXPECT_EQ(page->selectedTab(), -1);
    EXPECT_TRUE(page->linPOS->isVisibleTo(page->picGraph));

    // On a marker: from the clicked point, not to the marker's end.
    rig.mm.log.clear();
    page->imgTrack_MouseUp(0, 2, 0, 300, 100);
    EXPECT_EQ(rig.mm.log, (QStringList{"Stop", "Stop", "Close", "Open", "To=600000", "From=68400", "Play"}));
    EXPECT_EQ(page->markers[0]->lblLength->text(), "0:44"); // not a selection
    EXPECT_EQ(page->selectedTab(), -1);

    // A left release on the canvas does nothing.
    rig.mm.log.clear();
    page->picGraph_MouseUp(1, 0, 15000, 500);
    EXPECT_TRUE(rig.mm.log.isEmpty());
}

TEST_F(WaveformPageTest, StatusUpdatesMoveTheCursorAndScrollTheView)
{
    load(600);
    settle();
    const double inner = page->viewportInnerWidth();
    EXPECT_EQ(inner, 7215 - 4 * 15); // the sunken border takes two pixels a side
    page->cmdPlayWaveform_Click();

    // c = position / WaveSeconds / 1000 * SW: 20 ms a twip here.
    auto at = [&](double twips) {
        rig.mm.currentPosition = qint32(twips * 20);
        rig.mm.fireStatusUpdate();
    };
    at(5000);
    EXPECT_EQ(page->cursorX(), 5000);
    EXPECT_EQ(page->linPOS->x(), app::twipsToPixels(5000));
    EXPECT_EQ(page->Slider->value(), 0);
    // The first jump comes at the viewport's inner width - 100.
    at(inner - 100 - 20);
    EXPECT_EQ(page->Slider->value(), 0);
    at(inner - 100);
    EXPECT_EQ(page->Slider->value(), 5);
    const double step = 0.05 * (30000 - 7215);
    EXPECT_DOUBLE_EQ(page->canvasLeft(), -step);
    EXPECT_EQ(page->picGraph->x(), app::twipsToPixels(-step));
    // The next jump waits for the cursor to pass the moved window.
    at(step + inner - 100 - 20);
    EXPECT_EQ(page->Slider->value(), 5);
    at(step + inner - 100);
    EXPECT_EQ(page->Slider->value(), 10);

    // At the end of the travel the view stays and the cursor runs on.
    page->Slider->setValue(100);
    EXPECT_DOUBLE_EQ(page->canvasLeft(), -(30000 - 7215));
    at(29990);
    EXPECT_EQ(page->Slider->value(), 100);
    EXPECT_EQ(page->cursorX(), 29990);
    // A raise that would pass the end is skipped, not clamped.
    page->Slider->setValue(97);
    at(29990);
    EXPECT_EQ(page->Slider->value(), 97);

    // A hidden cursor is left alone.
    page->cmdWaveformStop_Click();
    at(100);
    EXPECT_EQ(page->cursorX(), 29990);
    EXPECT_FALSE(page->linPOS->isVisibleTo(page->picGraph));
}

TEST_F(WaveformPageTest, CursorShowsFromTheStartAndFollowsWithoutARecording)
{
    // Before any load the cursor stands where the form put it and is shown.
    EXPECT_EQ(page->cursorX(), 2880);
    EXPECT_FALSE(page->linPOS->isHidden());
    // No recording length: the update cannot place it, and nothing fails.
    rig.mm.currentPosition = 5000;
    rig.mm.fireStatusUpdate();
    EXPECT_EQ(page->cursorX(), 2880);
}

TEST_F(WaveformPageTest, WhereSoundWasLostIsMarkedOnTheDrawnWaveform)
{
    // 600 s at zoom 3 is 30 000 twips, 2000 pixels: one second is 50 twips.
    rig.m.LostSoundFrames = {125 * 1000, 480 * 1000 + 500};
    load(600);
    const QImage& img = page->picture().image();
    const auto redRows = [&](int x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += QColor(img.pixel(x, y)) == waveform::LostSoundColour;
        return n;
    };
    for (const int x : {125 * 50 / 15, 480 * 50 / 15 + 1})
        EXPECT_EQ(redRows(x), img.height()) << "no mark over the whole height at pixel " << x;
    // Nowhere else.
    int marked = 0;
    for (int x = 0; x < img.width(); ++x)
        marked += redRows(x) > 0;
    EXPECT_LE(marked, 2 * 3 + 2);
    EXPECT_GE(marked, 2 * 3);
}

TEST_F(WaveformPageTest, EachLoadStartsFromAnEmptyCanvasWithOnlyItsOwnLostSoundMarks)
{
    // First a loud square wave of 600 s with sound lost at 125 s.
    rig.m.LostSoundFrames = {125 * 1000};
    load(600);
    const QImage first = page->picture().image();

    // Then, in the same run of the program, a silent recording of 300 s
    // whose sound was lost at 200 s only.
    const auto writeSilence = [&](const QString& path) {
        wavfixture::Header h;
        h.channels = 1;
        h.rate = 1000;
        h.blockAlign = 1;
        h.bits = 8;
        EXPECT_TRUE(wavfixture::writeFile(path, wavfixture::wav(h, QByteArray(300 * 1000, char(128)))));
    };
    writeSilence(rig.tempFile("RawRecording.wav"));
    rig.m.LostSoundFrames = {200 * 1000};
    rig.wz().flow.go(Page::Waveform);
    const QImage second = page->picture().image();
    ASSERT_NE(second, first);

    // It is drawn exactly as in a wizard that never drew anything else.
    WizardRig fresh;
    fresh.load();
    writeSilence(fresh.tempFile("RawRecording.wav"));
    fresh.m.RawRecordingFile = fresh.tempFile("RawRecording.wav");
    fresh.m.LostSoundFrames = {200 * 1000};
    fresh.wz().flow.go(Page::Waveform);
    const QImage alone = fresh.wz().parts.waveform->picture().image();
    ASSERT_EQ(second.size(), alone.size());
    EXPECT_TRUE(second == alone) << "the first recording shows through the second";
    // The first one's mark is gone (125 s of 600 is pixel 416), the second's
    // is there (200 s of 300 is pixel 1333).
    EXPECT_NE(QColor(second.pixel(125 * 50 / 15, 10)), waveform::LostSoundColour);
    EXPECT_EQ(QColor(second.pixel(200 * 100 / 15, 10)), waveform::LostSoundColour);

    // A file that cannot be read leaves an empty canvas, not the last one.
    rig.m.RawRecordingFile = rig.tempFile("nothing-here.wav");
    rig.wz().flow.go(Page::Waveform);
    const QImage none = page->picture().image();
    for (int x = 0; x < none.width(); x += 7)
        for (int y = 0; y < none.height(); y += 3)
            ASSERT_EQ(none.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}
