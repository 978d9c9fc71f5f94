// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/UserPaths.h"
#include "desktop/DesktopShell.h"
#include "desktop/QtMessageBoxes.h"
#include "exporter/core/Playlist.h"
#include "exporter/core/SaveGuards.h"
#include "exporter/script/ScriptMode.h"
#include "exporter/ui/ExportWindow.h"
#include "handoff/UnsavedRecordings.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

QString musicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::home().filePath(QStringLiteral("Music")) : music;
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList args = argumentsOf(argc, argv);
    if (exporter::isScriptCommandLine(args)) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return exporter::runScript(exporter::programNameOf(argc > 0 ? argv[0] : nullptr), args, out, err);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    platform::QtMessageBoxes msg;
    platform::DesktopShell shell;
    std::optional<QString> playlistPath = exporter::windowPlaylist(args);
    const QString work = common::workFolder(QCoreApplication::applicationDirPath());
    if (!playlistPath && args.isEmpty() && !output::findUnsavedRecordings(work).empty()) {
        // Started on its own: the recordings handed on earlier and never
        // saved are offered, and the one chosen is opened.
        output::offerUnsavedRecordings(
            msg, work,
            [&](const output::UnsavedRecording& r) {
                playlistPath = r.playlist;
                return true;
            },
            true);
        if (!playlistPath)
            return exporter::ExitSaved;
    }
    if (!playlistPath) {
        msg.show(QStringLiteral("This program saves the tracks of a recording. It is started by Spoolwright "
                                "with the recording's playlist."),
                 QStringLiteral("Save Tracks"), platform::MsgIcon::Critical);
        return exporter::ExitBadInput;
    }
    const exporter::PlaylistResult list = exporter::readPlaylist(*playlistPath);
    if (!list.ok) {
        msg.show(list.error, QStringLiteral("Save Tracks"), platform::MsgIcon::Critical);
        return exporter::ExitBadInput;
    }
    // While this window is open nobody else offers or deletes these tracks.
    const output::PlaylistLock lock(list.playlist.file);
    // The last folder root, format and album artist, kept for the next album.
    const QString config = common::userConfigFolder();
    QString remembered;
    if (!config.isEmpty() && QDir().mkpath(config))
        remembered = QDir(config).filePath(QStringLiteral("output.ini"));
    exporter::ExportWindow window(list.playlist, msg, shell, musicFolder(), nullptr, remembered);
    msg.setParent(&window);
    window.show();
    return app.exec();
}
