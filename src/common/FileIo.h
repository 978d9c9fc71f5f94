#pragma once
#include <QtGlobal>

namespace common {

// Writes all of `size` bytes of `data` at `offset` of the open file `fd`,
// going on after interrupted and partial writes. False with errno set when
// the system takes less (a full disk, for one: a write that takes nothing
// reports ENOSPC). `written`, when given, counts what it did take.
bool writeAllAt(int fd, const char* data, qint64 size, qint64 offset, qint64* written = nullptr);

} // namespace common
