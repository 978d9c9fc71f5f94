// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Settings.h"
#include "core/common/UserPaths.h"
#include "support/UserConfigHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(ConfigFolder, IsTheProgramFolderUnlessItCannotBeWritten)
{
    QTemporaryDir home;
    UserConfigHome xdg(home.path());
    const QString user = QDir(home.path()).filePath("spoolwright");

    QTemporaryDir writable;
    EXPECT_TRUE(common::folderIsWritable(writable.path()));
    EXPECT_EQ(common::configFolderFor(writable.path()), writable.path());
    EXPECT_FALSE(QFileInfo::exists(user));
    // The probe leaves nothing behind.
    EXPECT_TRUE(QDir(writable.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // Not even root may create files in /proc: it stands for an installed
    // program's read-only folder.
    EXPECT_FALSE(common::folderIsWritable("/proc"));
    EXPECT_FALSE(common::folderIsWritable(writable.filePath("missing")));
    EXPECT_EQ(common::userConfigFolder(), user);
    EXPECT_EQ(common::configFolderFor("/proc"), user);
    EXPECT_TRUE(QFileInfo(user).isDir());

    // Nowhere to write at all: the program folder, as before.
    UserConfigHome nowhere("/proc/no-such-home");
    EXPECT_EQ(common::configFolderFor("/proc"), "/proc");
}

TEST(WebSettings, DefaultsAreOverriddenKeyByKeyWithoutRebuilding)
{
    QTemporaryDir home;
    UserConfigHome xdg(home.path());
    QTemporaryDir program;
    const common::WebSettings builtIn = common::WebSettings::defaults();

    common::WebSettings s = common::WebSettings::load(program.path());
    EXPECT_EQ(s.RegistrationPageAddress, builtIn.RegistrationPageAddress);
    EXPECT_EQ(s.DownloadPageAddress, builtIn.DownloadPageAddress);
    EXPECT_EQ(s.SuggestionPageAddress, builtIn.SuggestionPageAddress);
    EXPECT_TRUE(builtIn.DownloadPageAddress.endsWith("/spoolwright/download.htm"));
    EXPECT_TRUE(builtIn.SuggestionPageAddress.endsWith("/support/suggest.htm"));

    // Beside the program: two keys; an empty one keeps the built-in address.
    writeFile(QDir(program.path()).filePath("settings.ini"),
              "[Web]\nRegistrationPageAddress=http://site.test/register/index.asp\n"
              "DownloadPageAddress=http://site.test/spoolwright/download.htm\nSuggestionPageAddress=\n");
    // The user's own file wins over the program's, and a comma survives.
    writeFile(QDir(home.path()).filePath("spoolwright/settings.ini"),
              "[Web]\nDownloadPageAddress=http://mirror.test/dl.htm?a=1,2\n");
    s = common::WebSettings::load(program.path());
    EXPECT_EQ(s.RegistrationPageAddress, "http://site.test/register/index.asp");
    EXPECT_EQ(s.DownloadPageAddress, "http://mirror.test/dl.htm?a=1,2");
    EXPECT_EQ(s.SuggestionPageAddress, builtIn.SuggestionPageAddress);
}
