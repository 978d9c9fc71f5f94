// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/TrackTableModel.h"

#include "support/Printing.h"

#include <QBrush>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace exporter;

namespace {

TrackRow row(const QString& name, double seconds, int sleeveSeconds = -1)
{
    TrackRow r;
    r.name = name;
    r.seconds = seconds;
    r.sleeveSeconds = sleeveSeconds;
    return r;
}

bool marked(const TrackTableModel& model, int r, int column)
{
    return model.index(r, column).data(Qt::BackgroundRole).value<QBrush>() != QBrush();
}

} // namespace

TEST(TrackTableModel, LengthsReadAsMinutesAndSecondsAndHoursPastAnHour)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},   {-3, "0:00"},        {59.4, "0:59"},   {59.5, "1:00"},
                 {225, "3:45"}, {3599.6, "1:00:00"}, {3723, "1:02:03"}};
    for (const auto& c : cases)
        EXPECT_EQ(lengthText(c.seconds), c.text) << c.seconds;
}

TEST(TrackTableModel, ARowIsMarkedOnlyWhenTheSleeveIsMoreThanTheToleranceOff)
{
    // As cut, then as on the sleeve: unknown, just within, just past, far
    // short.
    TrackTableModel model(
        {row("Unknown", 200), row("Within", 200, 190), row("Past", 200.6, 190), row("Short", 100, 200)});
    EXPECT_EQ(model.disagreeingRows(), 2);
    const bool expected[] = {false, false, true, true};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(sleeveLengthDisagrees(model.rows()[std::size_t(r)]), expected[r]);
        // The whole row shows the mark, and the sleeve's cell says why.
        for (int c = 0; c < TrackTableModel::ColumnCount; ++c)
            EXPECT_EQ(marked(model, r, c), expected[r]) << c;
        EXPECT_EQ(model.index(r, TrackTableModel::ColSleeve).data(Qt::ToolTipRole).toString().isEmpty(), !expected[r]);
    }
    EXPECT_EQ(model.index(3, TrackTableModel::ColSleeve).data(Qt::ToolTipRole).toString(),
              "The sleeve's length differs by more than 10 seconds: a break may be missing or in the wrong place.");
    EXPECT_EQ(model.index(0, TrackTableModel::ColSleeve).data().toString(), "");
    EXPECT_EQ(model.index(3, TrackTableModel::ColSleeve).data().toString(), "3:20");

    // A row the sleeve corrects loses its mark, and the views are told.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    TrackRow fixed = model.rows()[3];
    fixed.sleeveSeconds = 105;
    model.setRow(3, fixed);
    EXPECT_FALSE(marked(model, 3, TrackTableModel::ColName));
    EXPECT_EQ(model.disagreeingRows(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(3, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(3, TrackTableModel::ColumnCount - 1));
}

TEST(TrackTableModel, OnlyTheSideNameAndArtistAreEditedAndSideAndArtistAreTrimmed)
{
    TrackTableModel model({row("Intro", 61), row("Song", 125)});
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(TrackTableModel::ColSleeve, Qt::Horizontal).toString(), "Sleeve");
    EXPECT_EQ(model.index(1, TrackTableModel::ColNumber).data().toString(), "2");
    EXPECT_EQ(model.index(1, TrackTableModel::ColLength).data().toString(), "2:05");

    EXPECT_TRUE(model.setData(model.index(1, TrackTableModel::ColName), " Second Song "));
    EXPECT_TRUE(model.setData(model.index(1, TrackTableModel::ColArtist), " A Guest "));
    EXPECT_TRUE(model.setData(model.index(1, TrackTableModel::ColSide), " B1 "));
    const TrackRow& edited = model.rows()[1];
    EXPECT_EQ(edited.name, " Second Song ");
    EXPECT_EQ(edited.artist, "A Guest");
    EXPECT_EQ(edited.position, "B1");

    for (int c : {TrackTableModel::ColNumber, TrackTableModel::ColLength, TrackTableModel::ColSleeve}) {
        SCOPED_TRACE(c);
        const QModelIndex cell = model.index(0, c);
        EXPECT_FALSE(model.flags(cell) & Qt::ItemIsEditable);
        EXPECT_FALSE(model.setData(cell, "9:99"));
    }
    EXPECT_EQ(model.rows()[0].seconds, 61);
    EXPECT_EQ(model.seconds(), (std::vector<double>{61, 125}));
}
