// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace common {

// Writes all of `size` bytes of `data` at `offset` of the open file `fd`,
// going on after interrupted and partial writes. False with errno set when
// the system takes less (a full disk, for one: a write that takes nothing
// reports ENOSPC). `written`, when given, counts what it did take.
bool writeAllAt(int fd, const char* data, qint64 size, qint64 offset, qint64* written = nullptr);

// Reads `count` bytes (a few at most) at each of `n` offsets of the open file
// `fd`, one after the other into `out`. A piece at a negative offset, or
// bytes past the end of the file or that cannot be read, are left as `out`
// held them: callers clear it first.
//
// Many small reads spread over a large file are bound by the cost of each
// system call, not by the bytes; where the kernel offers a submission ring
// (io_uring) the pieces go to it a thousand per call, and otherwise one
// positioned read each.
void readPiecesAt(int fd, const std::int64_t* offsets, std::size_t n, unsigned char* out, int count);

} // namespace common
