// SPDX-License-Identifier: GPL-3.0-or-later
// A tape goes from the sound server's line input to named track files and a
// started output program, through the whole wizard on its real services.

#include "e2e/RealWizard.h"
#include "e2e/TapeSignal.h"

#include "platform/widgets/LevelMeter.h"
#include "wizard/kit/Twips.h"
#include "wizard/pages/setup/RecordOptionsPage.h"
#include "wizard/pages/setup/SourceLevelPage.h"
#include "wizard/pages/tracks/TracksPage.h"
#include "wizard/pages/waveform/WaveformPage.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using e2e::Rate;
using platform::MessageRequest;
using platform::MsgAnswer;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Drags a marker's body sideways by `dx` pixels, grabbed in its middle and
// moved in small steps that keep the mouse over it, as a hand would.
void dragBody(QWidget* body, int dx)
{
    const QPoint grab(body->width() / 2, 40);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(body, grab);
    for (int left = dx; left != 0;) {
        const int step = std::clamp(left, -20, 20);
        // The body moves under the mouse, so the grab point comes back to
        // the same place on it after every step.
        QTest::mouseMove(body, grab + QPoint(step, 0));
        left -= step;
    }
    QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, grab);
}

// Drags a marker's right edge out to `width` pixels.
void dragRightEdge(QWidget* body, int width)
{
    QPoint at(body->width() - 3, 40);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
    while (at.x() < width) {
        at.setX(std::min(width, at.x() + 20));
        QTest::mouseMove(body, at);
    }
    QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, at);
}

std::string describe(const std::vector<e2e::Stretch>& stretches)
{
    std::string out;
    for (const e2e::Stretch& s : stretches) {
        char line[160];
        if (s.tapeAt)
            std::snprintf(line, sizeof line, "  frames %zu..%zu: tape from frame %zu\n", s.at, s.at + s.length,
                          *s.tapeAt);
        else if (s.length)
            std::snprintf(line, sizeof line, "  frames %zu..%zu: silence\n", s.at, s.at + s.length);
        else
            std::snprintf(line, sizeof line, "  from frame %zu: sound the tape does not hold\n", s.at);
        out += line;
    }
    return out;
}

} // namespace

TEST(EndToEnd, ATapeOnTheLineInputBecomesNamedTracksAndAHandOff)
{
    if (!e2e::haveTestServer())
        GTEST_SKIP() << "needs the private sound server (SPOOLWRIGHT_TEST_PULSE)";

    // The tape: three songs with quiet between them. The run records two
    // sides of six seconds; the tape plays on while it is turned over, so
    // the side flip leaves a hole in what is recorded, in the quiet before
    // the third song.
    const std::vector<e2e::Song> songs{{1.0, 3.5}, {4.0, 6.0}, {7.5, 11.5}};
    const std::vector<qint16> tapeSamples = e2e::tape(24.0, songs, 0x5eed1234);
    const std::vector<std::uint32_t> tapeFrames = e2e::framesOf(tapeSamples);
    const QString lineFeed = qEnvironmentVariable("SPOOLWRIGHT_FEED_LINE", QStringLiteral("feed_line"));

    e2e::RealWizard rw;
    rw.writeProgramFile("recordtime.dll", "\"Tape test (6 seconds a side)\",0.2,0.1\r\n");
    // The output program stands in as a script that notes its arguments.
    rw.writeProgramFile("output.exe", "#!/bin/sh\n"
                                      "out=\"$(dirname \"$0\")/output-args.txt\"\n"
                                      "printf '%s\\n' \"$#\" \"$@\" > \"$out.part\"\n"
                                      "mv \"$out.part\" \"$out\"\n");
    QFile::setPermissions(rw.programFile("output.exe"),
                          QFile::permissions(rw.programFile("output.exe")) | QFileDevice::ExeOwner);

    e2e::Feed tapeDeck;
    e2e::Feed levelCheck;
    rw.boxes.reply = [&](const MessageRequest& r) -> e2e::AnsweringBoxes::Reply {
        if (r.title == QLatin1String("Ready to start recording")) {
            // Play on the tape deck, then OK.
            levelCheck.stop();
            EXPECT_TRUE(tapeDeck.start(tapeSamples, lineFeed));
            return {MsgAnswer::Ok, 500};
        }
        if (r.title == QLatin1String("Flip"))
            return {MsgAnswer::Ok, 300};
        ADD_FAILURE() << "unexpected box: " << r.title.toStdString() << ": " << r.text.toStdString();
        return {r.buttons == platform::MsgButtons::YesNo ? r.defaultButton : MsgAnswer::Ok, 0};
    };

    rw.load();
    auto& w = rw.w;
    auto& m = rw.m;
    ASSERT_EQ(rw.win().visibleScreen(), 0);

    // Welcome, Cable Hookup, Volume Setup: the meter follows the input.
    rw.clickNext();
    ASSERT_EQ(rw.win().visibleScreen(), 5);
    ASSERT_TRUE(levelCheck.start(e2e::tape(8.0, {{0.0, 8.0}}, 0xabcdef), lineFeed));
    rw.clickNext();
    ASSERT_EQ(rw.win().visibleScreen(), 10);
    setup::SourceLevelPage& volume = *rw.wz().parts.sourceLevel;
    ASSERT_TRUE(e2e::RealWizard::pick(volume.cboRec, "Line-In")) << "the server's inputs were not offered";
    volume.sliRecVol->setValue(40);
    volume.sliRecVol->setValue(50); // the input's normal volume: samples pass unchanged
    EXPECT_EQ(rw.real.mixer.recordVolume(), 50);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return volume.WaveRecMeter->level(0) > platform::LevelMeter::positionOfDb(-20); }, 5000))
        << "the meter never showed the input";
    rw.clickNext();
    ASSERT_EQ(rw.win().visibleScreen(), 1);
    // The entry, the level, and the device's key (here the server's name for
    // the test input, which has no bus path or serial).
    EXPECT_EQ(readAll(rw.programFile("mixer.txt")), "\"Line-In\"\r\n50\r\n\"linein\"\r\n");

    // Record Options: the test's row, then the run with its flip.
    setup::RecordOptionsPage& options = *rw.wz().parts.recordOptions;
    ASSERT_TRUE(e2e::RealWizard::pick(options.cboRecordFrom, "Tape test (6 seconds a side)"));
    ASSERT_TRUE(rw.win().cmdNext()->isEnabled()) << options.lblRecSpace->text().toStdString();
    rw.clickNext();
    ASSERT_EQ(w.CurrentScreen, 2);
    EXPECT_EQ(w.RecordSeconds, 12);
    EXPECT_EQ(w.PauseAtSeconds, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.CurrentScreen == 11; }, 40000)) << "the run did not end";
    tapeDeck.stop();
    ASSERT_EQ(rw.win().visibleScreen(), 11);
    EXPECT_EQ(rw.boxes.titles(), (QStringList{"Ready to start recording", "Flip"}));

    // The recording is the tape as it played: perhaps a little silence while
    // the input started, then side A, then side B from where the tape had got
    // to when recording resumed. Only at the flip may the tape move on
    // without being recorded; anywhere else that is sound the recorder lost.
    // The one thing the program cannot help is a tape deck that falls behind
    // on a busy machine: the input then carries silence (deckFellBehind).
    const std::optional<QByteArray> raw = e2e::canonicalSamples(m.RawRecordingFile);
    ASSERT_TRUE(raw) << "the raw recording is no 44,100 Hz 16-bit stereo WAV";
    const std::vector<std::uint32_t> recording = e2e::framesOf(*raw);
    const std::vector<e2e::Stretch> stretches = e2e::placeOnTape(recording, tapeFrames);
    std::optional<std::size_t> tapeStart, tapeEnd;
    std::size_t jumps = 0, flipAt = 0, stalls = 0, silence = 0;
    double turnOver = 0;
    for (const e2e::Stretch& s : stretches) {
        ASSERT_TRUE(s.tapeAt || s.length > 0) << "sound the tape does not hold:\n" << describe(stretches);
        if (!s.tapeAt) {
            stalls += tapeEnd ? 1 : 0;
            silence = s.length;
            continue;
        }
        if (!tapeStart)
            tapeStart = s.tapeAt;
        if (tapeEnd && !e2e::deckFellBehind(*tapeEnd, silence, *s.tapeAt)) {
            ++jumps;
            flipAt = s.at;
            turnOver = (double(*s.tapeAt) - double(*tapeEnd)) / Rate;
        }
        tapeEnd = *s.tapeAt + s.length;
        silence = 0;
    }
    ASSERT_TRUE(tapeStart) << describe(stretches);
    ASSERT_EQ(jumps, 1u) << "the tape moves on unrecorded only where it is turned over:\n" << describe(stretches);
    std::printf("input start-up: %.3f s of silence, tape from %.3f s; the flip after %.3f s of recording, "
                "%.3f s of tape went by during it; %zu stretches of silence from the tape deck\n",
                double(stretches[0].tapeAt ? 0 : stretches[0].length) / Rate, double(*tapeStart) / Rate,
                double(flipAt) / Rate, turnOver, stalls);
    EXPECT_NEAR(double(flipAt) / Rate, 6.0, 0.5);
    EXPECT_GT(turnOver, 0.25); // the box was open for 0.3 s
    EXPECT_NEAR(double(recording.size()) / Rate, 12.0, 0.6);
    EXPECT_FLOAT_EQ(w.WaveSeconds, float(double(recording.size()) / Rate));

    // What recording frame j is on the tape (0 for silence and beyond).
    auto expectedFrame = [&](std::size_t j) -> std::uint32_t {
        for (const e2e::Stretch& s : stretches)
            if (j >= s.at && j < s.at + s.length)
                return s.tapeAt ? tapeFrames[*s.tapeAt + (j - s.at)] : 0;
        return 0;
    };

    // Waveform: marker 0 moved over the first song, two more added and moved
    // over the other two, each stretched by its right edge.
    waveform::WaveformPage& wave = *rw.wz().parts.waveform;
    QCoreApplication::processEvents();
    const double twipsPerSecond = wave.canvasScaleWidth() / w.WaveSeconds;
    auto px = [&](double seconds) { return app::twipsToPixels(seconds * twipsPerSecond); };
    dragBody(wave.markers[0]->imgTrack, px(0.3) - wave.markers[0]->imgTrack->x());
    dragRightEdge(wave.markers[0]->imgTrack, px(3.0));
    QTest::mouseClick(wave.cmdWaveformAddTrack, Qt::LeftButton);
    ASSERT_EQ(wave.markers.size(), 2u);
    dragBody(wave.markers[1]->imgTrack, px(3.4) - wave.markers[1]->imgTrack->x());
    dragRightEdge(wave.markers[1]->imgTrack, px(2.4));
    QTest::mouseClick(wave.cmdWaveformAddTrack, Qt::LeftButton);
    ASSERT_EQ(wave.markers.size(), 3u);
    dragBody(wave.markers[2]->imgTrack, px(6.2) - wave.markers[2]->imgTrack->x());
    dragRightEdge(wave.markers[2]->imgTrack, px(4.6));
    const auto extents = wave.markerExtents();
    ASSERT_EQ(extents.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        std::printf("marker %zu: %.2f s for %.2f s\n", k, extents[k].left / twipsPerSecond,
                    extents[k].width / twipsPerSecond);
    EXPECT_NEAR(extents[0].left / twipsPerSecond, 0.3, 0.1);
    EXPECT_NEAR(extents[2].left / twipsPerSecond, 6.2, 0.1);
    EXPECT_NEAR(extents[2].width / twipsPerSecond, 4.6, 0.1);

    // Next: the markers become tracks of whole seconds, cut from the
    // recording.
    rw.clickNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.CurrentScreen == 4; }, 10000));
    ASSERT_EQ(m.TrackCount, 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(testing::Message() << "track " << i);
        const auto& e = extents[std::size_t(i - 1)];
        EXPECT_LE(std::abs(m.TrackStart[i] - w.WaveSeconds * e.left / wave.canvasScaleWidth()), 0.5);
        const std::optional<QByteArray> samples
            = e2e::canonicalSamples(m.TrackFolder + QStringLiteral("Track %1.wav").arg(i));
        ASSERT_TRUE(samples);
        const std::size_t from = std::size_t(m.TrackStart[i]) * Rate;
        const std::size_t frames = std::size_t(m.TrackEnd[i] - m.TrackStart[i]) * Rate;
        const std::vector<std::uint32_t> got = e2e::framesOf(*samples);
        ASSERT_EQ(got.size(), frames);
        std::size_t wrong = 0;
        std::size_t firstWrong = 0;
        for (std::size_t j = 0; j < frames; ++j) {
            if (got[j] != expectedFrame(from + j) && wrong++ == 0)
                firstWrong = j;
        }
        EXPECT_EQ(wrong, 0u) << "first at frame " << firstWrong << " of the track";
    }

    // Tracks: each renamed by a right-click, the title typed.
    tracks::TracksPage& list = *rw.wz().parts.tracks;
    const QStringList names{"Morning Song", "Interlude, Take 2", "Finale"};
    for (int r = 0; r < 3; ++r) {
        QTest::mouseClick(list.rows[std::size_t(r)]->lblTrackName, Qt::RightButton);
        QLineEdit* box = list.rows[std::size_t(r)]->txtTrackName;
        ASSERT_TRUE(box->isVisibleTo(list.picTracks)) << r;
        QTest::keyClicks(box, names[r]);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(list.trackName(r), names[r]);
    }
    list.txtRecordingTitle->selectAll();
    QTest::keyClicks(list.txtRecordingTitle, "Side A/B: Live");
    EXPECT_EQ(list.txtRecordingTitle->text(), "Side A/B: Live");

    // Next: the playlist, the raw recording gone, the output program started
    // with the playlist, and the wizard ends at once.
    const QString rawPath = m.RawRecordingFile;
    const QString playlist = m.TrackFolder + "Side AB Live.txt";
    rw.clickNext();
    EXPECT_EQ(rw.kernel.endCalls, 1);
    EXPECT_TRUE(rw.win().ended());
    EXPECT_FALSE(QFile::exists(rawPath));
    QByteArray want = "\"Side A/B: Live\"\r\n";
    for (int i = 1; i <= 3; ++i)
        want += "\"" + names[i - 1].toLocal8Bit() + "\",\"" + QFile::encodeName(m.TrackFolder) + "Track "
                + QByteArray::number(i) + ".wav\"\r\n";
    EXPECT_EQ(readAll(playlist), want);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(rw.programFile("output-args.txt")); }, 10000))
        << "the output program did not run";
    EXPECT_EQ(readAll(rw.programFile("output-args.txt")), "2\n--\n" + QFile::encodeName(playlist) + "\n");
    // The tracks have a folder of their own inside the work folder.
    EXPECT_TRUE(m.TrackFolder.startsWith(rw.tempDir.path() + "/Tracks-")) << m.TrackFolder.toStdString();
    EXPECT_EQ(rw.boxes.titles(), (QStringList{"Ready to start recording", "Flip"}));
    // The boxes the user saw carried the program's texts.
    ASSERT_EQ(rw.boxes.seen.size(), 2u);
    EXPECT_EQ(rw.boxes.seen[0].text, "1 Rewind the tape.\n\n2 Press Play on your tape player.\n\n3 Press OK.");
    EXPECT_EQ(rw.boxes.seen[1].title, "Flip");
}
