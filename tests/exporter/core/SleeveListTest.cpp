// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SleeveList.h"

#include "support/ExporterFixtures.h"

#include <gtest/gtest.h>

using namespace exporter;

TEST(SleeveList, EachCommonLineFormGivesSidePositionTitleAndLength)
{
    struct Case {
        const char* line;
        std::optional<SleeveTrack> want;
    };
    const Case cases[] = {
        {"A1 Title 3:45", SleeveTrack{"A", 1, "Title", 225}},
        {"B2. Title (4:10)", SleeveTrack{"B", 2, "Title", 250}},
        {"1. Title - 3:45", SleeveTrack{"", 1, "Title", 225}},
        {"Title", SleeveTrack{"", 0, "Title", -1}},
        {"  c12) Long Song [12:05]  ", SleeveTrack{"C", 12, "Long Song", 725}},
        {"D3\tSide Four Closer\t1:02:03", SleeveTrack{"D", 3, "Side Four Closer", 3723}},
        {"3 - Hyphenated - Title – 2:59", SleeveTrack{"", 3, "Hyphenated - Title", 179}},
        // Words and numbers that belong to the title stay in it.
        {"A Day In The Life", SleeveTrack{"", 0, "A Day In The Life", -1}},
        {"5. 99 Red Balloons", SleeveTrack{"", 5, "99 Red Balloons", -1}},
        {"1999", SleeveTrack{"", 0, "1999", -1}},
        {"Bé Bop à Lula 2:01", SleeveTrack{"", 0, "Bé Bop à Lula", 121}},
        {"Mambo No. 5", SleeveTrack{"", 0, "Mambo No. 5", -1}},
        {"Time 4:61", SleeveTrack{"", 0, "Time 4:61", -1}},
        // Nothing to name a track with.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Side B", std::nullopt},
        {"A1 3:45", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = parseSleeveLine(QString::fromUtf8(c.line));
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->side, c.want->side);
            EXPECT_EQ(got->position, c.want->position);
            EXPECT_EQ(got->title, c.want->title);
            EXPECT_EQ(got->seconds, c.want->seconds);
        }
    }
}

TEST(SleeveList, AListKeepsOrderSkipsBlankLinesAndHeadingsGiveTheirSide)
{
    const auto tracks
        = parseSleeveList("Side One\r\n1. First 3:00\n\n2. Second\rSIDE TWO:\n1. Third (2:30)\nB2 Fourth");
    ASSERT_EQ(tracks.size(), 4u);
    QStringList labels;
    for (const SleeveTrack& t : tracks)
        labels.append(t.label() + " " + t.title);
    EXPECT_EQ(labels, QStringList({"A1 First", "A2 Second", "B1 Third", "B2 Fourth"}));
}

TEST(SleeveList, TextThatIsNotUtf8IsRefusedRatherThanGuessed)
{
    QString error;
    EXPECT_FALSE(decodeSleeveText(QByteArray("A1 Caf\xe9 3:00\n"), &error)); // Latin-1
    EXPECT_TRUE(error.contains("not UTF-8")) << error.toStdString();
    const auto withMark = decodeSleeveText(QByteArray("\xef\xbb\xbf"
                                                      "A1 Caf\xc3\xa9"),
                                           &error);
    ASSERT_TRUE(withMark);
    EXPECT_EQ(*withMark, QString::fromUtf8("A1 Café"));
}
