// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

// The track markers as data, and the rules for adding, moving, resizing and
// deleting them. The page's widgets only show what is kept here.
namespace waveform {

// A marker's place on the canvas, in twips: its left edge is the track's
// start and its width the track's length.
struct MarkerExtent {
    double left = 0;
    double width = 0;
};

// Where marker 0 lies when the page starts; anywhere else, the user put it.
inline constexpr double FirstMarkerLeft = 3120, FirstMarkerWidth = 2175;

// The shapes of the application-wide mouse pointer. The pointer carries the
// drag mode: the move arrow means a body drag, the west-east arrow an edge.
// The hourglass shows while the page works and takes no input.
enum PointerShape { PointerDefault = 0, PointerMove = 5, PointerSizeWE = 9, PointerWait = 11 };

// Mouse buttons as the handlers number them; a move reports the sum of the
// buttons held.
enum MouseButton { ButtonLeft = 1, ButtonRight = 2, ButtonMiddle = 4 };

// A marker and its length text (the text is set when the marker is selected,
// not while it is dragged).
struct Marker {
    double left = 0;
    double width = 0;
    QString length;
};

// The edge zone at each end of a marker, where the pointer offers a resize.
inline constexpr double EdgeZone = 100;

// May an edge of marker `TrackNum` be put at canvas X? Only that one point is
// tested, never the span between the old place and the new one.
bool OKtoMove(const std::vector<Marker>& markers, double X, int TrackNum, double SW, double margin);

// The pointer for a mouse at marker-relative X over a marker of the given
// width: the west-east arrow within 100 twips of either end, elsewhere the
// move arrow with the left button alone held, else the default arrow.
PointerShape SetMousePointer(double X, int Button, double width);

// Is there room on the canvas for a marker added at N after n markers? The
// first added marker (n = 1) is always allowed, even past the canvas's end.
bool roomForMarker(int n, double N, double MarkerTabWidth, double SW);

// The markers with the drag state of the mouse moves over them.
class MarkerSet {
public:
    MarkerSet(); // marker 0 as the page starts with it

    std::vector<Marker> markers;
    // Marker-relative X where the current body drag began; 0 = no drag.
    double DragStartX = 0;

    // One mouse move over marker k with the pointer already chosen for it:
    // the body follows the mouse while the pointer is the move arrow, an edge
    // follows it while the pointer is the west-east arrow and the left button
    // is held. A move that breaks a rule leaves the marker where it is.
    // Returns true when the marker changed.
    bool mouseMove(int k, PointerShape pointer, int Button, double X, double MarkerTabWidth, double SW,
                   double MarkerMargin);

    // Left edge of the marker added next: 200 twips after the highest-indexed
    // marker, which need not be the rightmost.
    double nextMarkerLeft() const;

    // Removes marker `index` (> 0): the markers after it move down one index
    // each, keeping their own places, widths and length texts.
    void remove(int index);
};

} // namespace waveform
