// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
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

// Runs the save; `arguments` without the program name. Progress goes to
// `out`, problems to `err`. Returns a ScriptExit.
int runScript(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace exporter
