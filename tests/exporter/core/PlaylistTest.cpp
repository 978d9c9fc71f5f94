// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Playlist.h"

#include "support/ExporterFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporter;

namespace {

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(Playlist, ReadsTheHandOffWithCommasInNamesAndRelativePathsFromItsFolder)
{
    QTemporaryDir dir;
    const QString path = write(dir, "AC DC Live.txt",
                               fixtures::playlistBytes("AC/DC: Live", {"Intro, take 1", "", "Süße Träume"},
                                                       {"/tmp/Track 1.wav", "/tmp/Track 2.wav", "Track 3.wav"}));
    const PlaylistResult r = readPlaylist(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.playlist.title, "AC/DC: Live");
    ASSERT_EQ(r.playlist.tracks.size(), 3u);
    EXPECT_EQ(r.playlist.tracks[0].name, "Intro, take 1");
    EXPECT_EQ(r.playlist.tracks[0].path, "/tmp/Track 1.wav");
    EXPECT_EQ(r.playlist.tracks[1].name, "");
    EXPECT_EQ(r.playlist.tracks[2].name, QString::fromUtf8("Süße Träume"));
    EXPECT_EQ(r.playlist.tracks[2].path, QDir(dir.path()).filePath("Track 3.wav"));
}

TEST(Playlist, ToleratesBareLineFeedsAndBlankLines)
{
    QTemporaryDir dir;
    const QString path = write(dir, "p.txt", "\"Side A\"\n\n\"One\",\"/a/Track 1.wav\"\n\r\n");
    const PlaylistResult r = readPlaylist(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.playlist.tracks.size(), 1u);
    EXPECT_EQ(r.playlist.tracks[0].path, "/a/Track 1.wav");
}

TEST(Playlist, UnusablePlaylistsAreRefusedWithAMessageThatSaysWhy)
{
    QTemporaryDir dir;
    const struct {
        const char* label;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"empty", "", "is empty"},
        {"blank", " \r\n\r\n", "is empty"},
        {"title only", "\"Side A\"\r\n", "lists no tracks"},
        {"title line with two fields", "\"Intro\",\"/tmp/Track 1.wav\"\r\n", "Line 1 of the playlist"},
        {"track without a path", "\"Side A\"\r\n\"Intro\"\r\n", "Line 2 of the playlist"},
        {"track with an empty path", "\"Side A\"\r\n\"Intro\",\"\"\r\n", "Line 2 of the playlist"},
        {"track with three fields", "\"Side A\"\r\n\"Intro\",\"/t/1.wav\",\"x\"\r\n", "Line 2 of the playlist"},
        {"binary data", QByteArray("RIFF\0\0\0\0WAVE", 12), "not a playlist"},
    };
    for (const auto& c : cases) {
        const QString path = write(dir, QString::fromLatin1(c.label) + ".txt", c.bytes);
        const PlaylistResult r = readPlaylist(path);
        EXPECT_FALSE(r.ok) << c.label;
        EXPECT_TRUE(r.error.contains(c.expected)) << c.label << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(path)) << c.label << ": the message names the file";
    }

    const PlaylistResult missing = readPlaylist(dir.filePath("nowhere.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("does not exist"));
    const PlaylistResult folder = readPlaylist(dir.path());
    EXPECT_FALSE(folder.ok);
    EXPECT_TRUE(folder.error.contains("is a folder"));
}
