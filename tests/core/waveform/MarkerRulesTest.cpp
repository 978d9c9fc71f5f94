// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/MarkerRules.h"

#include <gtest/gtest.h>

using namespace waveform;

namespace {

// Marker 0 as the page starts (3120 to 5295) and a second one at 8000-9000.
std::vector<Marker> twoMarkers() { return {Marker{3120, 2175, "0:00"}, Marker{8000, 1000, "0:20"}}; }

} // namespace

TEST(MarkerRules, OKtoMoveKeepsTheMarginAndTheCanvas)
{
    const auto markers = twoMarkers();
    struct Case {
        double x;
        int track;
        bool ok;
        const char* what;
    };
    const std::vector<Case> cases = {
        {5345, 1, true, "exactly the margin after marker 0's right edge"},
        {5344, 1, false, "49 after marker 0's right edge"},
        {3070, 1, true, "exactly the margin before marker 0's left edge"},
        {3071, 1, false, "49 before marker 0's left edge"},
        {4000, 1, false, "inside marker 0"},
        {4000, 0, true, "a marker's own extent does not block it"},
        {0, 0, false, "a left edge never reaches 0"},
        {-10, 0, false, "nor goes past it"},
        {1, 0, true, "just after 0"},
        {30000, 1, true, "a right edge may reach the canvas end exactly"},
        {30000.5, 1, false, "but not pass it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OKtoMove(markers, c.x, c.track, 30000, 50), c.ok) << c.what;
}

TEST(MarkerRules, PointerFollowsTheEdgeZonesAndTheLeftButton)
{
    struct Case {
        double x;
        int button;
        PointerShape shape;
    };
    const double width = 2175;
    const std::vector<Case> cases = {
        {99, 0, PointerSizeWE},
        {99, ButtonLeft, PointerSizeWE},
        {-40, ButtonLeft, PointerSizeWE},
        {100, ButtonLeft, PointerMove},
        {100, 0, PointerDefault},
        {1000, ButtonRight, PointerDefault},
        {1000, ButtonLeft | ButtonRight, PointerDefault},
        {2075, ButtonLeft, PointerMove}, // 100 from the right end: still inside
        {2076, ButtonLeft, PointerSizeWE},
        {2076, 0, PointerSizeWE},
        {5000, ButtonLeft, PointerSizeWE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetMousePointer(c.x, c.button, width), c.shape) << "X " << c.x << " button " << c.button;
}

TEST(MarkerRules, RoomTestAppliesFromTheSecondMarkerOn)
{
    struct Case {
        int n;
        double N;
        bool room;
    };
    const std::vector<Case> cases = {
        {2, 28905, true}, {2, 28906, false}, {5, 28906, false}, {1, 28906, true}, {1, 45000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roomForMarker(c.n, c.N, 995, 30000), c.room) << "n " << c.n << " N " << c.N;
}

TEST(MarkerRules, ResizeKeepsTheWidthAboveTheTabWidth)
{
    struct Case {
        const char* what;
        double startWidth;
        double x;
        bool changes;
        double left;
        double width;
    };
    // Marker 1 starts at 8000; the tab width is 995.
    const std::vector<Case> cases = {
        {"right edge to a width of 995", 2000, 995, false, 8000, 2000},
        {"right edge to a width of 996", 2000, 996, true, 8000, 996},
        {"right edge to 30000 exactly", 2000, 22000, true, 8000, 22000},
        {"right edge past the canvas", 2000, 22001, false, 8000, 2000},
        {"left edge leaving a width of 995", 1090, 95, false, 8000, 1090},
        {"left edge leaving a width of 996", 1090, 94, true, 8094, 996},
        {"left edge 500 out", 2000, -500, true, 7500, 2500},
        {"left edge into marker 0's margin", 2000, 5344 - 8000, false, 8000, 2000},
        {"left edge exactly at marker 0's margin", 2000, 5345 - 8000, true, 5345, 4655},
    };
    for (const Case& c : cases) {
        MarkerSet set;
        set.markers.push_back(Marker{8000, c.startWidth, "0:40"});
        // Whatever the place, an edge drag runs with the west-east pointer.
        const bool changed = set.mouseMove(1, PointerSizeWE, ButtonLeft, c.x, 995, 30000, 50);
        EXPECT_EQ(changed, c.changes) << c.what;
        EXPECT_EQ(set.markers[1].left, c.left) << c.what;
        EXPECT_EQ(set.markers[1].width, c.width) << c.what;
    }
    // Without the left button held the west-east pointer resizes nothing.
    MarkerSet set;
    EXPECT_FALSE(set.mouseMove(0, PointerSizeWE, 0, 50, 995, 30000, 50));
    EXPECT_FALSE(set.mouseMove(0, PointerSizeWE, ButtonRight, 3000, 995, 30000, 50));
}

TEST(MarkerRules, RemovingShiftsTheLaterMarkersDown)
{
    MarkerSet set;
    for (int i = 1; i < 5; ++i)
        set.markers.push_back(Marker{6000.0 * i, 1000.0 + i, QString("0:0%1").arg(i)});
    set.remove(2);
    ASSERT_EQ(set.markers.size(), 4u);
    EXPECT_EQ(set.markers[1].left, 6000);
    EXPECT_EQ(set.markers[2].left, 18000);
    EXPECT_EQ(set.markers[2].width, 1003);
    EXPECT_EQ(set.markers[2].length, "0:03");
    EXPECT_EQ(set.markers[3].left, 24000);
    EXPECT_EQ(set.markers[3].length, "0:04");
    // Marker 0 stays whatever is asked.
    set.remove(0);
    EXPECT_EQ(set.markers.size(), 4u);
    // The next marker goes after the highest-indexed one, not the rightmost.
    std::swap(set.markers[1], set.markers[3]);
    EXPECT_EQ(set.nextMarkerLeft(), 6000 + 1001 + 200);
}
