// SPDX-License-Identifier: GPL-3.0-or-later
// Photographs every page of the wizard with real content, for the README.
// It drives the real window on the test fakes: the meter is fed a tone, the
// recording page is caught in the middle of a run, a generated recording of
// three songs is drawn with three markers on it, and the tracks are cut for
// real into the temporary folder and named.
//
//   spoolwright_screens OUTPUT_FOLDER [POINT_SIZE [dark]]
//
// POINT_SIZE sets the application's font size, to see the pages as a desktop
// with larger type shows them; "dark" gives the application a dark colour
// scheme, as a desktop's dark theme does.
#include "support/Schemes.h"
#include "support/WavFixture.h"
#include "support/WizardRig.h"
#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/tracks/SplittingTracksPage.h"
#include "wizard/pages/tracks/TracksPage.h"
#include "wizard/pages/waveform/WaveformPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

void settle(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool shoot(WizardRig& rig, const QString& folder, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(name + ".png");
    const bool ok = rig.win().grab().save(path);
    std::printf("%s: %s\n", qPrintable(name), ok ? qPrintable(path) : "failed");
    return ok;
}

// Interleaved 16-bit stereo of a chord with a slow swell, `frames` long.
std::vector<qint16> tone(int frames, double level, int offset = 0)
{
    std::vector<qint16> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i + offset) / 44100.0;
        const double v = level
                         * (0.6 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 330 * t)
                            + 0.1 * std::sin(2 * M_PI * 440 * t));
        s[2 * i] = qint16(v * 32767);
        s[2 * i + 1] = qint16(v * 0.9 * 32767);
    }
    return s;
}

struct Song {
    double start, length;
};

// A canonical 16-bit stereo WAV of songs with quiet gaps between them: each
// song swells and fades, with a little hiss everywhere as a tape has.
bool writeRecording(const QString& path, const std::vector<Song>& songs, double seconds)
{
    const int rate = 44100;
    const qint64 frames = qint64(seconds * rate);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The samples follow in blocks, so the header goes first with the sizes
    // they will add up to.
    wavfixture::Header h;
    h.rate = rate;
    h.dataBytes = quint32(frames * 4);
    h.riffBytes = 36 + h.dataBytes;
    f.write(wavfixture::wav(h, {}));
    quint32 noise = 12345;
    std::vector<qint16> block;
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (size_t k = 0; k < songs.size(); ++k) {
            const Song& s = songs[k];
            if (t < s.start || t > s.start + s.length)
                continue;
            const double u = t - s.start;
            const double env = std::min({1.0, u / 1.5, (s.length - u) / 3.0}) * (0.75 + 0.25 * std::sin(u * 0.9));
            const double f0 = 110.0 * (k + 2);
            v += env
                 * (0.5 * std::sin(2 * M_PI * f0 * t) + 0.25 * std::sin(2 * M_PI * f0 * 1.5 * t)
                    + 0.15 * std::sin(2 * M_PI * f0 * 2.02 * t) * std::sin(u * 7));
        }
        noise = noise * 1664525u + 1013904223u;
        v += (double(noise >> 16) / 65536.0 - 0.5) * 0.01;
        block.push_back(qint16(std::clamp(v, -1.0, 1.0) * 26000));
        block.push_back(qint16(std::clamp(v * 0.92, -1.0, 1.0) * 26000));
        if (block.size() >= 65536) {
            f.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * 2));
            block.clear();
        }
    }
    f.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * 2));
    return f.error() == QFile::NoError;
}

// Drags marker k so that it covers [left, left + width) in canvas twips, in
// small steps as a hand on the mouse would: the body follows the mouse, so
// the grab point stays under it.
void placeMarker(waveform::WaveformPage& page, int k, double left, double width)
{
    const double grab = 500;
    page.imgTrack_MouseMove(k, 1, 0, grab, 100);
    for (int guard = 0; guard < 1000; ++guard) {
        const double d = left - page.markerExtents()[size_t(k)].left;
        if (std::abs(d) < 1)
            break;
        page.imgTrack_MouseMove(k, 1, 0, grab + std::clamp(d, -150.0, 150.0), 100);
    }
    page.imgTrack_MouseMove(k, 0, 0, grab, 100); // button released: the drag ends
    for (int guard = 0; guard < 1000; ++guard) {
        const double w = page.markerExtents()[size_t(k)].width;
        if (std::abs(width - w) < 1)
            break;
        page.imgTrack_MouseMove(k, 1, 0, w + std::clamp(width - w, -50.0, 50.0), 100);
    }
    page.imgTrack_MouseUp(k, 1, 0, 0, 0);
    const auto now = page.markerExtents()[size_t(k)];
    if (std::getenv("SCREENS_DEBUG"))
        std::fprintf(stderr, "marker %d: wanted %.0f+%.0f, got %.0f+%.0f\n", k, left, width, now.left, now.width);
}

// Takes a picture of the window from the screen at the first repaint for
// which `when` holds: what the screen shows then is the window as it was last
// drawn, before that repaint.
class SplitShot : public QObject {
public:
    SplitShot(QWidget& window, std::function<bool()> when) : window_(window), when_(std::move(when))
    {
        window_.installEventFilter(this);
    }
    QPixmap shot;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint && shot.isNull() && when_())
            shot = window_.screen()->grabWindow(window_.winId());
        return false;
    }

private:
    QWidget& window_;
    std::function<bool()> when_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: spoolwright_screens OUTPUT_FOLDER [POINT_SIZE [dark]]\n");
        return 2;
    }
    schemes::applyFromArguments(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;

    WizardRig rig;
    // A sound card with a line input and a CD input, as most have.
    rig.mixer.accepted = {1, 5};
    rig.load();
    auto& win = rig.win();
    ok &= shoot(rig, out, "welcome");

    win.cmdNext_Click();
    ok &= shoot(rig, out, "cable-hookup");

    win.cmdNext_Click();
    // A tone at about -8 dB, fed in the small blocks a sound card delivers.
    for (int i = 0; i < 40; ++i) {
        rig.meterIn.feed(tone(1024, 0.4 + 0.05 * std::sin(i * 0.4), i * 1024));
        settle(10);
    }
    ok &= shoot(rig, out, "volume-setup");

    win.cmdNext_Click();
    ok &= shoot(rig, out, "record-options");

    // A run caught after 12 minutes and 34 seconds.
    win.cmdNext_Click();
    auto* run = rig.wz().parts.recording;
    run->timRecord->stop();
    for (int i = 0; i < 754; ++i)
        run->timRecord_Timer();
    run->timRecord->stop();
    for (int i = 0; i < 12; ++i) {
        rig.recIn.feed(tone(1024, 0.5, i * 1024));
        settle(5);
    }
    if (run->imgRec->isHidden())
        run->imgRec->show();
    ok &= shoot(rig, out, "recording");

    // The same run told that the server dropped sound a minute earlier.
    rig.mmControl.lost = {platform::MediaRecorder::LostSound{qint64(693) * 44100, 693000, 1200}};
    run->timRecord_Timer();
    run->timRecord->stop();
    ok &= shoot(rig, out, "recording-lost-sound");
    rig.mmControl.lost.clear();

    // The run is kept: the recording is three songs with gaps between them.
    const std::vector<Song> songs{{2.0, 52.0}, {57.5, 61.0}, {122.0, 44.0}};
    if (!writeRecording(rig.m.RawRecordingFile, songs, 170.0)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(rig.m.RawRecordingFile));
        return 1;
    }
    rig.msg.answers.clear();
    run->LoadRecording();
    auto* wave = rig.wz().parts.waveform;
    const double sw = wave->canvasScaleWidth();
    const double secs = rig.w.WaveSeconds > 0 ? rig.w.WaveSeconds : 170.0;
    wave->cmdWaveformAddTrack_Click();
    wave->cmdWaveformAddTrack_Click();
    for (int k = 2; k >= 0; --k) {
        const Song& s = songs[size_t(k)];
        placeMarker(*wave, k, (s.start - 0.3) / secs * sw, (s.length + 0.9) / secs * sw);
    }
    wave->imgTrack_MouseUp(1, 1, 0, 0, 0);
    // Scrolled to where the first song ends and the second begins.
    wave->Slider->setValue(22);
    ok &= shoot(rig, out, "waveform");

    // The same page with a mark where the server dropped sound, in the gap
    // between the first two songs and in the second song.
    rig.m.LostSoundFrames = {qint64(55.0 * rig.w.WaveSampleRate), qint64(70.0 * rig.w.WaveSampleRate)};
    wave->LoadWaveFormFileData(rig.m.RawRecordingFile);
    wave->Slider->setValue(22);
    ok &= shoot(rig, out, "waveform-lost-sound");
    rig.m.LostSoundFrames.clear();

    // The split page as the real cut shows it, with its buttons as the cut
    // sets them. No event is handled while the tracks are written, so the
    // picture is taken from the screen at the window's next repaint, which
    // comes with the next track's caption: the screen then still holds the
    // page as it was drawn for track 2.
    auto* splitting = rig.wz().parts.splitting;
    splitting->imgSplit->show();
    SplitShot split(
        win, [splitting] { return splitting->lblSplitStatus->text() == QLatin1String("Copying track 3 of 3."); });
    win.cmdNext_Click();
    const QString splitPath = QDir(out).filePath("splitting-tracks.png");
    const bool splitOk = !split.shot.isNull() && split.shot.save(splitPath);
    std::printf("splitting-tracks: %s\n", splitOk ? qPrintable(splitPath) : "failed");
    ok &= splitOk;

    auto* tracks = rig.wz().parts.tracks;
    const char* names[] = {"Side A - Opening Song", "Harbour Lights", "Long Way Home"};
    for (int r = 0; r < 3 && r < int(tracks->rows.size()); ++r)
        tracks->setTrackName(r, QString::fromUtf8(names[r]));
    tracks->txtRecordingTitle->setText(QStringLiteral("Summer Mixtape 1987"));
    ok &= shoot(rig, out, "tracks");
    return ok ? 0 : 1;
}
