// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

// The playlist the wizard leaves behind: the recording title on the first
// line, then one line per track with its name and the path of its WAV file.
namespace exporter {

struct PlaylistTrack {
    QString name;
    QString path; // absolute; a relative path is taken from the playlist's folder
};

struct Playlist {
    QString file; // where it was read from
    QString title;
    std::vector<PlaylistTrack> tracks;
};

struct PlaylistResult {
    bool ok = false;
    Playlist playlist;
    QString error; // a sentence for the user when !ok
};

// Reads and checks a playlist. Every way it can be unusable (missing,
// unreadable, empty, not a playlist, no tracks, a line that is not a name and
// a path) gives a message that names the file and, where it helps, the line.
PlaylistResult readPlaylist(const QString& path);

} // namespace exporter
