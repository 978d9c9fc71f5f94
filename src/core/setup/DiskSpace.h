// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// The arithmetic of the disk space check. Sizes are kept as a signed 64-bit
// count of ten-thousandths of a byte, so that the estimate and the unit
// steps come out the same on every machine, whatever the floating point does.
namespace setup {

using ByteCount = std::int64_t;              // ten-thousandths of a byte
inline constexpr ByteCount ByteUnit = 10000; // one byte

// Bytes per second of recording the estimate allows for (a little more than
// 44,100 x 4, for the file's header and the recorder's slack).
inline constexpr std::int64_t RecordingBytesPerSecond = 176526;
// The recording and the track files cut from it are on the disk together.
inline constexpr std::int64_t RecordingSpaceFactor = 2;

// Whole bytes as a byte count; sizes beyond the range saturate, so that a
// huge disk reads as very large rather than as a wrong small number.
ByteCount byteCountFromBytes(std::int64_t bytes);

// A size given as a (possibly fractional) number of bytes, rounded to the
// ten-thousandth with ties to even; nothing when it is not finite or does
// not fit the range (about 9.2e14 bytes).
std::optional<ByteCount> byteCountFromDouble(double bytes);

// `value` / 1,024 kept to four decimals, the half going to the even neighbour.
ByteCount divideBy1024(ByteCount value);

// floor(value x 10^digits + 0.5) / 10^digits, for 0 <= digits <= 4, worked
// out on the exact fixed-point value so that a half always goes up.
double RoundTo(ByteCount value, int digits);

// The size with its unit: " bytes", " KB", " MB" or " GB" (no larger unit),
// the number to at most two decimals, trailing zeros dropped, no group
// separators, and the locale's decimal separator.
QString GetSpaceString(ByteCount spaceSize, const QLocale& locale = QLocale());

// Space a recording of `minutes` needs: minutes x 60 x 176,526 x 2 bytes;
// nothing when that is beyond the range of a byte count.
std::optional<ByteCount> neededSpace(double minutes);

// floor(free / total x 100) from whole ten-thousandths, without rounding
// error; nothing when the total is not positive.
std::optional<std::int64_t> freePercent(ByteCount free, ByteCount total);

} // namespace setup
