// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/MarkerRules.h"

namespace waveform {

bool OKtoMove(const std::vector<Marker>& markers, double X, int TrackNum, double SW, double margin)
{
    if (!(X > 0))
        return false;
    if (X > SW)
        return false;
    for (int j = 0; j < int(markers.size()); ++j) {
        if (j == TrackNum)
            continue;
        const Marker& m = markers[size_t(j)];
        if (m.left - margin < X && X < m.left + m.width + margin)
            return false;
    }
    return true;
}

PointerShape SetMousePointer(double X, int Button, double width)
{
    if (X < EdgeZone || width - X < EdgeZone)
        return PointerSizeWE;
    return Button == ButtonLeft ? PointerMove : PointerDefault;
}

bool roomForMarker(int n, double N, double MarkerTabWidth, double SW)
{
    if (n <= 1)
        return true;
    return !(MarkerTabWidth + N + 100 > SW);
}

MarkerSet::MarkerSet() { markers.push_back(Marker{FirstMarkerLeft, FirstMarkerWidth, QStringLiteral("0:00")}); }

bool MarkerSet::mouseMove(int k, PointerShape pointer, int Button, double X, double MarkerTabWidth, double SW,
                          double MarkerMargin)
{
    if (k < 0 || k >= int(markers.size()))
        return false;
    Marker& m = markers[size_t(k)];
    bool changed = false;

    if (pointer == PointerMove) {
        if (DragStartX == 0)
            DragStartX = X;
        const double d = X - DragStartX;
        // Both new edges are tested, each on its own: a fast drag whose edges
        // land clear of a neighbour may jump right over it.
        if (d != 0 && OKtoMove(markers, m.left + d, k, SW, MarkerMargin)
            && OKtoMove(markers, m.left + m.width + d, k, SW, MarkerMargin)) {
            m.left += d;
            changed = true;
        }
    } else {
        DragStartX = 0;
    }

    if (pointer == PointerSizeWE && Button == ButtonLeft) {
        if (X >= EdgeZone) {
            // The right edge goes to the mouse.
            if (OKtoMove(markers, m.left + X, k, SW, MarkerMargin) && X > MarkerTabWidth && X != m.width) {
                m.width = X;
                changed = true;
            }
        } else {
            // The left edge goes to the mouse and the right edge stays.
            const double right = m.left + m.width;
            if (right - (m.left + X) > MarkerTabWidth && OKtoMove(markers, m.left + X, k, SW, MarkerMargin) && X != 0) {
                m.left += X;
                m.width = right - m.left;
                changed = true;
            }
        }
    }
    return changed;
}

double MarkerSet::nextMarkerLeft() const
{
    const Marker& last = markers.back();
    return last.left + last.width + 200;
}

void MarkerSet::remove(int index)
{
    if (index <= 0 || index >= int(markers.size()))
        return;
    markers.erase(markers.begin() + index);
}

} // namespace waveform
