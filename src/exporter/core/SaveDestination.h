// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cleanup.h"

#include <QString>

// Where the Save Tracks window proposes to save an album, and what it
// remembers between runs so that the next album lands beside this one.
namespace exporter {

// The album's names as typed; the folders are made of them.
struct AlbumNames {
    QString title;
    QString artist; // the album artist; empty: no folder of its own
    QString year;
};

// root / artist / "title (year)", each name made fit for a file name; an
// album without a title is "New Recording".
QString albumFolder(const QString& root, const AlbumNames& names);

// The root a folder the user chose stands for: what is left of it once the
// album's and the artist's own folders are taken off. A folder that does not
// end in the album's folder, or that is not there (the album is saved in it
// first), is its own root.
QString rootOfChosenFolder(const QString& folder, const AlbumNames& names);

// What the window remembers between runs.
struct RememberedChoices {
    QString root;   // where album folders go; empty: the music folder
    QString format; // an output format's id; empty: the first
    QString albumArtist;
};

// Read from the settings file; an empty file name, a missing file or a root
// that is no full path gives empty choices.
RememberedChoices loadRememberedChoices(const QString& settingsFile);
// Written to the settings file; an empty file name keeps nothing.
void saveRememberedChoices(const QString& settingsFile, const RememberedChoices& choices);

// The clean-up chosen last, in the same file; off when none was kept. It is
// kept as soon as it is chosen, not only with a save, since a user who
// listened and chose wants the same choice the next time.
CleanupSettings loadRememberedCleanup(const QString& settingsFile);
void saveRememberedCleanup(const QString& settingsFile, const CleanupSettings& cleanup);

} // namespace exporter
