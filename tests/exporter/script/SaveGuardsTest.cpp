// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SaveGuards.h"
#include "exporter/script/ScriptMode.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace exporter;

TEST(SaveGuards, APlaylistAfterDoubleDashOpensTheWindowWhateverItsName)
{
    const struct {
        QStringList args;
        bool script;
        std::optional<QString> window;
    } cases[] = {
        // The wizard's way: a title starting with "--" is still a file.
        {{"--", "/work/Tracks-a1b2c3/--to x.txt"}, false, QStringLiteral("/work/Tracks-a1b2c3/--to x.txt")},
        {{"--", "--help.txt"}, false, QStringLiteral("--help.txt")},
        {{"/work/Side A.txt"}, false, QStringLiteral("/work/Side A.txt")},
        {{"--to", "/music", "/work/Side A.txt"}, true, std::nullopt},
        {{"--to", "/music", "--", "--x.txt"}, true, std::nullopt},
        {{}, false, std::nullopt},
        {{"--"}, false, std::nullopt},
        {{"a.txt", "b.txt"}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(isScriptCommandLine(c.args), c.script);
        if (!c.script) {
            EXPECT_EQ(windowPlaylist(c.args), c.window);
        }
    }
}

TEST(SaveGuards, TheCommandLinesFolderTakesTildeAsHomeAndOthersFromTheCurrentFolder)
{
    EXPECT_EQ(folderFromCommandLine("~/Music/Tapes"), QDir::homePath() + "/Music/Tapes");
    EXPECT_EQ(folderFromCommandLine("/srv/music/"), "/srv/music");
    EXPECT_EQ(folderFromCommandLine("Tapes"), QDir::current().absoluteFilePath("Tapes"));
}
