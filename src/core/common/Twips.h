#pragma once
#include <QRect>
#include <cmath>

// Positions and sizes are kept in twips as the layout gives them; they become
// pixels only where something is drawn or placed. 15 twips make one pixel at
// 96 dpi.
namespace common {

inline constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(double twips) { return int(std::lround(twips / TwipsPerPixel)); }
inline double pixelsToTwips(double pixels) { return pixels * TwipsPerPixel; }

inline QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace common
