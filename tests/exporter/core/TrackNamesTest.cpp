// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/TrackNames.h"

#include "support/ExporterFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exporter;

TEST(TrackNames, RefusedCharactersBecomeUnderscoresAndOnlyTheEndsAreTrimmed)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"AC/DC: Live", "AC_DC_ Live"},
        {"Why? <Because> *|*", "Why_ _Because_ ___"},
        {"back\\slash", "back_slash"},
        {QString("tab\there\nnew") + QChar(0x7f), "tab_here_new_"},
        {"  padded  ", "padded"},
        {"dots... and spaces . ok", "dots... and spaces . ok"},
        {"Vol. 2. . ", "Vol. 2"},
        {QString::fromUtf8("Çà et là, 日本"), QString::fromUtf8("Çà et là, 日本")},
        {"???", "___"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanFileName(c.in), c.out) << c.in.toStdString();
}

TEST(TrackNames, ALongNameIsCutWithoutSplittingACharacter)
{
    // 150 three-byte characters and a four-byte one (a surrogate pair) at
    // the cut: the name must fit in 200 bytes and stay valid text.
    const QString name = QString(66, QChar(0x65e5)) + QString::fromUtf8("😀") + QString(100, QChar(0x65e5));
    const QString cut = cleanFileName(name);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_GE(cut.toUtf8().size(), 196);
    EXPECT_TRUE(name.startsWith(cut));
    EXPECT_FALSE(cut.back().isHighSurrogate());
    EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);
}

TEST(TrackNames, TracksAreNumberedSoTheySortInOrderAndSameNamesStayApart)
{
    EXPECT_EQ(trackFileNames({"Intro", "Song", "Song", ""}, "flac"),
              (QStringList{"01 - Intro.flac", "02 - Song.flac", "03 - Song.flac", "04 - Track 4.flac"}));

    QStringList many;
    for (int i = 0; i < 120; ++i)
        many.append("x");
    const QStringList files = trackFileNames(many, "wav");
    EXPECT_EQ(files.front(), "001 - x.wav");
    EXPECT_EQ(files[99], "100 - x.wav");
    QStringList sorted = files;
    sorted.sort();
    EXPECT_EQ(sorted, files);
}

TEST(TrackNames, AFreeNameAvoidsFilesInTheFolderAndNamesAlreadyGivenWithoutRegardToCase)
{
    QTemporaryDir dir;
    QFile(dir.filePath("01 - Intro.flac")).open(QIODevice::WriteOnly);
    EXPECT_EQ(freeFileName(dir.path(), "02 - Song.flac", {}), "02 - Song.flac");
    EXPECT_EQ(freeFileName(dir.path(), "01 - Intro.flac", {}), "01 - Intro (2).flac");
    EXPECT_EQ(freeFileName(dir.path(), "01 - Intro.flac", {QString("01 - intro (2).FLAC").toCaseFolded()}),
              "01 - Intro (3).flac");
}
