// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>

// Small stateless helpers that the whole wizard shares.
namespace common {

// The folder separator of this platform; AddBackslash keeps its old name.
inline constexpr QChar PathSeparator = u'/';

// A folder path made ready for a file name to be appended: empty stays empty,
// otherwise it ends in the separator.
QString AddBackslash(const QString& path);

// True when `path` names a file that can be opened for reading (an empty file
// counts; a folder, a missing file or an empty path do not).
bool FileExists(const QString& path);

// Replaces occurrences of `find` in a copy of `text`. Every search starts over
// at `start` (1-based), so a removal that creates a new match removes that one
// too. `count` -1 means all; `compare` 0 is case-sensitive, 1 case-insensitive.
QString ReplaceText(const QString& text, const QString& find, const QString& replacement, std::int32_t start = 1,
                    std::int32_t count = -1, std::int32_t compare = 0);

// Seconds as the program's time text: 0:05, 1:00, 1:00:01, 1:1:00 (the minutes
// after hours keep no leading zero). Zero and negative counts read 0:00.
QString TimeString(std::int16_t seconds);

} // namespace common
