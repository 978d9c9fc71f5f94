// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Playlist.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class MessageBoxes;
} // namespace platform

// What keeps the output program from losing a recording's tracks: where the
// saved files go, the question before a window closes on unsaved tracks, and
// how its command line is read.
namespace exporter {

// The folder typed into the window's folder box, as the absolute path the
// files will be saved in ("~" is the home folder). Nothing for a relative or
// empty text: the tracks would land wherever the program was started, and
// the temporary files be deleted, out of the user's sight.
std::optional<QString> folderFromBox(const QString& typed);
// The message for a folder folderFromBox() refuses.
QString folderRefusedText(const QString& typed);

// The --to folder of the script mode: "~" is the home folder, and a relative
// folder is taken from the current folder, as every command line does.
QString folderFromCommandLine(const QString& typed);

// Asked when the window is closed before its tracks were saved. True when
// the user still wants to close; the tracks stay where they are either way,
// and the message says where, and that they will be offered again.
bool confirmCloseUnsaved(platform::MessageBoxes& msg, const Playlist& playlist);

// The playlist the window is to open, from the program's arguments (without
// the program's name): the one argument, after an optional "--". Nothing for
// any other command line.
std::optional<QString> windowPlaylist(const QStringList& arguments);

} // namespace exporter
