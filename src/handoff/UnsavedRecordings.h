// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace platform {
class MessageBoxes;
} // namespace platform

// The recordings handed to the output program and never saved. Each
// hand-off gets a folder of its own inside the work folder, so that a second
// recording (or a second copy of the wizard) never writes its "Track N.wav"
// or playlist over tracks that are still waiting to be saved; the output
// program holds a lock on the playlist while its window is open, so that
// nobody offers or deletes them meanwhile.
namespace output {

// Makes a new, private folder for the tracks of one recording inside
// `workFolder`. Returns it ending in the separator, or empty when it cannot
// be made.
QString newHandoffFolder(const QString& workFolder);

struct UnsavedRecording {
    QString playlist;   // its absolute path
    QString title;      // the playlist's first line
    QStringList tracks; // the track files it lists that are still there
    QDateTime written;  // when the playlist was written
    QString folder() const;
};

// The unsaved recordings in the hand-off folders of `workFolder`, oldest
// first; those an output program has open are left out.
std::vector<UnsavedRecording> findUnsavedRecordings(const QString& workFolder);

// Deletes the playlist and its track files, then the hand-off folder when
// nothing else is left in it. False when an output program has it open
// (nothing is deleted then) or a file could not be removed.
bool deleteUnsavedRecording(const UnsavedRecording& recording);

// Removes a hand-off folder that was never handed off: one holding track
// files but no playlist. Anything else in it (a playlist, a file the user put
// there) keeps the folder and all it holds.
void removeUnhandedFolder(const QString& folder);
// The same for every hand-off folder in `workFolder`: at start-up, when no
// other copy runs, such a folder is what a wizard that died before handing
// its tracks on left behind. Its raw recording is still there and offered
// again, to be cut again, so the tracks are nobody's.
void removeUnhandedFolders(const QString& workFolder);

// Held by the output program for as long as it may save a playlist's tracks:
// while it is held, the playlist is not offered elsewhere and not deleted.
// It goes with the process, however that ends.
class PlaylistLock {
public:
    explicit PlaylistLock(const QString& playlist);
    ~PlaylistLock();
    PlaylistLock(const PlaylistLock&) = delete;
    PlaylistLock& operator=(const PlaylistLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Offers each unsaved recording of `workFolder`, by its title, to be saved
// now or deleted. `open` is called with one to be saved; it returns false
// when it could not open it (the recording stays) and true to go on. With
// `oneOnly`, the offers end at the first one opened.
void offerUnsavedRecordings(platform::MessageBoxes& msg, const QString& workFolder,
                            const std::function<bool(const UnsavedRecording&)>& open, bool oneOnly = false);

} // namespace output
