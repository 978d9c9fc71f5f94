// SPDX-License-Identifier: GPL-3.0-or-later
// Photographs the Save Tracks window with a recording of four named tracks,
// to see it as users with other fonts and colour schemes do.
//
//   spoolwright_save_tracks_screens OUTPUT_FOLDER [POINT_SIZE [dark]]
//
// POINT_SIZE sets the application's font size; "dark" gives it a dark
// colour scheme.
#include "exporter/ui/ExportWindow.h"

#include "support/ExporterFixtures.h"
#include "support/Schemes.h"
#include "support/ServiceFakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: spoolwright_save_tracks_screens OUTPUT_FOLDER [POINT_SIZE [dark]]\n");
        return 2;
    }
    schemes::applyFromArguments(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir temp;
    QDir().mkpath(temp.filePath("tmp"));
    const fixtures::Recording rec = fixtures::makeRecording(
        temp.filePath("tmp"), "Summer Mixtape 1987", {"Opening Song", "Harbour Lights", "Long Way Home", "Encore"});
    const exporter::PlaylistResult list = exporter::readPlaylist(rec.playlist);
    if (!list.ok) {
        std::fprintf(stderr, "the playlist could not be read\n");
        return 1;
    }
    fakes::FakeMessageBoxes msg;
    fakes::FakeShell shell;
    exporter::ExportWindow window(list.playlist, msg, shell, temp.filePath("Music"));
    window.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString path = QDir(out).filePath("save-tracks.png");
    const bool ok = window.grab().save(path);
    std::printf("save-tracks: %s\n", ok ? qPrintable(path) : "failed");
    return ok ? 0 : 1;
}
