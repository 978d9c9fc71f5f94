#pragma once
#include <QRect>
#include <QWidget>
#include <cmath>

// Positions and sizes are kept in twips as the layout gives them; they become
// pixels only where a widget is placed. 15 twips make one pixel at 96 dpi.
namespace app {

inline constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(double twips) { return int(std::lround(twips / TwipsPerPixel)); }
inline double pixelsToTwips(double pixels) { return pixels * TwipsPerPixel; }

inline QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

inline void placeTw(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace app
