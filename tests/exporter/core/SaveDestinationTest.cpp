// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SaveDestination.h"

#include "support/Printing.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporter;

TEST(SaveDestination, TheAlbumFolderIsRootArtistAndTitleWithItsYear)
{
    const struct {
        AlbumNames names;
        const char* folder;
    } cases[] = {
        {{"Side A", "", ""}, "/music/Side A"},
        {{"", "", ""}, "/music/New Recording"},
        {{"", "", " 1987 "}, "/music/New Recording (1987)"},
        {{"Night Songs", "The Examples", "1987"}, "/music/The Examples/Night Songs (1987)"},
        {{"AC/DC: Live", "AC/DC", ""}, "/music/AC_DC/AC_DC_ Live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(albumFolder("/music", c.names), c.folder);
    }
}

TEST(SaveDestination, AChosenFolderStandsForWhatIsLeftOnceTheAlbumsOwnFoldersAreTakenOff)
{
    // The folders are there: the root is worked out once the album is saved.
    QTemporaryDir temp;
    const QString base = temp.path();
    for (const char* folder :
         {"Archive/The Examples/First", "Archive/First (1979)", "The Examples/Other", "New Recording"})
        ASSERT_TRUE(QDir(base).mkpath(folder));
    const AlbumNames named{"First", "The Examples", ""};
    const struct {
        const char* folder;
        AlbumNames names;
        const char* root;
    } cases[] = {
        {"Archive/The Examples/First", named, "Archive"},
        // The artist's folder is taken off only under the album's.
        {"Archive/The Examples/First", {"First", "", ""}, "Archive/The Examples"},
        {"The Examples/Other", named, "The Examples/Other"},
        {"Archive/First (1979)", {"First", "", "1979"}, "Archive"},
        {"Archive/First (1979)", {"First", "", ""}, "Archive/First (1979)"},
        // No title: the folder named "New Recording" is not the album's.
        {"New Recording", {"", "", ""}, "New Recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(rootOfChosenFolder(QDir(base).filePath(c.folder), c.names), QDir(base).filePath(c.root));
    }
}

TEST(SaveDestination, TheChoicesAreRememberedInTheSettingsFileAndARelativeRootIsNot)
{
    QTemporaryDir temp;
    const QString file = temp.filePath("output.ini");
    EXPECT_TRUE(loadRememberedChoices(file).root.isEmpty());

    saveRememberedChoices(file, {"/srv/Archive", "wav", "The Examples"});
    const RememberedChoices back = loadRememberedChoices(file);
    EXPECT_EQ(back.root, "/srv/Archive");
    EXPECT_EQ(back.format, "wav");
    EXPECT_EQ(back.albumArtist, "The Examples");
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("Output/FolderRoot").toString(), "/srv/Archive");

    QSettings(file, QSettings::IniFormat).setValue("Output/FolderRoot", "Music");
    EXPECT_TRUE(loadRememberedChoices(file).root.isEmpty());
    EXPECT_EQ(loadRememberedChoices(file).format, "wav");

    // No file name: nothing kept, nothing read.
    saveRememberedChoices(QString(), {"/x", "flac", "Y"});
    EXPECT_TRUE(loadRememberedChoices(QString()).format.isEmpty());
}

// The clean-up chosen last comes back at the next start, every choice of
// it; a file without them, or with a value this program does not know,
// leaves the clean-up off.
TEST(SaveDestination, TheCleanUpIsRememberedAndAnUnknownValueLeavesItOff)
{
    QTemporaryDir temp;
    const QString file = temp.filePath("output.ini");
    EXPECT_EQ(loadRememberedCleanup(file), CleanupSettings{});

    for (const CleanupSettings& chosen :
         {CleanupSettings{ClickStrength::Light, HumMode::Hz50, false},
          CleanupSettings{ClickStrength::Strong, HumMode::Auto, true},
          CleanupSettings{ClickStrength::Off, HumMode::Hz60, true}, CleanupSettings{}}) {
        saveRememberedCleanup(file, chosen);
        saveRememberedChoices(file, {"/srv/Archive", "flac", ""}); // a save's own choices leave it as it is
        EXPECT_EQ(loadRememberedCleanup(file), chosen);
    }

    QSettings ini(file, QSettings::IniFormat);
    ini.setValue("Output/Declick", "extreme");
    ini.setValue("Output/Dehum", "55");
    ini.setValue("Output/Rumble", "maybe");
    ini.sync();
    EXPECT_EQ(loadRememberedCleanup(file), CleanupSettings{});
}
