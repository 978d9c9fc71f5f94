// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TrackCorpus.h"
#include "support/WavFixture.h"
#include "support/WaveformPageRig.h"
#include "wizard/pages/waveform/WaveformPage.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "wizard/kit/Twips.h"
#include "wizard/pages/recording/RecordingAnalysis.h"
#include "wizard/pages/tracks/SplittingTracksPage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

const MessageRequest ReplaceQuestion{"Replace the track markers already on the waveform with the tracks found?",
                                     "Find Tracks", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No};

// What the status label shows, and the pointer, each time it is painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLabel* label) : label_(label) { label->installEventFilter(this); }
    struct Seen {
        QString text;
        Qt::CursorShape pointer;
    };
    std::vector<Seen> seen;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            const QCursor* c = QGuiApplication::overrideCursor();
            seen.push_back({label_->text(), c ? c->shape() : Qt::ArrowCursor});
        }
        return false;
    }

private:
    QLabel* label_;
};

// The Waveform page on a whole wizard, with a generated side recorded,
// analysed and drawn as after a real run.
class FindTracksPageTest : public WaveformPageRig {
protected:
    // Four songs of 18 to 30 s on a hissing tape, 8 kHz mono.
    static trackcorpus::SidePlan cassette(int songs = 4)
    {
        trackcorpus::SideOptions o;
        o.rate = 8000;
        o.channels = 1;
        o.songs = songs;
        o.shortestSong = 18;
        o.longestSong = 30;
        return trackcorpus::randomSide("side", trackcorpus::Kind::Cassette, 21, o);
    }

    trackcorpus::Truth record(const trackcorpus::SidePlan& plan)
    {
        const QString path = rig.tempFile("RawRecording.wav");
        trackcorpus::Truth truth;
        EXPECT_TRUE(trackcorpus::writeSide(QFile::encodeName(path).toStdString(), plan, &truth));
        loadRecording(path);
        return truth;
    }

    void loadRecording(const QString& path)
    {
        rig.m.RawRecordingFile = path;
        EXPECT_TRUE(recording::AnalyzeRecording(rig.wz(), path));
        rig.wz().flow.go(Page::Waveform);
        rig.mm.log.clear();
    }

    int count() const { return int(page->markerSet().markers.size()); }
    double seconds(double twips) const { return twips / page->canvasScaleWidth() * rig.w.WaveSeconds; }

    std::vector<std::pair<double, double>> extents() const
    {
        std::vector<std::pair<double, double>> out;
        for (const auto& m : page->markerSet().markers)
            out.push_back({m.left, m.width});
        return out;
    }

    void findTracks() { QTest::mouseClick(page->cmdWaveformFindTracks, Qt::LeftButton); }

    // Every marker as the page's own rules see it, and its controls in
    // place, in index order left to right.
    void expectOrdinaryMarkers()
    {
        ASSERT_EQ(page->markers.size(), size_t(count()));
        ASSERT_EQ(markerBodies(), size_t(count()));
        ASSERT_EQ(canvasLabels(), size_t(3 * count()));
        QCoreApplication::processEvents();
        for (int k = 0; k < count(); ++k) {
            const auto& m = marker(k);
            EXPECT_TRUE(page->OKtoMove(m.left, k)) << k;
            EXPECT_TRUE(page->OKtoMove(m.left + m.width, k)) << k;
            EXPECT_GT(m.width, rig.w.MarkerTabWidth) << k;
            if (k > 0) {
                EXPECT_GT(m.left, marker(k - 1).left) << k;
            }
            EXPECT_EQ(page->markers[size_t(k)]->imgTrack->geometry(), app::twipsRect(m.left, 360, m.width, 2200)) << k;
            EXPECT_EQ(page->markers[size_t(k)]->imgTab->geometry(), app::twipsRect(m.left, 0, 1005, 390)) << k;
            EXPECT_EQ(page->markers[size_t(k)]->imgX->isVisibleTo(page->picGraph), k > 0) << k;
            const QString length = common::TimeString(common::toInt16(seconds(m.width)));
            EXPECT_EQ(page->markers[size_t(k)]->lblLength->text(), length) << k;
            EXPECT_EQ(m.length, length) << k;
        }
    }
};

} // namespace

TEST_F(FindTracksPageTest, OneOrdinaryMarkerOnEachSong)
{
    // Beside "Add Track": the button, then the box for a count.
    EXPECT_EQ(page->cmdWaveformFindTracks->text(), "Find Tracks");
    EXPECT_EQ(page->cmdWaveformFindTracks->geometry(), app::twipsRect(2520, 3100, 1095, 375));
    EXPECT_EQ(page->lblTrackCount->text(), "Tracks:");
    EXPECT_EQ(page->txtTrackCount->text(), "");
    EXPECT_EQ(page->txtTrackCount->maxLength(), 2);
    EXPECT_EQ(page->lblFindStatus->text(), "");

    const trackcorpus::SidePlan plan = cassette();
    const trackcorpus::Truth truth = record(plan);
    findTracks();

    EXPECT_TRUE(rig.msg.shown.empty()); // marker 0 was where the page put it: nothing to ask
    ASSERT_EQ(count(), 4);
    expectOrdinaryMarkers();
    for (int k = 0; k < 4; ++k) {
        // A little before the music, and after it (a fade ends where it
        // sinks into the hiss).
        EXPECT_NEAR(seconds(marker(k).left), truth.songs[size_t(k)].start - 0.3, 0.15) << k;
        const double end = truth.songs[size_t(k)].end - plan.songs[size_t(k)].fadeOut / 2;
        EXPECT_GT(seconds(marker(k).left + marker(k).width), end) << k;
    }
    // The first is selected, as after a load.
    EXPECT_EQ(page->selectedTab(), 0);
    EXPECT_FLOAT_EQ(rig.w.PlayStartMs, float(marker(0).left * rig.w.WaveSeconds * 1000 / 30000));
    EXPECT_EQ(page->lblFindStatus->text(), "Found 4 tracks.");
    EXPECT_EQ(page->MousePointer, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Next cuts one track per marker, on whole seconds around the songs.
    rig.wz().parts.splitting->Page11Next();
    ASSERT_EQ(rig.m.TrackCount, 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(rig.m.TrackStart[size_t(i)], truth.songs[size_t(i - 1)].start, 1.0) << i;
        EXPECT_NEAR(rig.m.TrackEnd[size_t(i)], truth.songs[size_t(i - 1)].end,
                    1.0 + plan.songs[size_t(i - 1)].fadeOut / 2)
            << i;
        EXPECT_TRUE(QFile::exists(rig.tempFile(QStringLiteral("Track %1.wav").arg(i)))) << i;
    }
}

TEST_F(FindTracksPageTest, FoundMarkersAreEditedLikeAnyOther)
{
    record(cassette());
    findTracks();
    ASSERT_EQ(count(), 4);

    // Delete the third: the fourth moves down with its place and length.
    const auto fourth = marker(3);
    page->imgX_Click(2);
    ASSERT_EQ(count(), 3);
    EXPECT_EQ(marker(2).left, fourth.left);
    EXPECT_EQ(page->markers[2]->lblLength->text(), fourth.length);

    // Drag the second's right edge 150 twips to the right, into the room
    // the deleted one left: grabbed near the edge, then pulled.
    const double left = marker(1).left, width = marker(1).width;
    page->imgTrack_MouseMove(1, 1, 0, width - 20, 0);
    page->imgTrack_MouseMove(1, 1, 0, width + 150, 0);
    page->imgTrack_MouseMove(1, 0, 0, width / 2, 0);
    EXPECT_EQ(marker(1).left, left);
    EXPECT_EQ(marker(1).width, width + 150);

    // A double-click selects it and plays it from edge to edge.
    rig.mm.log.clear();
    page->imgTrack_DblClick(1);
    EXPECT_NEAR(rig.w.PlayStartMs, left * rig.w.WaveSeconds * 1000 / 30000, 1);
    EXPECT_NEAR(rig.w.PlayEndMs, (left + width + 150) * rig.w.WaveSeconds * 1000 / 30000, 1);
    EXPECT_EQ(rig.mm.log,
              (QStringList{"Stop", "Close", "Open", QStringLiteral("To=%1").arg(common::toInt32(rig.w.PlayEndMs)),
                           QStringLiteral("From=%1").arg(common::toInt32(rig.w.PlayStartMs)), "Play"}));

    // And Next cuts what the markers now say.
    rig.wz().parts.splitting->Page11Next();
    EXPECT_EQ(rig.m.TrackCount, 3);
}

// Whatever the user did to the markers, Find Tracks asks first: No leaves
// everything as it was and searches nothing, Yes replaces them.
class ReplaceQuestionTest : public FindTracksPageTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReplaceQuestionTest, AsksBeforeReplacingMarkersTheUserPlaced)
{
    record(cassette());
    switch (GetParam()) {
    case 0: // a marker added
        page->cmdWaveformAddTrack_Click();
        break;
    case 1: // marker 0 dragged along
        page->imgTrack_MouseMove(0, 1, 0, 1000, 0);
        page->imgTrack_MouseMove(0, 1, 0, 1300, 0);
        ASSERT_EQ(marker(0).left, 3420);
        break;
    case 2: // marker 0's right edge pulled in
        page->imgTrack_MouseMove(0, 1, 0, 2100, 0);
        ASSERT_EQ(marker(0).width, 2100);
        break;
    case 3: // markers found before
        findTracks();
        ASSERT_EQ(count(), 4);
        break;
    }
    page->imgTrack_MouseMove(0, 0, 0, 500, 0); // the button is up
    const auto placed = extents();
    const QString status = page->lblFindStatus->text();
    rig.msg.shown.clear();
    rig.mm.log.clear();

    rig.msg.answers = {MsgAnswer::No};
    findTracks();
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0], ReplaceQuestion);
    EXPECT_EQ(extents(), placed);
    EXPECT_EQ(page->lblFindStatus->text(), status);
    EXPECT_TRUE(rig.mm.log.isEmpty());

    rig.msg.answers = {MsgAnswer::Yes};
    findTracks();
    EXPECT_EQ(rig.msg.shown.size(), 2u);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(page->lblFindStatus->text(), "Found 4 tracks.");
    expectOrdinaryMarkers();
}

INSTANTIATE_TEST_SUITE_P(Placed, ReplaceQuestionTest, ::testing::Range(0, 4));

TEST_F(FindTracksPageTest, TheTracksBoxTakesACountOrNothing)
{
    record(cassette());
    struct Case {
        const char* typed;
        int markers;
        const char* status;
    };
    for (const Case& c : {Case{"3", 3, "Found 3 tracks."}, Case{" 4 ", 4, "Found 4 tracks."},
                          Case{"9", 4, "Found only 4 of the 9 tracks: add the others by hand."},
                          Case{"1", 1, "One track covers the whole recording."}, Case{"", 4, "Found 4 tracks."}}) {
        page->txtTrackCount->setText(c.typed);
        rig.msg.answers = {MsgAnswer::Yes}; // the markers found before go
        findTracks();
        EXPECT_EQ(count(), c.markers) << c.typed;
        EXPECT_EQ(page->lblFindStatus->text(), c.status) << c.typed;
        expectOrdinaryMarkers();
    }

    // Enter in the box finds the tracks; it does not go on to the next page.
    page->txtTrackCount->setText("2");
    rig.msg.answers = {MsgAnswer::Yes};
    QTest::keyClick(page->txtTrackCount, Qt::Key_Return);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(rig.w.CurrentScreen, 11);
    EXPECT_EQ(rig.m.TrackCount, 0); // nothing was cut

    // Anything but a whole number from 1 to 99 is refused, and nothing
    // changes.
    const auto placed = extents();
    for (const char* typed : {"0", "x", "-2", "2.5", "1e", "+3", "٣"}) {
        page->txtTrackCount->setText(QString::fromUtf8(typed));
        rig.msg.shown.clear();
        findTracks();
        ASSERT_EQ(rig.msg.shown.size(), 1u) << typed;
        EXPECT_EQ(rig.msg.shown[0],
                  (MessageRequest{"Type the number of tracks on this side, from 1 to 99, or leave the box empty to "
                                  "find them all.",
                                  "Find Tracks", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}))
            << typed;
        EXPECT_EQ(extents(), placed) << typed;
    }
}

TEST_F(FindTracksPageTest, TheWaitPointerAndAStatusShowWhileFinding)
{
    record(cassette());
    // The window is exposed once its first events have run; from then on a
    // forced repaint paints at once.
    QCoreApplication::processEvents();
    PaintWatch watch(page->lblFindStatus);
    findTracks();
    bool waiting = false;
    for (const auto& s : watch.seen)
        waiting = waiting || (s.text.startsWith("Finding tracks...") && s.pointer == Qt::WaitCursor);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(page->MousePointer, 0);
}

TEST_F(FindTracksPageTest, NoGapsOrNoMusicLeaveOneMarker)
{
    // Three songs running into each other under an audience, from the first
    // second to the last.
    trackcorpus::SideOptions o;
    o.rate = 8000;
    o.channels = 1;
    o.songs = 3;
    o.shortestSong = 20;
    o.longestSong = 30;
    o.leadIn = 0;
    o.leadOut = 0;
    record(trackcorpus::randomSide("live", trackcorpus::Kind::Live, 22, o));
    findTracks();
    ASSERT_EQ(count(), 1);
    expectOrdinaryMarkers();
    EXPECT_LT(seconds(marker(0).left), 0.1);
    EXPECT_GT(seconds(marker(0).left + marker(0).width), rig.w.WaveSeconds - 0.1);
    EXPECT_EQ(page->lblFindStatus->text(), "No gaps between songs were found: one track covers the whole recording.");

    // A recording of nothing but digital silence.
    wavfixture::Header h;
    h.channels = 1;
    h.rate = 8000;
    h.blockAlign = 2;
    h.bits = 16;
    const QString path = rig.tempFile("Silence.wav");
    ASSERT_TRUE(wavfixture::writeFile(path, wavfixture::wav(h, QByteArray(8000 * 2 * 60, '\0'))));
    loadRecording(path);
    rig.msg.answers = {MsgAnswer::Yes};
    findTracks();
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(marker(0).left, 1);
    EXPECT_EQ(marker(0).width, 29999);
    EXPECT_EQ(page->lblFindStatus->text(), "Only silence was found: one track covers the whole recording.");
}

TEST_F(FindTracksPageTest, StopsThePreviewAndReportsWhatCannotBeRead)
{
    record(cassette());
    rig.mm.command(MediaCommand::Play);
    rig.mm.log.clear();
    findTracks();
    EXPECT_EQ(rig.mm.commands().value(0), "Stop");
    const auto found = extents();

    // A recording whose format was not read.
    rig.m.Raw.Valid = false;
    rig.msg.shown.clear();
    findTracks();
    ASSERT_EQ(rig.msg.shown.size(), 1u);
    EXPECT_EQ(rig.msg.shown[0],
              (MessageRequest{"The format of the recording could not be read, so its tracks cannot be found.",
                              "Find Tracks", MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok}));
    EXPECT_EQ(extents(), found);
    rig.m.Raw.Valid = true;

    // A recording gone from the disk: the cause is told, the markers stay.
    QFile::remove(rig.m.Raw.RawSourceFile);
    rig.msg.shown.clear();
    rig.msg.answers = {MsgAnswer::Yes};
    findTracks();
    ASSERT_EQ(rig.msg.shown.size(), 2u);
    EXPECT_EQ(rig.msg.shown[0], ReplaceQuestion);
    const MessageRequest& told = rig.msg.shown[1];
    EXPECT_TRUE(told.text.startsWith("The recording could not be read, so no tracks were found.\r\n\r\nCause: "))
        << told.text.toStdString();
    EXPECT_GT(told.text.size(),
              QString("The recording could not be read, so no tracks were found.\r\n\r\nCause: ").size());
    EXPECT_EQ(told.title, "Find Tracks");
    EXPECT_EQ(told.icon, MsgIcon::Warning);
    EXPECT_EQ(extents(), found);
    EXPECT_EQ(page->lblFindStatus->text(), "");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
