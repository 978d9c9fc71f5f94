// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/setup/DiskSpace.h"

#include "core/common/Numeric.h"

#include <cmath>
#include <limits>

namespace setup {

namespace {

constexpr ByteCount MaxCount = std::numeric_limits<ByteCount>::max();

// Floor division, also right for negative dividends.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

ByteCount byteCountFromBytes(std::int64_t bytes)
{
    if (bytes > MaxCount / ByteUnit)
        return MaxCount;
    if (bytes < -(MaxCount / ByteUnit))
        return -MaxCount;
    return bytes * ByteUnit;
}

std::optional<ByteCount> byteCountFromDouble(double bytes)
{
    const double scaled = common::roundHalfEven(bytes * double(ByteUnit));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit)
        return std::nullopt;
    return static_cast<ByteCount>(scaled);
}

ByteCount divideBy1024(ByteCount value)
{
    std::int64_t q = value / 1024;
    const std::int64_t r = value % 1024; // same sign as value
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > 1024 || (twice == 1024 && (q % 2 != 0)))
        q += value < 0 ? -1 : 1;
    return q;
}

double RoundTo(ByteCount value, int digits)
{
    if (digits < 0)
        digits = 0;
    if (digits > 4)
        digits = 4;
    std::int64_t step = 1;
    for (int i = digits; i < 4; ++i)
        step *= 10;
    std::int64_t scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    // value / step rounded half up, without overflowing near the top.
    const std::int64_t q = floorDiv(value, step);
    const std::int64_t r = value - q * step;
    const std::int64_t rounded = q + (2 * r >= step ? 1 : 0);
    return double(rounded) / double(scale);
}

QString GetSpaceString(ByteCount spaceSize, const QLocale& locale)
{
    ByteCount v = spaceSize;
    QString unit = QStringLiteral(" bytes");
    const ByteCount step = 1024 * ByteUnit;
    if (v > step) {
        v = divideBy1024(v);
        unit = QStringLiteral(" KB");
    }
    if (v > step) {
        v = divideBy1024(v);
        unit = QStringLiteral(" MB");
    }
    if (v > step) {
        v = divideBy1024(v);
        unit = QStringLiteral(" GB");
    }
    // Two decimals at most; the shortest form drops trailing zeros.
    QString text = QString::number(RoundTo(v, 2), 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    text.replace(u'.', locale.decimalPoint());
    return text + unit;
}

std::optional<ByteCount> neededSpace(double minutes)
{
    const double bytes = minutes * 60.0 * double(RecordingBytesPerSecond) * double(RecordingSpaceFactor);
    return byteCountFromDouble(bytes);
}

std::optional<std::int64_t> freePercent(ByteCount free, ByteCount total)
{
    if (total <= 0)
        return std::nullopt;
    const __int128 scaled = static_cast<__int128>(free) * 100;
    __int128 q = scaled / total;
    if (scaled % total != 0 && scaled < 0)
        --q;
    return static_cast<std::int64_t>(q);
}

} // namespace setup
