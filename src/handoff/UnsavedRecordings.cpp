// SPDX-License-Identifier: GPL-3.0-or-later
#include "handoff/UnsavedRecordings.h"

#include "core/common/RecordFormat.h"
#include "core/services/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace output {

namespace {

// The hand-off folders' names: "Tracks-" and six letters or digits.
const QString FolderPrefix = QStringLiteral("Tracks-");
const QString Caption = QStringLiteral("Unsaved Tracks");

// True when an output program holds the playlist's lock right now.
bool inUse(const QString& playlist)
{
    const int fd = ::open(QFile::encodeName(playlist).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock clashes with the exclusive one of PlaylistLock but not with another check like
    // this. LOCK_NB makes it answer at once, and only EWOULDBLOCK means that someone holds the
    // lock; other failures count as not in use. Closing the descriptor gives up a lock gained
    // here.
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// The title and the track files of a playlist the wizard wrote; nothing when
// it is not one.
std::optional<UnsavedRecording> readHandoff(const QString& path)
{
    std::optional<common::RecordReader> in = common::RecordReader::fromFile(path);
    if (!in)
        return std::nullopt;
    UnsavedRecording r;
    r.playlist = path;
    const std::optional<QString> title = in->readText();
    if (!title)
        return std::nullopt;
    r.title = *title;
    while (!in->atEnd()) {
        // After the title come pairs of name and file. The name is not kept, but must be read to
        // reach the file; a pair cut short rejects the whole playlist.
        const std::optional<QString> name = in->readText();
        const std::optional<QString> file = in->readText();
        if (!name || !file)
            return std::nullopt;
        // Only files in the playlist's own folder are this hand-off's.
        if (QFileInfo(*file).absolutePath() == QFileInfo(path).absolutePath() && QFileInfo::exists(*file))
            r.tracks.append(*file);
    }
    r.written = QFileInfo(path).lastModified();
    return r;
}

QString describe(const UnsavedRecording& r)
{
    const qsizetype n = r.tracks.size();
    return QStringLiteral("\"%1\" (%2 %3, %4)")
        .arg(r.title)
        .arg(n)
        .arg(n == 1 ? QStringLiteral("track") : QStringLiteral("tracks"),
             r.written.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

} // namespace

QString UnsavedRecording::folder() const { return QFileInfo(playlist).absolutePath(); }

// Returns the path with a trailing slash, or an empty string when no folder could be made.
QString newHandoffFolder(const QString& workFolder)
{
    if (workFolder.isEmpty())
        return QString();
    // Made with a name nobody else has, readable by the user alone.
    QTemporaryDir dir(QDir(workFolder).filePath(FolderPrefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        return QString();
    // Otherwise the folder would be deleted when dir goes out of scope at the return.
    dir.setAutoRemove(false);
    return dir.path() + QLatin1Char('/');
}

// Skips playlists that are locked and those with no track file left, and returns the rest oldest
// first by the playlist's modification time.
std::vector<UnsavedRecording> findUnsavedRecordings(const QString& workFolder)
{
    std::vector<UnsavedRecording> found;
    if (workFolder.isEmpty())
        return found;
    const QDir work(workFolder);
    for (const QString& name :
         work.entryList({FolderPrefix + QStringLiteral("??????")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(work.filePath(name));
        for (const QString& list : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            const QString path = folder.filePath(list);
            if (inUse(path))
                continue;
            if (std::optional<UnsavedRecording> r = readHandoff(path); r && !r->tracks.isEmpty())
                found.push_back(*r);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const UnsavedRecording& a, const UnsavedRecording& b) { return a.written < b.written; });
    return found;
}

// Returns false without touching anything while the playlist is in use.
bool deleteUnsavedRecording(const UnsavedRecording& r)
{
    if (inUse(r.playlist))
        return false;
    bool all = true;
    // A file that is already gone counts as deleted. The removal stands before "&& all" so that it
    // is still tried after an earlier failure.
    for (const QString& track : r.tracks)
        all = (QFile::remove(track) || !QFileInfo::exists(track)) && all;
    all = (QFile::remove(r.playlist) || !QFileInfo::exists(r.playlist)) && all;
    QDir().rmdir(r.folder()); // only when nothing else is left in it
    return all;
}

// Checks every entry before deleting the first, so one foreign file leaves the folder whole. A
// playlist is such a file, which keeps folders that were handed over.
void removeUnhandedFolder(const QString& folder)
{
    // cleanPath strips the trailing slash that newHandoffFolder adds; with it, fileName() would be
    // empty and the prefix would never match.
    if (folder.isEmpty() || !QFileInfo(QDir::cleanPath(folder)).fileName().startsWith(FolderPrefix))
        return;
    const QDir dir(folder);
    // Hidden and system entries are listed too, so that they also stop the deletion.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // "Track N.wav" only: anything else is not ours to throw away.
        bool number = false;
        if (!name.startsWith(QLatin1String("Track ")) || !name.endsWith(QLatin1String(".wav")))
            return;
        // Takes off the 6 characters of "Track " and the 4 of ".wav": "Track 12.wav" has 12,
        // leaving 2, "12". "Track .wav" leaves nothing, which is no number.
        name.mid(6, name.size() - 10).toInt(&number);
        if (!number)
            return;
    }
    for (const QString& name : entries)
        QFile::remove(dir.filePath(name));
    QDir().rmdir(folder);
}

void removeUnhandedFolders(const QString& workFolder)
{
    if (workFolder.isEmpty())
        return;
    const QDir work(workFolder);
    for (const QString& name :
         work.entryList({FolderPrefix + QStringLiteral("??????")}, QDir::Dirs | QDir::NoDotAndDotDot))
        removeUnhandedFolder(work.filePath(name));
}

// Takes the exclusive lock without waiting. fd_ stays open for as long as the lock is held, and is
// -1 when the file could not be opened or another holder has it.
PlaylistLock::PlaylistLock(const QString& playlist)
{
    fd_ = ::open(QFile::encodeName(playlist).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Closing the descriptor releases the lock.
PlaylistLock::~PlaylistLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Goes through the list as found at the start. With oneOnly it stops after the first recording
// that open reports as opened; if open returns false, the next one is offered. Cancel keeps that
// recording and moves on to the next.
void offerUnsavedRecordings(platform::MessageBoxes& msg, const QString& workFolder,
                            const std::function<bool(const UnsavedRecording&)>& open, bool oneOnly)
{
    for (const UnsavedRecording& r : findUnsavedRecordings(workFolder)) {
        const MsgAnswer answer = msg.show(
            QStringLiteral("These tracks were never saved:\r\n%1\r\nThey are kept in:\r\n%2\r\n\r\n"
                           "Click Yes to save them now, No to delete them, or Cancel to keep them for later.")
                .arg(describe(r), QDir::toNativeSeparators(r.folder())),
            Caption, MsgIcon::Question, MsgButtons::YesNoCancel, MsgAnswer::Yes);
        if (answer == MsgAnswer::Yes) {
            if (open(r) && oneOnly)
                return;
        } else if (answer == MsgAnswer::No) {
            // Deleting needs a second Yes, and No is the default; any other answer keeps the
            // tracks.
            if (msg.show(QStringLiteral("Delete the tracks of \"%1\"?\r\nThey cannot be brought back.").arg(r.title),
                         Caption, MsgIcon::Warning, MsgButtons::YesNo, MsgAnswer::No)
                != MsgAnswer::Yes)
                continue;
            // This also fails when an output program has locked the playlist since the list was
            // made.
            if (!deleteUnsavedRecording(r)) {
                msg.show(QStringLiteral("The tracks of \"%1\" could not all be deleted. They are in:\r\n%2")
                             .arg(r.title, QDir::toNativeSeparators(r.folder())),
                         Caption, MsgIcon::Warning, MsgButtons::Ok);
            }
        }
    }
}

} // namespace output
