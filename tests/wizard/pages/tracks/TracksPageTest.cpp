// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/tracks/TracksPage.h"
#include "support/WavFixture.h"
#include "support/WizardRig.h"
#include "wizard/kit/Twips.h"
#include "wizard/pages/tracks/SplittingTracksPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <cstdlib>

#include <gtest/gtest.h>

using platform::MediaDevice;
using platform::MsgIcon;
using tracks::MarkerSpan;
using tracks::TrackBounds;

namespace {

// The current track's green, in the shade that reads on the list.
bool isGreen(const QColor& c) { return c.hslSaturation() > 100 && std::abs(c.hslHue() - 120) <= 20; }

// A wizard on fakes that stands on the Waveform page with a recording of
// `seconds` seconds of 8-bit mono at 8,000 Hz: small files, real cutting.
// Markers are given in canvas units on a canvas 30,000 wide; with the
// default 30 seconds, 1,000 units are one second.
struct TracksRig {
    // It has to be declared before the two references. Members are initialised in declaration
    // order, and both references are bound to pages reached through this rig.
    WizardRig rig;
    tracks::SplittingTracksPage& split;
    tracks::TracksPage& page;
    // The whole file as written: a 44-byte header, then one byte per sample. Second n of the
    // recording starts at byte 44 + n * 8000, which lets a test compare a track file with a slice
    // of this.
    QByteArray rawBytes;
    // Counts the button's clicked signal, not calls of cmdNext_Click(), so cut() leaves it at 0
    // and a later count comes from a key or mouse click that reached the button.
    int nextClicks = 0;

    // The two lengths are separate: `seconds` is what the wizard takes the recording to last when
    // it converts markers, `recordedSeconds` is how much sound the file really holds. The comma
    // expression in the first initialiser runs rig.load() before the splitting page is
    // dereferenced, and `page`, declared later, is bound after that.
    explicit TracksRig(float seconds = 30, int recordedSeconds = 30)
        : split((rig.load(), *rig.wz().parts.splitting)), page(*rig.wz().parts.tracks)
    {
        // Qt gives the keyboard focus only to widgets in the active window. The rename tests check
        // hasFocus() and end renames by moving the focus, so they depend on this.
        QApplication::setActiveWindow(&rig.win());
        const int rate = 8000;
        QByteArray data(recordedSeconds * rate, '\0');
        // The i / rate term makes the seconds distinguishable. With i * 7 alone the bytes would
        // repeat every 256 samples, and four seconds are 32,000 = 125 * 256 samples, so a track
        // cut exactly four seconds off would still compare equal. With the term, those bytes
        // differ by 4.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + i / rate);
        wavfixture::Header h;
        h.channels = 1;
        h.rate = rate;
        h.blockAlign = 1;
        h.bits = 8;
        rawBytes = wavfixture::wav(h, data);
        rig.m.RawRecordingFile = rig.tempFile("RawRecording.wav");
        QFile f(rig.m.RawRecordingFile);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rawBytes);
        f.close();

        // Filled in by hand in place of an analysis of the file, so these values must agree with
        // the header written above: one channel of 8 bits is 1 byte per sample block, and the
        // samples start after 44 bytes.
        RecordingFormat& raw = rig.m.Raw;
        raw.RawSourceFile = rig.m.RawRecordingFile;
        raw.RawChannelMode = "Mono";
        raw.RawSampleRate = rate;
        raw.RawBlockAlign = 1;
        raw.RawBitsPerSample = 8;
        raw.RawDataOffset = 44;
        raw.Valid = true;

        rig.w.WaveSeconds = seconds;
        rig.w.RecordingMade = True16;
        // The screens are hidden before frame 11 is shown, so that it is the one visible.
        // CurrentScreen is the wizard's own record and has to be set to match, since expectPage()
        // compares both.
        rig.win().HideScreens();
        rig.win().fraScreen(11)->show();
        rig.w.CurrentScreen = 11;
        rig.win().cmdBack()->setEnabled(false);
        rig.win().cmdNext()->setEnabled(true);
        rig.win().cmdCancel()->setEnabled(true);
        // The lambda keeps `this`, so a rig must stay where it was built. The tests hold it as a
        // local variable and hand it on by reference.
        QObject::connect(rig.win().cmdNext(), &QPushButton::clicked, [this] { ++nextClicks; });
    }

    // Next on the Waveform page with these markers.
    void cut(std::vector<MarkerSpan> markers, double scaleWidth = 30000)
    {
        // Replaces the source of the marker layout, so the positions do not depend on a drawn
        // canvas. The markers are captured by value because the function outlives this call: a
        // second Next, as after a failed cut, asks it again and gets the same markers.
        split.markerLayout = [markers, scaleWidth] {
            return tracks::SplittingTracksPage::MarkerLayout{markers, scaleWidth};
        };
        // Calls the handler directly instead of clicking the button, which keeps nextClicks at 0.
        rig.win().cmdNext_Click();
    }

    // Tracks of the given lengths in seconds, one after the other.
    void cutSeconds(std::initializer_list<double> lengths)
    {
        // Each marker begins where the one before it ends. {3, 4, 5} gives lefts of 0, 3000 and
        // 7000 with widths of 3000, 4000 and 5000.
        std::vector<MarkerSpan> markers;
        double at = 0;
        for (double len : lengths) {
            markers.push_back({at * 1000, len * 1000});
            at += len;
        }
        cut(markers);
    }

    // Files count from 1 and rows from 0: row 0 belongs to "Track 1.wav".
    QString trackFile(int n) const { return rig.tempFile(QStringLiteral("Track %1.wav").arg(n)); }
    // `from` is the size of the log noted before an action, so the result holds just the lines
    // which that action added.
    QStringList playerLogSince(int from) const { return rig.mmControl.log.mid(from); }
    QColor colourOf(QLabel* label) const { return label->palette().color(QPalette::WindowText); }
    // Both labels of the row have to be green. A row with only its name or only its length
    // recoloured does not count as current.
    bool isCurrent(int row) const
    {
        return isGreen(colourOf(page.rows[row]->lblTrackName)) && isGreen(colourOf(page.rows[row]->lblTrackLength));
    }
    // Compares the recorded screen number and the frame really on show, as one could change
    // without the other.
    void expectPage(int index)
    {
        EXPECT_EQ(rig.w.CurrentScreen, index);
        EXPECT_EQ(rig.win().visibleScreen(), index);
    }
};

// The player's lines for SetCurrentTrack on track n, then for playing it from
// second `from`.
QStringList selectLines(const TracksRig& t, int n) { return {"Stop", "Close", "FileName=" + t.trackFile(n), "Open"}; }
// The start is in milliseconds, as the player's From line has it: second 43 is 43000. The file is
// closed and opened again before playing, even if the same track was just selected.
QStringList playLines(const TracksRig& t, int n, int fromMs)
{
    return {"Stop", "Close", "FileName=" + t.trackFile(n), "Open", QStringLiteral("From=%1").arg(fromMs), "Play"};
}

} // namespace

TEST(TrackBounds, RoundEachEdgeAndLengthHalfToEven)
{
    struct Case {
        double left, width, scale;
        float seconds;
        int start, end;
    };
    const Case cases[] = {
        {1500, 1500, 30000, 30, 2, 4},  // 1.5 s + 1.5 s: start 2, length 2
        {500, 2500, 30000, 30, 0, 2},   // 0.5 s + 2.5 s: start 0, length 2
        {3500, 500, 30000, 30, 4, 4},   // 3.5 s + 0.5 s: a length of 0
        {3120, 2175, 30000, 60, 6, 10}, // 6.24 s + 4.35 s
        {3120, 2175, 0, 60, 0, 0},      // nothing drawn yet: no width to divide by
    };
    for (const Case& c : cases) {
        const auto b = TrackBounds({{c.left, c.width}}, c.scale, c.seconds);
        // An assertion that stops the test, because element 0 is read next.
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].start, c.start) << c.left << " " << c.width;
        EXPECT_EQ(b[0].end, c.end) << c.left << " " << c.width;
    }
}

TEST(TrackList, OneMarkerGivesOneTrackOnTheTracksPage)
{
    // With 60 seconds on 30,000 units, 500 units are one second: the marker starts at 3120 / 500 =
    // 6.24 s and is 2175 / 500 = 4.35 s long. The file must hold 60 seconds too, or seconds 6 to
    // 10 would not match what the wizard assumes.
    TracksRig t(60, 60);
    t.cut({{3120, 2175}});

    t.expectPage(4);
    EXPECT_FALSE(t.rig.win().cmdBack()->isEnabled());
    EXPECT_TRUE(t.rig.win().cmdNext()->isEnabled());
    EXPECT_TRUE(t.rig.win().cmdCancel()->isEnabled());
    // A null override cursor means that no wait pointer was left behind by the cut.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_EQ(t.rig.m.TrackCount, 1);
    // Element 0 is a filler: track n is kept at index n, so one track makes two elements.
    EXPECT_EQ(t.rig.m.TrackStart, (std::vector<std::int16_t>{0, 6}));
    EXPECT_EQ(t.rig.m.TrackEnd, (std::vector<std::int16_t>{0, 10}));
    EXPECT_EQ(t.page.rowCount(), 1);
    EXPECT_EQ(t.page.trackName(0), "Track 1");
    EXPECT_EQ(t.page.rows[0]->lblTrackLength->text(), "0:04");
    EXPECT_EQ(t.page.lblTotalTracks->text(), "1 Items");
    EXPECT_EQ(t.page.lblTotalTime->text(), "0:04");
    EXPECT_TRUE(t.page.vsTracks->isHidden());
    EXPECT_TRUE(t.isCurrent(0));
    EXPECT_TRUE(t.page.rows[0]->chkSelTrack->isHidden());
    EXPECT_TRUE(t.page.rows[0]->chkSelTrack->isChecked());
    EXPECT_EQ(t.page.rows[0]->lblTrackName->toolTip(), "Track Name");
    EXPECT_EQ(t.page.rows[0]->lblTrackLength->toolTip(), "Track Length");

    // The track file holds seconds 6 to 10 of the recording.
    QFile track(t.trackFile(1));
    ASSERT_TRUE(track.open(QIODevice::ReadOnly));
    const QByteArray bytes = track.readAll();
    EXPECT_EQ(bytes.size(), 44 + 4 * 8000);
    // Comparing inside EXPECT_TRUE reports a mismatch as a plain failure, without printing two
    // blocks of 32,000 bytes. The slice starts 48,000 bytes into the samples, at second 6.
    EXPECT_TRUE(bytes.mid(44) == t.rawBytes.mid(44 + 6 * 8000, 4 * 8000));

    EXPECT_EQ(t.split.lblSplitStatus->text(), "Copying track 1 of 1.");
    EXPECT_EQ(t.split.barSplit->maximum(), 1);
    EXPECT_EQ(t.split.barSplit->value(), 1);

    // Track 1 is made current, then the player is stopped and closed, and
    // only then is the completion notification switched on.
    const QStringList log = t.rig.mmControl.log;
    // Just the end of the log is compared, so lines logged earlier, while the wizard was being set
    // up, do not matter.
    const QStringList tail = selectLines(t, 1) + QStringList({"Stop", "Close", "UpdateInterval=250", "Notify=1"});
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.mid(log.size() - tail.size()), tail);
    EXPECT_EQ(t.rig.mmControl.mode(), MediaDevice::ModeNotOpen);
    EXPECT_EQ(t.page.lblPlayProgress->text(), "0:00");
    // The slider counts whole seconds, so its maximum is the track's rounded length.
    EXPECT_EQ(t.page.Slider1->maximum(), 4);
    EXPECT_EQ(t.page.Slider1->value(), 0);
    EXPECT_TRUE(t.rig.msg.shown.empty());
}

TEST(TrackList, TotalIsTheSumOfTheRoundedLengths)
{
    TracksRig t;
    // Two tracks of 2.5 s each: 2 + 2 seconds, not the 5 they span.
    t.cut({{0, 2500}, {3000, 2500}});
    EXPECT_EQ(t.page.rows[0]->lblTrackLength->text(), "0:02");
    EXPECT_EQ(t.page.rows[1]->lblTrackLength->text(), "0:02");
    EXPECT_EQ(t.page.lblTotalTime->text(), "0:04");
    EXPECT_EQ(t.page.lblTotalTracks->text(), "2 Items");
    // The second marker starts at 3.0 s and its 2.5 s round to 2, which puts its end at 5 although
    // the marker reaches 5.5 s.
    EXPECT_EQ(t.rig.m.TrackStart, (std::vector<std::int16_t>{0, 0, 3}));
    EXPECT_EQ(t.rig.m.TrackEnd, (std::vector<std::int16_t>{0, 2, 5}));
}

// With n rows the bar's maximum is (n + 1) * 275 - 1335 twips, which is 1650 - 1335 = 315 for five
// rows. The 0 in the case of four rows is not compared, since the maximum is looked at only where
// the bar is shown.
TEST(TrackList, ScrollBarAppearsFromTheFifthRow)
{
    struct Case {
        int rows;
        bool scrollBar;
        int maximum;
    };
    for (const Case c : {Case{4, false, 0}, Case{5, true, 315}}) {
        SCOPED_TRACE(c.rows);
        TracksRig t;
        std::vector<MarkerSpan> markers;
        for (int i = 0; i < c.rows; ++i)
            markers.push_back({i * 2000.0, 1000});
        t.cut(markers);
        ASSERT_EQ(t.page.rowCount(), c.rows);
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(t.page.trackName(r), QStringLiteral("Track %1").arg(r + 1));
            EXPECT_EQ(t.page.rows[r]->lblTrackName->y(), app::twipsToPixels(r * 275));
            EXPECT_EQ(t.isCurrent(r), r == 0);
        }
        EXPECT_EQ(!t.page.vsTracks->isHidden(), c.scrollBar);
        if (c.scrollBar) {
            EXPECT_EQ(t.page.vsTracks->maximum(), c.maximum);
            // The rows follow the scroll bar.
            t.page.vsTracks->setValue(c.maximum);
            // Scrolled to the end, the fifth row has its top at 1100 - 315 = 785 twips. The
            // subtraction is done in twips before the conversion, so that rounding to pixels
            // happens once.
            EXPECT_EQ(t.page.rows[4]->lblTrackName->y(), app::twipsToPixels(4 * 275 - c.maximum));
        }
    }
}

// Row 149 lies at 149 * 275 = 40,975 twips and the scroll range ends at 40,190, both above 32,767,
// the largest signed 16-bit value. Scrolled to the end, row 0 stands at -40,190, below the
// smallest one, while row 149 is back at 785.
TEST(TrackList, ManyRowsKeepTheirPlacesWhereSixteenBitsWouldWrap)
{
    TracksRig t;
    t.cut({{0, 1000}});
    // The cut made the first row, so 149 more calls bring the list to 150 without cutting 150
    // files.
    for (int i = 1; i < 150; ++i)
        t.page.AddTrack();
    ASSERT_EQ(t.page.rowCount(), 150);
    // AddTrack numbers the caption by the row's index, so row 149 reads "Track 149". After a cut,
    // row r reads "Track r + 1", so the cut gives the rows their final names itself.
    EXPECT_EQ(t.page.trackName(149), "Track 149"); // AddTrack's own caption
    EXPECT_EQ(t.page.vsTracks->maximum(), 151 * 275 - 1335);
    t.page.vsTracks->setValue(t.page.vsTracks->maximum());
    EXPECT_EQ(t.page.rows[149]->lblTrackName->y(), app::twipsToPixels(149 * 275 - (151 * 275 - 1335)));
    EXPECT_EQ(t.page.rows[0]->lblTrackName->y(), app::twipsToPixels(-(151 * 275 - 1335)));
}

TEST(TrackList, RightClickWhilePlayingStopsAndOpensTheRenameBox)
{
    TracksRig t;
    t.cutSeconds({3, 4, 5});
    t.page.cmdPlayPause_Click();
    ASSERT_EQ(t.rig.mmControl.mode(), MediaDevice::ModePlaying);

    const int from = int(t.rig.mmControl.log.size());
    QTest::mouseClick(t.page.rows[1]->lblTrackName, Qt::RightButton);
    // Selecting the row stops the running track and opens the file of track 2. The rename then
    // stops and closes the player again, so nothing plays or stays open while the name is edited.
    EXPECT_EQ(t.playerLogSince(from), selectLines(t, 2) + QStringList({"Stop", "Close"}));
    EXPECT_EQ(t.rig.mmControl.mode(), MediaDevice::ModeNotOpen);
    EXPECT_EQ(t.rig.w.CurrentTrack, 1);
    EXPECT_TRUE(t.isCurrent(1));
    EXPECT_FALSE(t.isCurrent(0));

    QLineEdit* box = t.page.rows[1]->txtTrackName;
    EXPECT_FALSE(box->isHidden());
    EXPECT_TRUE(t.page.rows[1]->lblTrackName->isHidden());
    EXPECT_EQ(box->text(), "Track 2");
    EXPECT_EQ(box->selectedText(), "Track 2");
    EXPECT_TRUE(box->hasFocus());

    // Typing replaces the selected name; Enter ends the rename and stays in
    // the box: it does not click Next.
    QTest::keyClicks(box, "Side A");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(box->isHidden());
    EXPECT_FALSE(t.page.rows[1]->lblTrackName->isHidden());
    EXPECT_EQ(t.page.trackName(1), "Side A");
    EXPECT_EQ(t.nextClicks, 0);
    t.expectPage(4);
}

TEST(TrackList, EveryWayOfEndingARename)
{
    struct Case {
        const char* name;
        const char* typed;
        // Each case gets a fresh rig, passed in here, because a rename that has ended leaves the
        // name and the focus changed.
        std::function<void(TracksRig&)> finish;
        const char* expectName;
    };
    const Case cases[] = {
        {"Enter in an emptied box keeps the old name", "",
         [](TracksRig& t) { QTest::keyClick(t.page.rows[0]->txtTrackName, Qt::Key_Enter); }, "Track 1"},
        {"the focus moving elsewhere", "Intro",
         [](TracksRig& t) { t.page.txtRecordingTitle->setFocus(Qt::TabFocusReason); }, "Intro"},
        {"a click on the empty part of the list", "Intro",
         [](TracksRig& t) {
             // The two rows end at 2 * 275 = 550 twips, so a point 5 pixels above the bottom edge
             // falls on the list itself and on no row.
             QTest::mouseClick(t.page.picTracks, Qt::LeftButton, {}, QPoint(10, t.page.picTracks->height() - 5));
         },
         "Intro"},
        {"a click on the page beside the list", "Intro",
         [](TracksRig& t) { QTest::mouseClick(t.rig.win().fraScreen(4), Qt::LeftButton, {}, QPoint(5, 5)); }, "Intro"},
        {"a click on another row", "Intro",
         [](TracksRig& t) { QTest::mouseClick(t.page.rows[1]->lblTrackName, Qt::LeftButton); }, "Intro"},
        {"a right-click on another row, which opens that one", "Intro",
         [](TracksRig& t) { QTest::mouseClick(t.page.rows[1]->lblTrackName, Qt::RightButton); }, "Intro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TracksRig t;
        t.cutSeconds({3, 4});
        QTest::mouseClick(t.page.rows[0]->lblTrackName, Qt::RightButton);
        QLineEdit* box = t.page.rows[0]->txtTrackName;
        // Without an open box the keys below would prove nothing, so the case stops here.
        ASSERT_FALSE(box->isHidden());
        // Opening the box selects the whole name, so one Backspace empties it. The first case
        // types nothing afterwards and relies on this to end the rename with an empty box.
        QTest::keyClick(box, Qt::Key_Backspace); // clears the selected name
        QTest::keyClicks(box, c.typed);
        c.finish(t);
        EXPECT_TRUE(box->isHidden());
        EXPECT_FALSE(t.page.rows[0]->lblTrackName->isHidden());
        EXPECT_EQ(t.page.trackName(0), c.expectName);
        EXPECT_EQ(t.nextClicks, 0);
    }
    {
        SCOPED_TRACE("the row picked by the click becomes current, and a right-click opens its box");
        TracksRig t;
        t.cutSeconds({3, 4});
        QTest::mouseClick(t.page.rows[0]->lblTrackName, Qt::RightButton);
        // One click does two jobs: it ends the rename in row 0 and then opens the box of row 1.
        // The last case of the table checks the first half, this block the second.
        QTest::mouseClick(t.page.rows[1]->lblTrackName, Qt::RightButton);
        EXPECT_EQ(t.rig.w.CurrentTrack, 1);
        EXPECT_TRUE(t.isCurrent(1));
        EXPECT_FALSE(t.page.rows[1]->txtTrackName->isHidden());
        EXPECT_TRUE(t.page.rows[1]->txtTrackName->hasFocus());
        EXPECT_EQ(t.page.rows[1]->txtTrackName->text(), "Track 2");
    }
}

TEST(TrackList, GoingOnWhileANameIsBeingTypedKeepsTheName)
{
    struct Case {
        const char* name;
        std::function<void(TracksRig&)> goOn;
    };
    const Case cases[] = {
        {"Alt+N, the Next button's access key",
         [](TracksRig& t) { QTest::keyClick(t.page.rows[0]->txtTrackName, Qt::Key_N, Qt::AltModifier); }},
        {"a click on Next", [](TracksRig& t) { QTest::mouseClick(t.rig.win().cmdNext(), Qt::LeftButton); }},
        {"Next with the focus still in the box", [](TracksRig& t) { t.rig.win().cmdNext_Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TracksRig t;
        t.rig.writeProgramFile("output.exe", "#!/bin/sh\n");
        t.cutSeconds({3, 4});
        QTest::mouseClick(t.page.rows[0]->lblTrackName, Qt::RightButton);
        QTest::keyClicks(t.page.rows[0]->txtTrackName, "Intro");
        c.goOn(t);
        // A button's access key clicks it a moment later.
        (void)QTest::qWaitFor([&] { return !t.rig.kernel.started.empty(); }, 2000);
        // Exactly one start shows that Next was carried out, and that ending the rename did not
        // set it off a second time. The playlist is read after that.
        ASSERT_EQ(t.rig.kernel.started.size(), 1u);
        QFile playlist(t.rig.tempFile("New Recording.txt"));
        ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
        const QByteArray text = playlist.readAll();
        // Names stand between double quotes in the playlist, so the search includes the quotes and
        // matches the whole name, not a part of a longer one.
        EXPECT_TRUE(text.contains("\"Intro\"")) << text.toStdString();
        EXPECT_FALSE(text.contains("\"Track 1\"")) << text.toStdString();
    }
}

TEST(TrackList, TheWheelOverTheRowsScrollsThem)
{
    TracksRig t;
    // Eight rows, as the scroll bar appears from the fifth and the wheel needs something to
    // scroll.
    t.cutSeconds({1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_FALSE(t.page.vsTracks->isHidden());
    const int rowTop = t.page.rows[0]->lblTrackName->y();
    // One notch down over a row, as a mouse wheel gives it.
    QLabel* row = t.page.rows[1]->lblTrackName;
    const QPointF at(5, 5);
    // Qt counts wheel angles in eighths of a degree, so a usual notch of 15 degrees is 120. A
    // negative vertical value turns the wheel towards the user, which scrolls down.
    QWheelEvent notch(at, row->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As from the mouse (sendEvent would make it the program's own event, which
    // Qt passes on to no parent).
    QSpontaneKeyEvent::setSpontaneous(&notch);
    // The event goes to a label and not to the list, so the scroll bar moves only if the label
    // lets the event through to what lies behind it.
    qApp->notify(row, &notch);
    EXPECT_GT(t.page.vsTracks->value(), 0);
    EXPECT_LT(t.page.rows[0]->lblTrackName->y(), rowTop);
    // And back up, no further than the top.
    QWheelEvent up(at, row->mapToGlobal(at), QPoint(), QPoint(0, 1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    // Ten notches up against the one down, so the bar has to stop at 0. The event is sent to the
    // list directly and needs no passing on from a row, which is why sendEvent is enough here.
    QApplication::sendEvent(t.page.picTracks, &up);
    EXPECT_EQ(t.page.vsTracks->value(), 0);
    EXPECT_EQ(t.page.rows[0]->lblTrackName->y(), rowTop);
}

TEST(TrackList, DoubleQuotesNeverEnterANameOrTheTitle)
{
    TracksRig t;
    t.cutSeconds({3});
    QTest::mouseClick(t.page.rows[0]->lblTrackName, Qt::RightButton);
    QLineEdit* name = t.page.rows[0]->txtTrackName;
    QLineEdit* title = t.page.txtRecordingTitle;
    EXPECT_EQ(title->text(), "New Recording");

    // The order matters: the name comes first because its box is open for renaming, and focusing
    // the title afterwards closes it.
    for (QLineEdit* box : {name, title}) {
        SCOPED_TRACE(box == name ? "track name" : "recording title");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "Say \"Hi\"");
        EXPECT_EQ(box->text(), "Say Hi");
        // Pasted text loses all its quotes; the cursor stays after the paste.
        box->setCursorPosition(4);
        // Inserted at position 4, after "Say ". Of the six characters the two quotes are dropped,
        // so four go in and the cursor ends at 4 + 4 = 8. A filter that simply set the text anew
        // would leave the cursor at the end, at 10.
        box->insert("\"big\" ");
        EXPECT_EQ(box->text(), "Say big Hi");
        EXPECT_EQ(box->cursorPosition(), 8);
    }
    // The focus moving to the title ended the rename with the filtered name.
    EXPECT_TRUE(name->isHidden());
    EXPECT_EQ(t.page.trackName(0), "Say big Hi");
}

TEST(TrackList, DoubleClickPlaysTheTrackFromItsStart)
{
    TracksRig t;
    t.cutSeconds({3, 4, 5});
    const int from = int(t.rig.mmControl.log.size());
    // A real double-click: press, release, double-click, release. The last
    // release must not select the row again, which would stop the track.
    QTest::mouseDClick(t.page.rows[2]->lblTrackName, Qt::LeftButton);
    QTest::mouseRelease(t.page.rows[2]->lblTrackName, Qt::LeftButton);
    EXPECT_EQ(t.rig.w.CurrentTrack, 2);
    EXPECT_TRUE(t.isCurrent(2));
    const QStringList log = t.playerLogSince(from);
    // Six is the number of lines in playLines(). The check keeps the start index below from going
    // negative, and whatever selecting the row logged before them is left out of the comparison.
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log.mid(log.size() - 6), playLines(t, 3, 0));
    EXPECT_EQ(t.rig.mmControl.mode(), MediaDevice::ModePlaying);
}

TEST(TrackPlayer, PlayPauseResumesAtTheSlidersSecond)
{
    TracksRig t(100, 100);
    t.cutSeconds({70, 20});
    auto& player = t.rig.mmControl;

    int from = int(player.log.size());
    QTest::mouseClick(t.page.cmdPlayPause, Qt::LeftButton);
    EXPECT_EQ(t.playerLogSince(from), playLines(t, 1, 0));

    // Positions shown in whole seconds, ties to even.
    struct Update {
        qint32 ms;
        const char* text;
        int slider;
    };
    // 1.5 s and 2.5 s both show as 2, while 61.5 s goes up to 62, shown as "1:02". The order
    // counts as well: the last position, 42.6 s, leaves the slider at 43, from where playing
    // resumes below.
    for (const Update u : {Update{499, "0:00", 0}, Update{1500, "0:02", 2}, Update{2500, "0:02", 2},
                           Update{61500, "1:02", 62}, Update{42600, "0:43", 43}}) {
        player.currentPosition = u.ms;
        player.fireStatusUpdate();
        EXPECT_EQ(t.page.lblPlayProgress->text(), u.text) << u.ms;
        EXPECT_EQ(t.page.Slider1->value(), u.slider) << u.ms;
    }

    from = int(player.log.size());
    QTest::mouseClick(t.page.cmdPlayPause, Qt::LeftButton);
    EXPECT_EQ(t.playerLogSince(from), QStringList{"Pause"});
    EXPECT_EQ(player.mode(), MediaDevice::ModePaused);

    from = int(player.log.size());
    QTest::mouseClick(t.page.cmdPlayPause, Qt::LeftButton);
    // Resuming does not continue the paused play: the file is opened afresh and started at the
    // slider's whole second, so it goes on at 43000 ms and not at the 42600 ms where it was
    // paused.
    EXPECT_EQ(t.playerLogSince(from), playLines(t, 1, 43000));

    // Moving the slider restarts the open track at the chosen second.
    from = int(player.log.size());
    // Setting the value from code must not restart the track, since status updates move the slider
    // as well and would otherwise interrupt the playing. The triggered action counts as the
    // user's, and its page step of 10 gives From=10000. The log below holds a single restart, made
    // by the action.
    t.page.Slider1->setValue(0);
    t.page.Slider1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // No Close or Open appears here, unlike with the play button: the track is already open, so it
    // is only stopped and started at the new place.
    EXPECT_EQ(t.playerLogSince(from), (QStringList{"Stop", "From=10000", "Play"}));
    EXPECT_EQ(t.page.lblPlayProgress->text(), "0:10");

    // Stop closes the player and resets the position.
    from = int(player.log.size());
    QTest::mouseClick(t.page.cmdStop, Qt::LeftButton);
    EXPECT_EQ(t.playerLogSince(from), (QStringList{"Stop", "Close"}));
    EXPECT_EQ(t.page.lblPlayProgress->text(), "0:00");
    EXPECT_EQ(t.page.Slider1->value(), 0);
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);
}

TEST(TrackPlayer, PlaybackRunsOnFromTrackToTrackAndClosesAfterTheLast)
{
    TracksRig t;
    // The third track is shorter than half a second: a length of 0.
    t.cutSeconds({3, 4, 0.4});
    auto& player = t.rig.mmControl;
    QTest::mouseClick(t.page.cmdPlayPause, Qt::LeftButton);

    // Stop, or a play that is cut short, does not move on.
    QTest::mouseClick(t.page.cmdStop, Qt::LeftButton);
    // Only a play that ended successfully leads on to the next track. These three codes leave both
    // the current track and the closed player as they were.
    for (int code : {MediaDevice::NotifyAborted, MediaDevice::NotifySuperseded, MediaDevice::NotifyFailure})
        player.fireDone(code);
    EXPECT_EQ(t.rig.w.CurrentTrack, 0);
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);

    // Track 1 played to its end: track 2 becomes current and plays from 0.
    QTest::mouseClick(t.page.cmdPlayPause, Qt::LeftButton);
    int from = int(player.log.size());
    player.fireDone(MediaDevice::NotifySuccessful);
    EXPECT_EQ(t.rig.w.CurrentTrack, 1);
    EXPECT_TRUE(t.isCurrent(1));
    EXPECT_FALSE(t.isCurrent(0));
    EXPECT_EQ(t.page.Slider1->maximum(), 4);
    // Three steps follow each other: the finished track is stopped and closed, track 2 is
    // selected, which opens its file, and playing it then closes and opens that file once more.
    EXPECT_EQ(t.playerLogSince(from), QStringList({"Stop", "Close"}) + selectLines(t, 2) + playLines(t, 2, 0));
    EXPECT_EQ(player.mode(), MediaDevice::ModePlaying);

    player.fireDone(MediaDevice::NotifySuccessful);
    EXPECT_EQ(t.rig.w.CurrentTrack, 2);
    EXPECT_EQ(t.page.Slider1->minimum(), 0);
    // A rounded length of 0 gives the slider an empty range. The track is still reached and made
    // current like the others, not skipped.
    EXPECT_EQ(t.page.Slider1->maximum(), 0);

    // The last track played to its end: the player closes, track 3 stays.
    player.currentPosition = 300;
    player.fireStatusUpdate();
    from = int(player.log.size());
    player.fireDone(MediaDevice::NotifySuccessful);
    // No file name or Open follows, as there is no further track to select.
    EXPECT_EQ(t.playerLogSince(from), (QStringList{"Stop", "Close"}));
    EXPECT_EQ(player.mode(), MediaDevice::ModeNotOpen);
    EXPECT_EQ(t.rig.w.CurrentTrack, 2);
    EXPECT_TRUE(t.isCurrent(2));
    EXPECT_EQ(t.page.lblPlayProgress->text(), "0:00");
    EXPECT_EQ(t.page.Slider1->value(), 0);
}

TEST(TrackCut, AFailedCutGoesBackToTheWaveformWithEverythingKept)
{
    struct Case {
        const char* name;
        std::function<void(TracksRig&)> breakIt;
        // Relative to the rig's temporary folder. The message has to name this file by its full
        // path.
        QString badFile;
    };
    const Case cases[] = {
        {"the track folder cannot be written",
         [](TracksRig& t) {
             QFile f(t.rig.tempFile("plain"));
             // A plain file now bears the name used as the folder, so creating "plain/Track 1.wav"
             // beneath it fails at the first track.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             t.rig.m.TrackFolder = t.rig.tempFile("plain") + "/";
         },
         "plain/Track 1.wav"},
        {"the disk fills up at track 2", [](TracksRig& t) { ASSERT_TRUE(QFile::link("/dev/full", t.trackFile(2))); },
         "Track 2.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TracksRig t;
        // Noted before breakIt runs, since the first case overwrites the folder.
        const QString goodFolder = t.rig.m.TrackFolder;
        c.breakIt(t);
        // Marks the place in the preview player's log, so that the later check looks only at what
        // the failed cut added.
        const qsizetype previewBefore = t.rig.mm.log.size();
        t.cutSeconds({3, 4, 5});

        ASSERT_EQ(t.rig.msg.shown.size(), 1u);
        const auto& box = t.rig.msg.shown[0];
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, MsgIcon::Warning);
        EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
        EXPECT_TRUE(box.text.contains(t.rig.tempFile(c.badFile))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("Cause: ")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("click Next to try again")) << box.text.toStdString();

        t.expectPage(11);
        EXPECT_FALSE(t.rig.win().cmdBack()->isEnabled());
        EXPECT_TRUE(t.rig.win().cmdNext()->isEnabled());
        EXPECT_TRUE(t.rig.win().cmdCancel()->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The Waveform page is back as it was left: not loaded and drawn again
        // (which would put its markers back to one and reopen the preview).
        EXPECT_FALSE(t.rig.mm.log.mid(previewBefore).contains("open")) << t.rig.mm.log.join(' ').toStdString();
        QFile raw(t.rig.m.RawRecordingFile);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_TRUE(raw.readAll() == t.rawBytes);

        // Once the cause is gone, Next cuts the same markers.
        QFile::remove(t.trackFile(2));
        // Both causes are undone in every case. Removing track 2's name takes away the link to
        // /dev/full, not the device itself, and putting the folder back changes nothing where it
        // was never altered.
        t.rig.m.TrackFolder = goodFolder;
        t.rig.win().cmdNext_Click();
        t.expectPage(4);
        EXPECT_EQ(t.page.rowCount(), 3);
        EXPECT_EQ(t.page.lblTotalTime->text(), "0:12");
        // Still the one box from the failed attempt: the second cut reported nothing.
        EXPECT_EQ(t.rig.msg.shown.size(), 1u);
    }
}

TEST(TrackCut, ARecordingWithoutAReadableFormatIsNotCut)
{
    TracksRig t;
    // The other format fields keep their correct values, so the flag alone has to stop the cut.
    t.rig.m.Raw.Valid = false;
    t.cutSeconds({3});
    ASSERT_EQ(t.rig.msg.shown.size(), 1u);
    EXPECT_EQ(t.rig.msg.shown[0].title, "Error");
    EXPECT_EQ(t.rig.msg.shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(t.rig.msg.shown[0].text.contains("cannot be split into tracks"));
    t.expectPage(11);
    EXPECT_TRUE(t.rig.win().cmdNext()->isEnabled());
    // The refusal comes before any writing, so not even the first track's file is left behind.
    EXPECT_FALSE(QFile::exists(t.trackFile(1)));
}

TEST(TrackCut, SplittingPictureBlinksWithTheTimer)
{
    TracksRig t;
    EXPECT_TRUE(t.split.timSplit->isActive());
    EXPECT_EQ(t.split.timSplit->interval(), 1000);
    // The starting state is noted rather than assumed, because the test is about the change and
    // not about whether the picture starts out visible.
    const bool before = t.split.imgSplit->isHidden();
    // The handler is called directly, so the test need not wait for the 1000 ms interval. No event
    // loop runs between the calls, so the real timer cannot add a blink of its own.
    t.split.timSplit_Timer();
    EXPECT_NE(t.split.imgSplit->isHidden(), before);
    t.split.timSplit_Timer();
    EXPECT_EQ(t.split.imgSplit->isHidden(), before);
}
