// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/FileIo.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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

namespace {

// The rest of one piece by plain positioned reads, from byte `got` on.
void readPieceAt(int fd, std::int64_t offset, unsigned char* out, int count, int got)
{
    while (got < count) {
        const ssize_t n = ::pread(fd, out + got, size_t(count - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        got += int(n);
    }
}

// A submission ring of the kernel's, set up by hand: the three shared areas
// mapped, the pieces submitted in batches and their completions reaped.
// Debian's own headers describe the layout; nothing more is needed of a
// library for reads alone.
class ReadRing {
public:
    static constexpr unsigned Entries = 1024;

    ReadRing()
    {
        io_uring_params p{};
        const long fd = ::syscall(__NR_io_uring_setup, Entries, &p);
        if (fd < 0)
            return; // no ring on this kernel, or not allowed here
        fd_ = int(fd);
        entries_ = p.sq_entries;
        sqLength_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
        cqLength_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
        const bool oneArea = p.features & IORING_FEAT_SINGLE_MMAP;
        if (oneArea)
            sqLength_ = cqLength_ = std::max(sqLength_, cqLength_);
        sq_ = map(sqLength_, IORING_OFF_SQ_RING);
        cq_ = oneArea ? sq_ : map(cqLength_, IORING_OFF_CQ_RING);
        sqesLength_ = p.sq_entries * sizeof(io_uring_sqe);
        sqes_ = static_cast<io_uring_sqe*>(map(sqesLength_, IORING_OFF_SQES));
        if (!sq_ || !cq_ || !sqes_) {
            release();
            return;
        }
        auto at = [](void* base, unsigned offset) {
            return reinterpret_cast<unsigned*>(static_cast<char*>(base) + offset);
        };
        sqTail_ = at(sq_, p.sq_off.tail);
        sqMask_ = *at(sq_, p.sq_off.ring_mask);
        sqArray_ = at(sq_, p.sq_off.array);
        cqHead_ = at(cq_, p.cq_off.head);
        cqTail_ = at(cq_, p.cq_off.tail);
        cqMask_ = *at(cq_, p.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(static_cast<char*>(cq_) + p.cq_off.cqes);
    }
    ~ReadRing() { release(); }
    ReadRing(const ReadRing&) = delete;
    ReadRing& operator=(const ReadRing&) = delete;

    bool usable() const { return fd_ >= 0; }

    // Reads the pieces; false when the ring failed part-way, in which case
    // `done` tells which pieces arrived (the others are read plainly).
    bool read(int fd, const std::int64_t* offsets, std::size_t n, unsigned char* out, int count,
              std::vector<char>& done)
    {
        // The kernel writes into a buffer of the ring's own: should the ring
        // ever fail with reads still under way, they land there, not in the
        // caller's memory.
        scratch_.resize(size_t(entries_) * size_t(count));
        std::vector<std::size_t> pieceOf(entries_);
        for (std::size_t first = 0; first < n;) {
            unsigned batch = 0;
            const unsigned tail = *sqTail_;
            std::size_t i = first;
            for (; i < n && batch < entries_; ++i) {
                if (offsets[i] < 0)
                    continue;
                const unsigned slot = (tail + batch) & sqMask_;
                io_uring_sqe& e = sqes_[slot];
                std::memset(&e, 0, sizeof e);
                e.opcode = IORING_OP_READ;
                e.fd = fd;
                e.off = std::uint64_t(offsets[i]);
                e.addr = reinterpret_cast<std::uint64_t>(scratch_.data() + size_t(batch) * size_t(count));
                e.len = unsigned(count);
                e.user_data = batch;
                pieceOf[batch] = i;
                sqArray_[slot] = slot;
                ++batch;
            }
            __atomic_store_n(sqTail_, tail + batch, __ATOMIC_RELEASE);
            first = i;
            unsigned toSubmit = batch, reaped = 0;
            while (reaped < batch) {
                const long r = ::syscall(__NR_io_uring_enter, fd_, toSubmit, toSubmit > 0 ? batch - reaped : 1,
                                         IORING_ENTER_GETEVENTS, nullptr, 0);
                if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
                    broken_ = true;
                    return false;
                }
                if (r > 0)
                    toSubmit -= unsigned(std::min<long>(r, toSubmit));
                unsigned head = *cqHead_;
                const unsigned cqTail = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
                for (; head != cqTail; ++head) {
                    const io_uring_cqe& c = cqes_[head & cqMask_];
                    const std::size_t slot = std::size_t(c.user_data);
                    const std::size_t piece = pieceOf[slot];
                    const int got = c.res > 0 ? std::min(int(c.res), count) : 0;
                    std::memcpy(out + piece * size_t(count), scratch_.data() + slot * size_t(count), size_t(got));
                    readPieceAt(fd, offsets[piece], out + piece * size_t(count), count, got);
                    done[piece] = 1;
                    ++reaped;
                }
                __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
            }
        }
        return true;
    }

private:
    void* map(size_t length, off_t what)
    {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, what);
        return p == MAP_FAILED ? nullptr : p;
    }

    void release()
    {
        if (broken_) {
            // Reads may still be under way into the scratch buffer: it is
            // left to them, and the ring with it, rather than freed under
            // them. Only a kernel fault gets here.
            new std::vector<char>(std::move(scratch_));
            return;
        }
        if (sqes_)
            ::munmap(sqes_, sqesLength_);
        if (cq_ && cq_ != sq_)
            ::munmap(cq_, cqLength_);
        if (sq_)
            ::munmap(sq_, sqLength_);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    bool broken_ = false;
    unsigned entries_ = 0;
    size_t sqLength_ = 0, cqLength_ = 0, sqesLength_ = 0;
    void* sq_ = nullptr;
    void* cq_ = nullptr;
    io_uring_sqe* sqes_ = nullptr;
    unsigned* sqTail_ = nullptr;
    unsigned sqMask_ = 0;
    unsigned* sqArray_ = nullptr;
    unsigned* cqHead_ = nullptr;
    unsigned* cqTail_ = nullptr;
    unsigned cqMask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
    std::vector<char> scratch_;
};

// Below this many pieces setting up a ring costs more than it saves.
constexpr std::size_t RingFromPieces = 64;

} // namespace

void readPiecesAt(int fd, const std::int64_t* offsets, std::size_t n, unsigned char* out, int count)
{
    std::vector<char> done(n, 0);
    if (n >= RingFromPieces && count > 0) {
        ReadRing ring;
        if (ring.usable())
            ring.read(fd, offsets, n, out, count, done);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!done[i] && offsets[i] >= 0)
            readPieceAt(fd, offsets[i], out + i * size_t(count), count, 0);
}

} // namespace common
