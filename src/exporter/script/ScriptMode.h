// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

class QTextStream;

// The save without a window, for scripts:
//   output.exe --to DIR [--format flac] [--title T] [--artist A] [--year Y]
//              [--album-artist A] [--genre G] [--disc N/M] [--cover FILE]
//              [--tracklist FILE] [--lookup] [--no-replaygain]
//              [--replace | --keep-both] [--keep-temporaries] PLAYLIST
namespace exporter {

enum ScriptExit {
    ExitSaved = 0,
    ExitSaveFailed = 1, // a track could not be saved; nothing was removed
    ExitBadInput = 2,   // wrong options, or a playlist that cannot be used
};

// True when the command line asks for the script mode rather than the window.
bool isScriptCommandLine(const QStringList& arguments);

// Runs the save; `arguments` without the program name. `programName` is the
// command as the user typed it, for the usage line of --help: the file is
// "output.exe" beside the wizard, but an installed system runs it as
// spoolwright-save. Progress goes to `out`, problems to `err`. Returns a
// ScriptExit.
int runScript(const QString& programName, const QStringList& arguments, QTextStream& out, QTextStream& err);

// The program's name for its usage line: the file name of `argv0` (the
// command typed, a link's name included), "output.exe" when there is none.
QString programNameOf(const char* argv0);

} // namespace exporter
