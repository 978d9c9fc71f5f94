// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/Wizard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace output {

// The title without the characters a file name cannot hold: \ / ? : * " < > |
// are removed everywhere; spaces and dots stay.
QString Safefilename(const QString& FileName);

// The playlist's bytes: the title on line 1, then one line per track with its
// name (double quotes removed, so the field cannot break) and the path of its
// file, TrackFolder + "Track n.wav". Every line ends in CR LF; a line break
// inside the title or a name becomes a space, so each stays one field.
QByteArray PlaylistText(const QString& title, const QStringList& trackNames, const QString& trackFolder);

// Writes `bytes` as the whole of `path`, replacing any file there. The bytes go
// to a temporary file that takes the name only once everything is on disk, so
// a failure leaves the old file (or no file), never a partial one. Returns the
// cause when it fails, an empty text when it succeeds.
QString SaveWholeFile(const QString& path, const QByteArray& bytes);

// The last step: the playlist, the raw recording removed, and the output
// program started with the playlist.
class OutputHandoff {
public:
    explicit OutputHandoff(Wizard& wz) : wz_(wz) {}

    // The wizard's handler name, which the window's Next and the tests call:
    // it forwards to the method that does the work.
    void Page4Next() { handOver(); }

    // What the Tracks page lists: the recording's title and the tracks'
    // names, row 0 first. The window wires them to the Tracks page.
    std::function<QString()> recordingTitle;
    std::function<QStringList()> trackNames;

    // Writes the playlist of the Tracks page to `FileName`. Returns false, with
    // the cause in `error`, when it could not be written.
    bool WriteOutputPlaylist(const QString& FileName, QString* error = nullptr);

    // Where the playlist of `title` goes: TrackFolder, the safe title (also
    // without control characters), ".txt".
    QString playlistPath(const QString& title) const;

    // Start-up: offers the recordings handed to the output program earlier
    // and never saved, to be opened in it again or deleted.
    void OfferUnsavedRecordings();

    // The output program's arguments for a playlist: the path made absolute
    // and after "--", so that no title can be taken for an option.
    static QStringList outputArguments(const QString& playlist);

private:
    // Next on the Tracks page: the playlist written, the raw recording
    // removed, and the output program started with the playlist.
    void handOver();

    Wizard& wz_;
};

} // namespace output
