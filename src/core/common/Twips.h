// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <algorithm>
#include <cmath>

// Positions and sizes are kept in twips as the layout gives them; they become
// pixels only where something is drawn or placed. 15 twips make one pixel at
// 96 dpi with the font the layout was drawn for.
//
// A twip is 1/1440 of a logical inch, and the layout grows with the font as
// forms always did: it was drawn for DejaVu Sans 9 pt at 96 dpi (12 pixels),
// and an application font of more pixels than that (a larger point size, or a
// higher font resolution) makes every twip that many times larger. Qt scales
// by the display's device pixel ratio on its own, below these logical pixels,
// so that factor is not counted here a second time.
namespace common {

inline constexpr int TwipsPerPixel = 15;
inline constexpr double DesignFontPixels = 9.0 * 96.0 / 72.0;

// How much larger than designed the layout is drawn for a font of
// `fontPixels` logical pixels: never smaller than designed.
inline double layoutScaleForFont(double fontPixels)
{
    return std::isfinite(fontPixels) ? std::max(1.0, fontPixels / DesignFontPixels) : 1.0;
}

namespace detail {
inline double& layoutScaleStore()
{
    static double scale = 1.0;
    return scale;
}
} // namespace detail

// The one factor every conversion below applies. The wizard sets it from the
// application font before it builds its window; until then it is 1.
inline double layoutScale() { return detail::layoutScaleStore(); }
inline void setLayoutScale(double scale) { detail::layoutScaleStore() = std::max(1.0, scale); }

inline int twipsToPixels(double twips) { return int(std::lround(twips * layoutScale() / TwipsPerPixel)); }
inline double pixelsToTwips(double pixels) { return pixels * TwipsPerPixel / layoutScale(); }

inline QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace common
