#include "common/FileIo.h"

#include <cerrno>
#include <unistd.h>

namespace common {

bool writeAllAt(int fd, const char* data, qint64 size, qint64 offset, qint64* written)
{
    if (written)
        *written = 0;
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
        if (written)
            *written += n;
    }
    return true;
}

} // namespace common
