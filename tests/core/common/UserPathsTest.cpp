// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/UserPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the user's data and configuration folders at a folder of the test's
// own for as long as it lives.
class UserHome {
public:
    UserHome()
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    }
    ~UserHome()
    {
        for (const auto& s : saved_) {
            if (s.had)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    QTemporaryDir dir;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool had;
    };
    std::vector<Saved> saved_;
};

void writeIni(const QString& folder, const QByteArray& text)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath("settings.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

int otherBits(const QString& path)
{
    return int(QFileInfo(path).permissions()
               & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                  | QFile::ExeOther));
}

} // namespace

TEST(UserPaths, ATypedFolderIsAbsoluteWithTheHomeFolderForTildeOrItIsRefused)
{
    const QString home = QDir::homePath();
    const struct {
        const char* typed;
        std::optional<QString> expected;
    } cases[] = {
        {"~/Music/Tapes", home + "/Music/Tapes"},
        {"~", home},
        {"  /srv/music//tapes/ ", QStringLiteral("/srv/music/tapes")},
        {"Music/Tapes", std::nullopt},
        {"./Tapes", std::nullopt},
        {"~other/Music", std::nullopt}, // another user's home is not looked up
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::absoluteUserFolder(QString::fromUtf8(c.typed)), c.expected) << c.typed;
}

TEST(UserPaths, TheWorkFolderIsPrivateInTheUserDataFolderUnlessTheSettingsNameAnother)
{
    UserHome user;
    QTemporaryDir program;
    const QString work = user.dir.filePath("data/spoolwright/work");

    // Made on first use, private to the user.
    EXPECT_EQ(common::workFolder(program.path()), work);
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_EQ(otherBits(work), 0);
    // One that others could read is made private again.
    QFile::setPermissions(work,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(common::workFolder(program.path()), work);
    EXPECT_EQ(otherBits(work), 0);

    // The program's settings name another disk; the user's own win over them.
    const QString elsewhere = user.dir.filePath("disk2/recordings");
    writeIni(program.path(), "[Folders]\nWorkFolder=" + QFile::encodeName(elsewhere) + "\n");
    EXPECT_EQ(common::workFolder(program.path()), elsewhere);
    EXPECT_EQ(otherBits(elsewhere), 0);
    const QString own = user.dir.filePath("disk3");
    writeIni(user.dir.filePath("config/spoolwright"), "[Folders]\nWorkFolder=" + QFile::encodeName(own) + "\n");
    EXPECT_EQ(common::workFolder(program.path()), own);

    // A relative folder, or one that cannot be made, leaves the default.
    for (const QByteArray& bad : {QByteArray("recordings"), QByteArray("/proc/spoolwright")}) {
        writeIni(user.dir.filePath("config/spoolwright"), "[Folders]\nWorkFolder=" + bad + "\n");
        EXPECT_EQ(common::workFolder(program.path()), work) << bad.constData();
    }
}
