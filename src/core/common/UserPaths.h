// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

// Where the program's own files live in the user's account, and how a folder
// the user typed is read. Shared by the wizard and the output program.
namespace common {

// The user's own configuration folder for the program, in the desktop's
// usual place ($XDG_CONFIG_HOME/spoolwright, normally ~/.config/spoolwright).
// Empty when the desktop gives no such place.
QString userConfigFolder();

// A value of "settings.ini": the one beside the program, overridden by the
// one in the user's configuration folder. An unquoted value with a comma in
// it is still one text. Empty when neither file gives a non-empty value.
QString settingText(const QString& programFolder, const QString& key);

// A folder typed by the user, as an absolute, cleaned path: "~" and "~/..."
// are taken from the home folder. Nothing for an empty or relative text: a
// relative folder would depend on where the program happened to be started.
std::optional<QString> absoluteUserFolder(const QString& text);

// The work folder's default: the recording and the tracks waiting to be saved
// must outlive a reboot (unlike /tmp) and be the user's alone, so they go
// in the user's data folder, $XDG_DATA_HOME/spoolwright/work (normally
// ~/.local/share/spoolwright/work). Empty when the desktop gives no such place.
QString defaultWorkFolder();

// The folder the wizard records and cuts in, made when missing: the
// "Folders/WorkFolder" setting when it names an absolute folder (for a
// recording on another disk), else defaultWorkFolder(). A folder the program
// makes is private to the user (mode 0700), and so is the default one
// whatever it was before; a folder the user named keeps the mode the user
// gave it. Empty when none can be made.
QString workFolder(const QString& programFolder);

} // namespace common
