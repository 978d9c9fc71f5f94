// SPDX-License-Identifier: GPL-3.0-or-later
// A saved recording that was cut short (a disk that filled up, a crash while
// the file was written), from the end of the run through the Waveform page to
// the track files, on fake devices.

#include "support/RunRig.h"

#include "support/WavFixture.h"
#include "wizard/pages/waveform/WaveformPage.h"

#include <QFile>
#include <gtest/gtest.h>

using platform::MessageRequest;

namespace {

constexpr int Rate = 8000; // 16-bit stereo: 32,000 bytes a second

QByteArray canonicalWave(quint32 claimedSeconds, int actualSeconds)
{
    wavfixture::Header h;
    h.rate = Rate;
    h.dataBytes = std::int64_t(claimedSeconds) * Rate * 4;
    // A recording cut short still claims its whole length in both sizes.
    h.riffBytes = h.dataBytes + 36;
    QByteArray samples(actualSeconds * Rate * 4, '\0');
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = char(1 + i % 251); // never silence
    return wavfixture::wav(h, samples);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(BrokenRecording, CutShortInsideItsHeaderOrItsDataNothingCrashesAndNothingIsMadeUp)
{
    const QByteArray whole = canonicalWave(10, 4);
    const struct {
        const char* what;
        QByteArray saved;
        bool analysed;
    } cases[] = {
        {"cut inside the format fields", whole.left(30), false},
        {"cut before the data size", whole.left(42), false},
        {"cut inside the data: 10 s claimed, 4 s there", whole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunRig rig(3, 0);
        // What the device leaves at the raw recording's place when it saves.
        auto note = rig.mmControl.onCommand;
        rig.mmControl.onCommand = [&](const QString& command) {
            note(command);
            if (command == QLatin1String("Save")) {
                QFile f(rig.m.RawRecordingFile);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(c.saved);
            }
        };
        rig.startTableRun();
        rig.tickToEnd();
        // The recording stays where it was saved, whatever became of it.
        EXPECT_EQ(readAll(rig.m.RawRecordingFile), c.saved);

        if (!c.analysed) {
            EXPECT_EQ(rig.msg.shown.back().text, "The wave recording is corrupted. Please try again.");
            EXPECT_EQ(rig.w.CurrentScreen, 1);
            EXPECT_EQ(rig.win().visibleScreen(), 1);
            EXPECT_TRUE(rig.win().cmdNext()->isEnabled());
            continue;
        }

        // The page believes the header: ten seconds to place markers on.
        EXPECT_EQ(rig.msg.shown.size(), 1u); // only "Ready"
        ASSERT_EQ(rig.w.CurrentScreen, 11);
        EXPECT_FLOAT_EQ(rig.w.WaveSeconds, 10.0f);
        // Marker 0 stretched by its right edge to span seconds 1 to 7.
        auto& wave = *rig.wz().parts.waveform;
        const double width = wave.markerSet().markers[0].width;
        wave.imgTrack_MouseMove(0, 1, 0, width - 20, 0);
        wave.imgTrack_MouseMove(0, 1, 0, 18000, 0);
        wave.imgTrack_MouseUp(0, 1, 0, 18000, 0);
        rig.win().cmdNext_Click();

        ASSERT_EQ(rig.w.CurrentScreen, 4);
        EXPECT_EQ(rig.msg.shown.size(), 1u);
        ASSERT_EQ(rig.m.TrackCount, 1);
        EXPECT_EQ(rig.m.TrackStart[1], 1);
        EXPECT_EQ(rig.m.TrackEnd[1], 7);
        // Seconds 1 to 4 are the recording's; 4 to 7 were never recorded and
        // are silence, not whatever follows in the file or in memory.
        const QByteArray track = readAll(rig.m.TrackFolder + "Track 1.wav");
        ASSERT_EQ(track.size(), 44 + 6 * Rate * 4);
        EXPECT_TRUE(track.mid(44, 3 * Rate * 4) == whole.mid(44 + Rate * 4, 3 * Rate * 4));
        EXPECT_TRUE(track.mid(44 + 3 * Rate * 4) == QByteArray(3 * Rate * 4, '\0'));
    }
}
