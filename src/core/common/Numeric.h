// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>

// The numeric rules the wizard keeps everywhere: fractions become integers by
// rounding to the nearest with ties to the even neighbour, and counts and
// seconds live in signed 16 bits where the program says 16-bit.
namespace common {

// Rounds to the nearest integer, ties to the even one (2.5 -> 2, 3.5 -> 4).
inline double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    return std::nearbyint(value); // the default floating-point rounding mode is to-nearest-even
}

// Rounds as above and narrows to 16 bits, saturating instead of wrapping, so
// an out-of-range value never turns into a wrong small number silently.
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

// The longest prefix of `text` that reads as a decimal number with "." as the
// decimal point, after leading blanks; 0 when there is none.
double leadingNumber(const QString& text);

// The whole text as a decimal number (blanks around it allowed), or nothing
// when any other character is present.
std::optional<double> parseNumber(const QString& text);

} // namespace common
