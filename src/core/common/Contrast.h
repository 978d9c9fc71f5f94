// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>

// Whether a text colour reads on its background, by the contrast ratio of the
// Web Content Accessibility Guidelines 2.1 (relative luminance of sRGB,
// https://www.w3.org/TR/WCAG21/#dfn-contrast-ratio): 1 for the same colour,
// 21 for black on white; 4.5 is the least for body text (level AA).
namespace common {

inline constexpr double ReadableContrast = 4.5;

double relativeLuminance(const QColor& c);
double contrastRatio(const QColor& a, const QColor& b);

// `wanted` itself when it reads on `background`; otherwise the first shade of
// it, mixed with black on a light background or with white on a dark one,
// that does. The hue stays, so a red still warns and a green still marks.
QColor readableOn(const QColor& wanted, const QColor& background, double least = ReadableContrast);

} // namespace common
