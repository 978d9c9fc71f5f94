// SPDX-License-Identifier: GPL-3.0-or-later
// Photographs the Save Tracks window's Clean-up group, for the README: a
// record's track of a chord with clicks on it, Remove clicks and the rumble
// filter chosen, and an excerpt made by Listen with the marks of the clicks
// the clean-up repaired. Nothing is played: the picture needs no sound.
//
//   spoolwright_export_screens OUTPUT_FOLDER [POINT_SIZE [dark]]
#include "exporter/core/Playlist.h"
#include "exporter/ui/CleanupPanel.h"
#include "exporter/ui/ExportWindow.h"

#include "support/ExporterFixtures.h"
#include "support/Schemes.h"
#include "support/ServiceFakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void settle(int ms = 100)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Thirty seconds of a swelling chord with a click of a few samples every
// 0.7 s, sharper on the left groove wall than on the right.
fixtures::Audio clickedChord()
{
    fixtures::Audio a;
    const int frames = 44100 * 30;
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const double swell = 0.35 + 0.25 * std::sin(2 * M_PI * 0.2 * t);
        const double v = swell
                         * (std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t)
                            + 0.4 * std::sin(2 * M_PI * 329.6 * t))
                         / 2.0;
        const int sinceClick = i % 30870;
        const double click = sinceClick < 6 ? (sinceClick % 2 ? -0.7 : 0.8) : 0.0;
        a.samples.push_back(int(std::lround(std::clamp(v + click, -1.0, 1.0) * 32000)));
        a.samples.push_back(int(std::lround(std::clamp(v + click * 0.4, -1.0, 1.0) * 32000)));
    }
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: spoolwright_export_screens OUTPUT_FOLDER [POINT_SIZE [dark]]\n");
        return 2;
    }
    schemes::applyFromArguments(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir temp;
    const QString track = temp.filePath("Track 1.wav");
    fixtures::writeWav(track, clickedChord());
    const QString playlistFile = temp.filePath("Side A.txt");
    QFile f(playlistFile);
    if (f.open(QIODevice::WriteOnly))
        f.write(fixtures::playlistBytes("Side A", {"Intro"}, {track}));
    f.close();
    const exporter::PlaylistResult list = exporter::readPlaylist(playlistFile);
    if (!list.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(list.error));
        return 1;
    }

    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    exporter::ExportWindow window(list.playlist, msg, shell, temp.filePath("Music"));
    window.show();
    exporter::CleanupPanel& panel = *window.cleanup;
    panel.setSettings({exporter::ClickStrength::Normal, exporter::HumMode::Off, true});
    panel.fromSlider->setValue(400);
    // The excerpt, its marks and its count, without playing it.
    panel.chooseOutput = [] { return QAudioDevice(); };
    panel.listenButton->click();
    settle();

    const QString path = QDir(out).filePath("cleanup.png");
    const bool ok = panel.grab().save(path);
    std::printf("cleanup: %s\n", ok ? qPrintable(path) : "failed");
    // The whole window, for a look at how the group sits in it.
    if (qEnvironmentVariableIsSet("SPOOLWRIGHT_SHOOT_WINDOW"))
        window.grab().save(QDir(out).filePath("save-tracks.png"));
    return ok ? 0 : 1;
}
