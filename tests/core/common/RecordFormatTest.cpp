// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/RecordFormat.h"

#include <gtest/gtest.h>

using namespace common;

TEST(RecordFormat, WriterQuotesTextsAndEndsRecordsWithCrLf)
{
    RecordWriter w;
    w.text("Side A");
    w.endRecord();
    w.text("Intro, part 1");
    w.text("/tmp/Track 1.wav");
    w.endRecord();
    w.text("Line-In");
    w.endRecord();
    w.integer(50);
    w.endRecord();
    EXPECT_EQ(w.bytes(), QByteArray("\"Side A\"\r\n\"Intro, part 1\",\"/tmp/Track 1.wav\"\r\n\"Line-In\"\r\n50\r\n"));
}

TEST(RecordFormat, ReaderRoundTripsWhatTheWriterWrote)
{
    RecordWriter w;
    w.text("C90 (45 min. a side), flip");
    w.number(90);
    w.number(45.5);
    w.endRecord();
    w.text("");
    w.number(0.25);
    w.number(0);
    w.endRecord();
    RecordReader r(w.bytes());
    EXPECT_EQ(r.readText().value(), "C90 (45 min. a side), flip");
    EXPECT_EQ(r.readNumber().value(), 90);
    EXPECT_EQ(r.readNumber().value(), 45.5);
    EXPECT_FALSE(r.atEnd());
    EXPECT_EQ(r.readText().value(), "");
    EXPECT_EQ(r.readNumber().value(), 0.25);
    EXPECT_EQ(r.readNumber().value(), 0);
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.readText().has_value());
}

TEST(RecordFormat, ReaderSplitsUnquotedFieldsAtCommasAndLineEnds)
{
    RecordReader r(QByteArray("A, 1 ,2\nB,3,4\rC,5,6"));
    EXPECT_EQ(r.readText().value(), "A");
    EXPECT_EQ(r.readNumber().value(), 1);
    EXPECT_EQ(r.readNumber().value(), 2);
    EXPECT_EQ(r.readText().value(), "B");
    EXPECT_EQ(r.readNumber().value(), 3);
    EXPECT_EQ(r.readNumber().value(), 4);
    EXPECT_EQ(r.readText().value(), "C");
    EXPECT_EQ(r.readNumber().value(), 5);
    EXPECT_EQ(r.readNumber().value(), 6);
    EXPECT_TRUE(r.atEnd());
}

TEST(RecordFormat, ReaderReportsMalformedInputInsteadOfGuessing)
{
    // A non-number where a number belongs.
    RecordReader a(QByteArray("Name,ten,5\r\n"));
    EXPECT_EQ(a.readText().value(), "Name");
    EXPECT_FALSE(a.readNumber().has_value());

    // A record cut short by the end of the input.
    RecordReader b(QByteArray("Name,10"));
    EXPECT_EQ(b.readText().value(), "Name");
    EXPECT_EQ(b.readNumber().value(), 10);
    EXPECT_FALSE(b.readNumber().has_value());

    // An unclosed quote runs to the end of the input and nothing crashes.
    RecordReader c(QByteArray("\"open quote,1,2"));
    EXPECT_EQ(c.readText().value(), "open quote,1,2");
    EXPECT_TRUE(c.atEnd());

    // Text after a closing quote is dropped up to the delimiter.
    RecordReader d(QByteArray("\"a\"junk,7\r\n"));
    EXPECT_EQ(d.readText().value(), "a");
    EXPECT_EQ(d.readNumber().value(), 7);

    // Binary garbage reads as texts, never as numbers, and ends.
    QByteArray garbage;
    for (int i = 0; i < 256; ++i)
        garbage.append(char(i));
    RecordReader e(garbage);
    int fields = 0;
    while (!e.atEnd() && fields < 1000) {
        e.readText();
        ++fields;
    }
    EXPECT_LT(fields, 1000);
}

TEST(RecordFormat, EmptyNumberFieldReadsAsZero)
{
    RecordReader r(QByteArray("\"x\",,3\r\n"));
    EXPECT_EQ(r.readText().value(), "x");
    EXPECT_EQ(r.readNumber().value(), 0);
    EXPECT_EQ(r.readNumber().value(), 3);
}
