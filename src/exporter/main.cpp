#include "app/Settings.h"
#include "exporter/ExportWindow.h"
#include "exporter/Playlist.h"
#include "exporter/ScriptMode.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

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
        return exporter::runScript(args, out, err);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Spoolwright"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    platform::QtMessageBoxes msg;
    platform::DesktopShell shell;
    if (args.size() != 1) {
        msg.show(QStringLiteral("This program saves the tracks of a recording. It is started by Spoolwright "
                                "with the recording's playlist."),
                 QStringLiteral("Save Tracks"), platform::MsgIcon::Critical);
        return exporter::ExitBadInput;
    }
    const exporter::PlaylistResult list = exporter::readPlaylist(args.front());
    if (!list.ok) {
        msg.show(list.error, QStringLiteral("Save Tracks"), platform::MsgIcon::Critical);
        return exporter::ExitBadInput;
    }
    // The last folder root, format and album artist, kept for the next album.
    const QString config = app::userConfigFolder();
    QString remembered;
    if (!config.isEmpty() && QDir().mkpath(config))
        remembered = QDir(config).filePath(QStringLiteral("output.ini"));
    exporter::ExportWindow window(list.playlist, msg, shell, musicFolder(), nullptr, remembered);
    msg.setParent(&window);
    window.show();
    return app.exec();
}
