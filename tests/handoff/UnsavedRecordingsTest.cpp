// SPDX-License-Identifier: GPL-3.0-or-later
#include "handoff/UnsavedRecordings.h"

#include "core/common/RecordFormat.h"
#include "support/ServiceFakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// ASSERT_TRUE can only be used in a function that returns void, and it leaves this function alone:
// after a failed open the test is marked as failed, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A hand-off as the wizard leaves it: a folder of its own in the work
// folder with "Track N.wav" files and the playlist.
QString handOff(const QString& work, const QString& title, int tracks, const QDateTime& when)
{
    // File names are appended straight to this path here and in the tests below, so
    // newHandoffFolder has to return it with a trailing slash.
    const QString folder = output::newHandoffFolder(work);
    EXPECT_FALSE(folder.isEmpty());
    // The first record holds the title alone, and each further one a song name and the full path
    // of its track; a hand-off of two tracks thus makes three records.
    common::RecordWriter list;
    list.text(title);
    list.endRecord();
    for (int i = 1; i <= tracks; ++i) {
        const QString track = folder + QStringLiteral("Track %1.wav").arg(i);
        writeFile(track, "RIFF");
        list.text(QStringLiteral("Song %1").arg(i));
        list.text(track);
        list.endRecord();
    }
    const QString playlist = folder + title + ".txt";
    writeFile(playlist, list.bytes());
    // The time is set in a second opening, once writeFile has closed the file, because writing
    // would move it on again. ReadWrite keeps the contents, where WriteOnly alone would empty the
    // file.
    QFile f(playlist);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(when, QFileDevice::FileModificationTime);
    return playlist;
}

// Keeps the order of the search, so comparing the result with a list checks the order as well as
// the titles.
QStringList titles(const std::vector<output::UnsavedRecording>& found)
{
    QStringList out;
    for (const auto& r : found)
        out.append(r.title);
    return out;
}

} // namespace

TEST(UnsavedRecordings, EachHandOffHasItsOwnPrivateFolderAndIsFoundUntilSavedUnlessInUse)
{
    QTemporaryDir work;
    const QString a = output::newHandoffFolder(work.path());
    const QString b = output::newHandoffFolder(work.path());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(work.path() + "/"));
    // Qt holds the group and other permissions in the two lowest hex digits, so this mask gives 0
    // only when nobody but the owner has access.
    EXPECT_EQ(int(QFileInfo(a).permissions() & 0x0077), 0);
    EXPECT_TRUE(output::newHandoffFolder(QString()).isEmpty());

    const QDateTime now = QDateTime::currentDateTime();
    // Side B is a day older than Side A and is expected first below. By title the two would come
    // the other way round, so a list sorted by title fails.
    const QString older = handOff(work.path(), "Side B", 1, now.addDays(-2));
    const QString newer = handOff(work.path(), "Side A", 3, now.addDays(-1));
    // Tracks still being cut (no playlist yet) and a playlist whose tracks
    // are all gone are nothing to offer; neither is anything outside the
    // hand-off folders.
    writeFile(a + "Track 1.wav", "RIFF");
    const QString gone = handOff(work.path(), "Gone", 1, now);
    QFile::remove(QFileInfo(gone).absolutePath() + "/Track 1.wav");
    writeFile(work.filePath("Loose.txt"), "\"Loose\"\r\n");

    const auto found = output::findUnsavedRecordings(work.path());
    EXPECT_EQ(titles(found), (QStringList{"Side B", "Side A"}));
    // Stops the test here if the count is wrong, since found[0] and found[1] are read from now on.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].playlist, newer);
    EXPECT_EQ(found[1].tracks.size(), 3);
    EXPECT_EQ(found[1].folder(), QFileInfo(newer).absolutePath());

    // An output program that has a playlist open keeps it to itself.
    {
        // The lock is held until the end of this block, and the search after the block relies on
        // its release to see Side B again.
        output::PlaylistLock lock(older);
        ASSERT_TRUE(lock.held());
        EXPECT_EQ(titles(output::findUnsavedRecordings(work.path())), QStringList{"Side A"});
        // This entry was found before the lock was taken, so the deletion has to notice the lock
        // for itself and cannot rely on the earlier search.
        EXPECT_FALSE(output::deleteUnsavedRecording(found[0]));
        EXPECT_TRUE(QFile::exists(older));
    }
    EXPECT_EQ(titles(output::findUnsavedRecordings(work.path())), (QStringList{"Side B", "Side A"}));
}

TEST(UnsavedRecordings, EachIsOfferedByTitleToSaveDeleteOrKeep)
{
    QTemporaryDir work;
    // A fixed time, because the offer below is compared word for word and contains it as
    // 2026-12-01 20:15.
    const QDateTime when(QDate(2026, 12, 1), QTime(20, 15));
    const QString playlist = handOff(work.path(), "Side A", 2, when);
    const QString folder = QFileInfo(playlist).absolutePath();
    const MessageRequest offer{"These tracks were never saved:\r\n\"Side A\" (2 tracks, 2026-12-01 20:15)\r\n"
                               "They are kept in:\r\n"
                                   + folder
                                   + "\r\n\r\n"
                                     "Click Yes to save them now, No to delete them, or Cancel to keep them for later.",
                               "Unsaved Tracks", MsgIcon::Question, MsgButtons::YesNoCancel, MsgAnswer::Yes};
    // The default answer is No here, while the offer defaults to Yes. Both are part of the
    // comparison, as are the icon and the buttons.
    const MessageRequest sure{"Delete the tracks of \"Side A\"?\r\nThey cannot be brought back.", "Unsaved Tracks",
                              MsgIcon::Warning, MsgButtons::YesNo, MsgAnswer::No};

    // The answers are given in turn, one for each box expected. With No and then Yes both boxes
    // appear, nothing is opened and the files are gone, so opened and left are both false.
    const struct {
        const char* what;
        std::deque<MsgAnswer> answers;
        std::vector<MessageRequest> boxes;
        bool opened;
        bool left;
    } cases[] = {
        {"save now", {MsgAnswer::Yes}, {offer}, true, true},
        {"later", {MsgAnswer::Cancel}, {offer}, false, true},
        {"delete, then think better of it", {MsgAnswer::No, MsgAnswer::No}, {offer, sure}, false, true},
        {"delete", {MsgAnswer::No, MsgAnswer::Yes}, {offer, sure}, false, false},
    };
    // The cases share one hand-off, so the one that deletes it has to stay last; a case after it
    // would find nothing to offer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::FakeMessageBoxes msg;
        msg.answers = c.answers;
        QStringList opened;
        // Only notes which playlist it was given and saves nothing, so the files are expected to
        // remain after a Yes too.
        output::offerUnsavedRecordings(msg, work.path(), [&](const output::UnsavedRecording& r) {
            opened.append(r.playlist);
            return true;
        });
        EXPECT_EQ(msg.shown, c.boxes);
        EXPECT_EQ(opened, c.opened ? QStringList{playlist} : QStringList{});
        EXPECT_EQ(QFile::exists(playlist), c.left);
        EXPECT_EQ(QFile::exists(folder + "/Track 2.wav"), c.left);
        EXPECT_EQ(QFileInfo(folder).isDir(), c.left);
    }
}

TEST(UnsavedRecordings, OnlyAFolderOfTracksNeverHandedOnIsRemoved)
{
    QTemporaryDir work;
    // Makes a new folder for each case, so files left by a case that keeps its folder cannot
    // affect the next.
    const auto folderWith = [&](const QStringList& names) {
        const QString folder = output::newHandoffFolder(work.path());
        for (const QString& n : names)
            writeFile(folder + n, "x");
        return folder;
    };
    // One file that is not named like a track is enough to keep the folder: notes.wav has the
    // right ending but not the "Track N" name, while the two digits of Track 12.wav are accepted.
    const struct {
        const char* what;
        QStringList files;
        bool removed;
    } cases[] = {
        {"empty", {}, true},
        {"tracks only", {"Track 1.wav", "Track 12.wav"}, true},
        {"handed on", {"Track 1.wav", "Side A.txt"}, false},
        {"a file of the user's", {"Track 1.wav", "notes.wav"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = folderWith(c.files);
        output::removeUnhandedFolder(folder);
        EXPECT_EQ(!QFileInfo(folder).exists(), c.removed);
    }
    // The work folder itself is never taken for one.
    writeFile(work.filePath("Track 1.wav"), "x");
    // The slash gives the work folder the same form as a hand-off folder's path, and the only
    // plain file in it has a track's name, so neither of these can be what tells them apart.
    output::removeUnhandedFolder(work.path() + "/");
    EXPECT_TRUE(QFile::exists(work.filePath("Track 1.wav")));
}
