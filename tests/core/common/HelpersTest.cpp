// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Helpers.h"
#include "core/common/Numeric.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace common;

TEST(TimeString, FormatsTheTableOfDurations)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},       {5, "0:05"},       {59, "0:59"},      {60, "1:00"},      {61, "1:01"},     {119, "1:59"},
        {600, "10:00"},    {3599, "59:59"},   {3600, "1:00:00"}, {3601, "1:00:01"}, {3660, "1:1:00"}, {3725, "1:2:05"},
        {7200, "2:00:00"}, {32767, "9:6:07"}, {-5, "0:00"},      {-32768, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeString(std::int16_t(c.seconds)).toStdString(), c.text) << c.seconds;
}

TEST(AddBackslash, AppendsTheSeparatorOnlyWhenMissing)
{
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(AddBackslash("/tmp/"), "/tmp/");
    // Only "/" counts as a separator on this platform.
    EXPECT_EQ(AddBackslash("C:\\Temp\\"), "C:\\Temp\\/");
}

TEST(ReplaceText, RemovesAndRestartsEverySearchAtStart)
{
    EXPECT_EQ(ReplaceText("a\\b\\c", "\\", "", 1, -1, 0), "abc");
    EXPECT_EQ(ReplaceText("abc", "x", "", 1, -1, 0), "abc");
    EXPECT_EQ(ReplaceText("a-b-c", "-", "", 1, 1, 0), "ab-c");
    EXPECT_EQ(ReplaceText("Aa", "a", "", 1, -1, 0), "A");
    EXPECT_EQ(ReplaceText("Aa", "a", "", 1, -1, 1), "");
    // Removing "ab" from "aabb" creates a new "ab", which goes too.
    EXPECT_EQ(ReplaceText("aabb", "ab", "", 1, -1, 0), "");
    // A start past the first occurrence keeps it.
    EXPECT_EQ(ReplaceText("x-y-z", "-", "", 3, -1, 0), "x-yz");
    // An empty Find or a replacement that contains Find cannot loop for ever.
    EXPECT_EQ(ReplaceText("abc", "", "", 1, -1, 0), "abc");
    EXPECT_LE(ReplaceText("ab", "a", "aa", 1, -1, 0).size(), 10);
}

TEST(FileExists, IsTrueOnlyForReadableFiles)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.txt");
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_TRUE(FileExists(empty));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.filePath("missing.txt")));
    EXPECT_FALSE(FileExists(""));
}

TEST(Numeric, RoundsHalfToEvenAndSaturates)
{
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(0.49), 0);
    EXPECT_EQ(toInt16(59.4f), 59);
    EXPECT_EQ(toInt16(1e9), 32767);
    EXPECT_EQ(toInt16(-1e9), -32768);
    EXPECT_EQ(toInt32(std::nan("")), 0);
}

TEST(Numeric, LeadingNumberAndWholeNumber)
{
    EXPECT_EQ(leadingNumber("15"), 15);
    EXPECT_EQ(leadingNumber("2.5 minutes"), 2.5);
    EXPECT_EQ(leadingNumber("  7x"), 7);
    EXPECT_EQ(leadingNumber("abc"), 0);
    EXPECT_EQ(leadingNumber(""), 0);
    EXPECT_EQ(leadingNumber("-3"), -3);
    EXPECT_EQ(leadingNumber("1e3"), 1000);
    EXPECT_EQ(leadingNumber("1e"), 1);
    EXPECT_EQ(leadingNumber("."), 0);
    EXPECT_FALSE(parseNumber("2.5x").has_value());
    EXPECT_FALSE(parseNumber(" ").has_value());
    EXPECT_EQ(parseNumber(" 60 ").value(), 60);
}
