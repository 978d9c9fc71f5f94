// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/wavesplit/TrackWriter.h"

#include "core/common/FileIo.h"
#include "core/common/WaveHeader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace wavesplit {

namespace {

// The plain loop copies through a buffer of this size, whatever the track's
// length: a three-hour track must not need gigabytes. A megabyte per write
// lets the file system keep the track in fewer, larger pieces of the page
// cache and makes an eighth of the calls a 128 KiB buffer made: measured
// against cp on a quiet machine, the loop went from 1.1-1.2 times cp's time
// to 0.86-1.0. Two megabytes measured two to three times slower than cp,
// so this is not a figure to raise on a guess.
constexpr qint64 CopyChunk = 1 << 20;
constexpr qint64 PageSize = 4096;
// At most this much of the recording is mapped at a time (its pages count as
// this process's memory while it is), and each write ends on a multiple of it
// in the track file, so that the file's pages are filled whole and in order.
constexpr qint64 MapWindow = 1 << 20;
constexpr qint64 SilenceChunk = 64 << 10;
// Each step of the trial that picks the way copies this much (and ends on a
// multiple of it in the track file): long enough to time well, short enough
// that a way that is slow on this host costs the run little.
constexpr qint64 TrialStep = 512 << 10;
constexpr qint64 HeaderBytes = common::WaveHeaderBytes;

TrackWriteError failure(const QString& file, int errorNumber) { return {file, qt_error_string(errorNumber)}; }

// The kernel copies between files on its own where it can (no copy through
// this process at all); these errors only say it cannot for this pair of
// files, and the plain read-and-write loop takes over.
bool kernelCopyUnsupported(int errorNumber)
{
    return errorNumber == EXDEV || errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP
           || errorNumber == EBADF || errorNumber == ETXTBSY || errorNumber == EPERM;
}

// Errors of claiming space ahead that mean the track cannot fit; any other
// only says the file system cannot claim space ahead.
bool isOutOfSpace(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG; }

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// What stopped a copy: the error and whether the recording (rather than the
// track file) gave it.
struct CopyError {
    int number = 0;
    bool fromSource = false;
};

// Copies the recorded bytes of one track, step by step, each step one way.
struct TrackCopy {
    int in;
    int out;
    qint64 inPos;
    qint64 outPos;
    qint64 left;
    std::vector<char> buffer = {};

    enum class Outcome {
        Copied,   // some bytes went across
        Ended,    // the recording ended early: the rest is silence
        Unusable, // this way cannot copy between these two files
        Shrank,   // the recording got shorter under the mapped window
        Failed,
    };
    struct Step {
        Outcome outcome;
        qint64 done = 0;
        CopyError error = {};
    };

    void advance(qint64 n)
    {
        inPos += n;
        outPos += n;
        left -= n;
    }

    // At most `want` bytes through the kernel's own copy.
    Step kernelStep(qint64 want)
    {
        for (;;) {
            loff_t offIn = inPos;
            loff_t offOut = outPos;
            const ssize_t n = ::copy_file_range(in, &offIn, out, &offOut, size_t(want), 0);
            if (n > 0)
                return {Outcome::Copied, n};
            if (n == 0)
                return {Outcome::Ended};
            if (errno == EINTR)
                continue;
            if (kernelCopyUnsupported(errno))
                return {Outcome::Unusable};
            return {Outcome::Failed, 0, {errno, false}};
        }
    }

    // At most `want` bytes from a window of the recording mapped for them.
    Step mappedStep(qint64 want)
    {
        // The window starts on a page of the recording and is mapped with
        // its pages in place, so the write below takes no fault. The mapping
        // is only ever read by the kernel, inside the write: should the
        // recording shrink meanwhile, the write fails with EFAULT rather
        // than the program with a bus error.
        static const qint64 mapPage = std::max<qint64>(::sysconf(_SC_PAGESIZE), 1);
        const qint64 start = inPos - inPos % mapPage;
        const size_t length = size_t(inPos - start + want);
        void* const window = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, in, off_t(start));
        if (window == MAP_FAILED)
            return {Outcome::Unusable};
        qint64 done = 0;
        const int error
            = common::writeAllAt(out, static_cast<const char*>(window) + (inPos - start), want, outPos, &done) ? 0
                                                                                                               : errno;
        ::munmap(window, length);
        if (error == EFAULT)
            return {Outcome::Shrank, done};
        if (error != 0)
            return {Outcome::Failed, done, {error, false}};
        return {Outcome::Copied, done};
    }

    // At most `want` bytes read into a small buffer and written from it,
    // each write ending on a page boundary of the track file.
    Step bufferedStep(qint64 want)
    {
        if (buffer.empty())
            buffer.resize(size_t(CopyChunk));
        qint64 done = 0;
        while (done < want) {
            const qint64 piece = std::min(want - done, CopyChunk - (outPos + done) % PageSize);
            const ssize_t n = ::pread(in, buffer.data(), size_t(piece), off_t(inPos + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return {Outcome::Failed, done, {errno, true}};
            }
            if (n == 0)
                return {done > 0 ? Outcome::Copied : Outcome::Ended, done};
            if (!common::writeAllAt(out, buffer.data(), n, outPos + done))
                return {Outcome::Failed, done, {errno, false}};
            done += n;
        }
        return {Outcome::Copied, done};
    }

    // How much one step of `way` takes on.
    qint64 stepSize(CopyWay way, bool trial) const
    {
        if (trial)
            return std::min(left, TrialStep - outPos % TrialStep);
        if (way == CopyWay::Mapped)
            return std::min(left, MapWindow - outPos % MapWindow);
        if (way == CopyWay::Kernel)
            return std::min<qint64>(left, 1LL << 30);
        return std::min<qint64>(left, 64LL << 20);
    }

    Step step(CopyWay way, qint64 want)
    {
        switch (way) {
        case CopyWay::Kernel: return kernelStep(want);
        case CopyWay::Mapped: return mappedStep(want);
        case CopyWay::Buffered: break;
        }
        return bufferedStep(want);
    }

    // The way to go on with when `way` cannot copy between these files:
    // the plain loop works wherever the files can be read and written.
    static CopyWay fallback(CopyWay way) { return way == CopyWay::Kernel ? CopyWay::Mapped : CopyWay::Buffered; }

    std::optional<CopyError> run(CopyPlan& plan)
    {
        // Where the two files line up page for page, the kernel copies as
        // cp does, with nothing to split: no trial is needed for that.
        std::optional<CopyWay> way = plan.fixed();
        if (!way && (inPos - outPos) % PageSize == 0)
            way = CopyWay::Kernel;
        if (!way)
            way = plan.chosen(); // none yet: the trial goes on
        while (left > 0) {
            std::optional<CopyWay> trial;
            if (!way) {
                trial = plan.nextTrial();
                if (!trial) {
                    way = plan.chosen();
                    continue;
                }
            }
            const CopyWay now = trial ? *trial : *way;
            const double before = trial ? threadCpuSeconds() : 0;
            const Step s = step(now, stepSize(now, bool(trial)));
            if (trial && s.outcome == Outcome::Copied && s.done > 0)
                plan.record(now, (threadCpuSeconds() - before) / double(s.done));
            else if (trial && (s.outcome == Outcome::Unusable || s.outcome == Outcome::Shrank))
                plan.record(now, std::nullopt);
            advance(s.done);
            switch (s.outcome) {
            case Outcome::Copied: break;
            case Outcome::Ended: return std::nullopt;
            case Outcome::Unusable:
                if (way)
                    way = fallback(*way);
                break;
            case Outcome::Shrank:
                // Read on plainly, which ends in silence where the
                // recording now ends.
                way = CopyWay::Buffered;
                break;
            case Outcome::Failed: return s.error;
            }
        }
        return std::nullopt;
    }
};

} // namespace

std::optional<CopyWay> CopyPlan::nextTrial()
{
    if (chosen())
        return std::nullopt;
    while (trials_ < Ways * TrialRounds) {
        const int way = trials_++ % Ways;
        if (!unusable_[way])
            return CopyWay(way);
    }
    // The fastest of those timed, each by its best step. The plain loop is
    // never far behind on any host, while a wrong pick of another way can
    // cost several times the copy where mapping is dear; so another way is
    // taken only when it is clearly faster, not on a step's noise.
    constexpr double ClearlyFaster = 0.9;
    const int plain = int(CopyWay::Buffered);
    int fastest = plain;
    for (int way = 0; way < Ways; ++way) {
        if (way == plain || unusable_[way] || best_[way] < 0)
            continue;
        const bool beatsPlain = best_[plain] < 0 || best_[way] < ClearlyFaster * best_[plain];
        if (beatsPlain && (fastest == plain || best_[way] < best_[fastest]))
            fastest = way;
    }
    chosen_ = CopyWay(fastest);
    return std::nullopt;
}

void CopyPlan::record(CopyWay way, std::optional<double> secondsPerByte)
{
    const int k = int(way);
    if (!secondsPerByte) {
        unusable_[k] = true;
        return;
    }
    if (best_[k] < 0 || *secondsPerByte < best_[k])
        best_[k] = *secondsPerByte;
}

QString TrackFileName(const QString& folder, int track)
{
    return folder + QStringLiteral("Track ") + QString::number(track) + QStringLiteral(".wav");
}

bool WriteWaveHeader(QIODevice& out, int channels, std::int32_t sampleRate, std::int16_t bitsPerSample, qint64 frames)
{
    const qint64 dataSize = std::max<qint64>(frames, 0) * qint64(bitsPerSample / 8) * channels;
    if (dataSize > common::MaxWaveDataBytes)
        return false;
    const QByteArray header = common::canonicalWaveHeader(channels, sampleRate, bitsPerSample, quint32(dataSize));
    return out.write(header) == header.size();
}

WriteResult CopyTrackData(QFile& source, qint64 recordedEnd, const QString& fileName, qint64 sourceOffset,
                          qint64 frames, std::int32_t sampleRate, std::int16_t bitsPerSample,
                          const QString& channelMode, CopyPlan* plan)
{
    const int channels = channelCount(channelMode);
    const qint64 blockAlign = qint64(bitsPerSample / 8) * channels;
    frames = std::max<qint64>(frames, 0);
    const qint64 dataSize = frames * blockAlign;
    if (dataSize > common::MaxWaveDataBytes)
        return TrackWriteError{fileName, QStringLiteral("The track is too long for a WAV file.")};

    // Truncating on open replaces an older, longer file of the same name
    // completely. Unbuffered, so that the header is on its way before the
    // sample bytes are copied behind it at explicit offsets.
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return TrackWriteError{fileName, out.errorString()};

    // A track that fails part-way is removed: half a track must not pass for
    // a whole one, and on a full disk its bytes are better given back.
    auto fail = [&out, &fileName](TrackWriteError error) -> WriteResult {
        out.close();
        QFile::remove(fileName);
        return error;
    };

    if (!WriteWaveHeader(out, channels, sampleRate, bitsPerSample, frames))
        return fail({fileName, out.errorString()});

    // Only bytes of recorded sound are copied; the last bound can lie up to
    // a second past the recording's end.
    const int fd = out.handle();
    TrackCopy copy{source.handle(), fd, sourceOffset, HeaderBytes,
                   std::clamp<qint64>(recordedEnd - sourceOffset, 0, dataSize)};

    // Space for the whole track is claimed first, so that a full disk is
    // found before anything is copied; where the file system cannot claim
    // space ahead, the writes below find it as before.
    if (dataSize > 0 && ::fallocate(fd, 0, 0, off_t(HeaderBytes + dataSize)) != 0 && isOutOfSpace(errno))
        return fail(failure(fileName, errno));

    CopyPlan ownPlan;
    if (auto error = copy.run(plan ? *plan : ownPlan))
        return fail(error->fromSource ? failure(source.fileName(), error->number) : failure(fileName, error->number));
    qint64 outPos = copy.outPos;

    // Silence for every frame that the recording does not hold: 0 for
    // 16-bit samples, 128 (the midpoint) for unsigned 8-bit ones.
    qint64 silence = HeaderBytes + dataSize - outPos;
    if (silence > 0) {
        const std::vector<char> quiet(size_t(std::min(silence, SilenceChunk)), char(bitsPerSample == 8 ? 0x80 : 0));
        while (silence > 0) {
            const qint64 n = std::min<qint64>(silence, qint64(quiet.size()));
            if (!common::writeAllAt(fd, quiet.data(), n, outPos))
                return fail(failure(fileName, errno));
            outPos += n;
            silence -= n;
        }
    }

    // Some file systems report a full disk only when the file is closed.
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail({fileName, out.errorString()});
    return std::nullopt;
}

WriteResult WriteTrackFile(const RecordingFormat& raw, std::int16_t startSecond, std::int16_t endSecond,
                           const QString& fileName, CopyPlan* plan)
{
    QFile source(raw.RawSourceFile);
    if (!source.open(QIODevice::ReadOnly))
        return TrackWriteError{raw.RawSourceFile, source.errorString()};

    // The recorded sound ends where the data chunk says, or where the file
    // ends if that is sooner. The chunk's size field is the four bytes just
    // before the first sample byte.
    const qint64 dataOffset = raw.RawDataOffset;
    qint64 recordedEnd = source.size();
    if (dataOffset >= 4 && source.seek(dataOffset - 4)) {
        const QByteArray sizeField = source.read(4);
        if (sizeField.size() == 4)
            recordedEnd = std::min(recordedEnd, dataOffset + qint64(qFromLittleEndian<quint32>(sizeField.constData())));
    }

    const qint64 sourceOffset = dataOffset + qint64(startSecond) * raw.RawSampleRate * raw.RawBlockAlign;
    const qint64 frames = qint64(endSecond - startSecond) * raw.RawSampleRate;
    return CopyTrackData(source, recordedEnd, fileName, sourceOffset, frames, raw.RawSampleRate, raw.RawBitsPerSample,
                         raw.RawChannelMode, plan);
}

WriteResult WriteTrackFiles(const ModuleState& m, const TrackProgress& progress, CopyPlan* plan)
{
    // One plan for the whole run: the way is timed once, on the first track
    // that needs it.
    CopyPlan ownPlan;
    if (!plan)
        plan = &ownPlan;
    // A recording whose header could not be read has no format to cut with.
    if (!m.Raw.Valid)
        return TrackWriteError{m.Raw.RawSourceFile, QStringLiteral("The format of the recording is not known.")};

    const int count = m.TrackCount;
    for (int i = 1; i <= count; ++i) {
        if (progress.caption)
            progress.caption(QStringLiteral("Copying track %1 of %2.").arg(i).arg(count));
        const std::size_t at = std::size_t(i);
        if (at >= m.TrackStart.size() || at >= m.TrackEnd.size())
            return TrackWriteError{TrackFileName(m.TrackFolder, i), QStringLiteral("The track has no bounds.")};
        if (auto error = WriteTrackFile(m.Raw, m.TrackStart[at], m.TrackEnd[at], TrackFileName(m.TrackFolder, i), plan))
            return error;
        if (progress.position)
            progress.position(i);
    }
    return std::nullopt;
}

} // namespace wavesplit
