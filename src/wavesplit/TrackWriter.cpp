#include "wavesplit/TrackWriter.h"

#include "common/FileIo.h"
#include "common/WaveHeader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace wavesplit {

namespace {

// The copy goes through this much memory at most, whatever the track's
// length: a three-hour track must not need gigabytes. Small enough to stay
// in the processor's cache between the read and the write.
constexpr qint64 CopyChunk = 128 << 10;
constexpr qint64 PageSize = 4096;
// At most this much of the recording is mapped at a time (its pages count as
// this process's memory while it is), and each write ends on a multiple of it
// in the track file, so that the file's pages are filled whole and in order.
constexpr qint64 MapWindow = 1 << 20;
constexpr qint64 SilenceChunk = 64 << 10;
constexpr qint64 HeaderBytes = common::WaveHeaderBytes;

TrackWriteError failure(const QString& file, int errorNumber)
{
    return {file, qt_error_string(errorNumber)};
}

// The kernel copies between files on its own where it can (no copy through
// this process at all); these errors only say it cannot for this pair of
// files, and the plain read-and-write loop takes over.
bool kernelCopyUnsupported(int errorNumber)
{
    return errorNumber == EXDEV || errorNumber == EINVAL || errorNumber == ENOSYS
        || errorNumber == EOPNOTSUPP || errorNumber == EBADF || errorNumber == ETXTBSY
        || errorNumber == EPERM;
}

// Errors of claiming space ahead that mean the track cannot fit; any other
// only says the file system cannot claim space ahead.
bool isOutOfSpace(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

} // namespace

QString TrackFileName(const QString& folder, int track)
{
    return folder + QStringLiteral("Track ") + QString::number(track) + QStringLiteral(".wav");
}

bool WriteWaveHeader(QIODevice& out, int channels, std::int32_t sampleRate,
                     std::int16_t bitsPerSample, qint64 frames)
{
    const qint64 dataSize = std::max<qint64>(frames, 0) * qint64(bitsPerSample / 8) * channels;
    if (dataSize > common::MaxWaveDataBytes)
        return false;
    const QByteArray header = common::canonicalWaveHeader(channels, sampleRate, bitsPerSample, quint32(dataSize));
    return out.write(header) == header.size();
}

WriteResult CopyTrackData(QFile& source, qint64 recordedEnd, const QString& fileName,
                          qint64 sourceOffset, qint64 frames, std::int32_t sampleRate,
                          std::int16_t bitsPerSample, const QString& channelMode)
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

    const int in = source.handle();
    const int fd = out.handle();
    qint64 inPos = sourceOffset;
    qint64 outPos = HeaderBytes;
    // Only bytes of recorded sound are copied; the last bound can lie up to a
    // second past the recording's end.
    qint64 left = std::clamp<qint64>(recordedEnd - sourceOffset, 0, dataSize);

    // Space for the whole track is claimed first, so that a full disk is
    // found before anything is copied; where the file system cannot claim
    // space ahead, the writes below find it as before.
    if (dataSize > 0 && ::fallocate(fd, 0, 0, off_t(HeaderBytes + dataSize)) != 0 && isOutOfSpace(errno))
        return fail(failure(fileName, errno));

    // The kernel copies fastest where the source and the track file line up
    // page for page. Where they do not (the usual case: a track starts on a
    // whole second, its samples in the file on the 44th byte), it splits
    // every page in two; writing the track from a window of the recording
    // mapped into memory then copies each byte once, with whole pages on the
    // track's side. Where mapping is not possible, a plain read-and-write
    // loop through a small buffer does the work.
    enum class Way { Kernel, Mapped, Buffered };
    Way way = (inPos - outPos) % PageSize == 0 ? Way::Kernel : Way::Mapped;
    std::vector<char> buffer;
    while (left > 0) {
        if (way == Way::Kernel) {
            loff_t offIn = inPos;
            loff_t offOut = outPos;
            const ssize_t n = ::copy_file_range(in, &offIn, fd, &offOut,
                                                size_t(std::min<qint64>(left, 1LL << 30)), 0);
            if (n > 0) {
                inPos += n;
                outPos += n;
                left -= n;
                continue;
            }
            if (n == 0)
                break;   // the source ended early: the rest is silence
            if (errno == EINTR)
                continue;
            if (!kernelCopyUnsupported(errno))
                return fail(failure(fileName, errno));
            way = Way::Mapped;
            continue;
        }
        if (way == Way::Mapped) {
            // The window starts on a page of the recording and is mapped
            // with its pages in place, so the write below takes no fault.
            // The mapping is only ever read by the kernel, inside the write:
            // should the recording shrink meanwhile, the write fails with
            // EFAULT rather than the program with a bus error.
            static const qint64 mapPage = std::max<qint64>(::sysconf(_SC_PAGESIZE), 1);
            const qint64 start = inPos - inPos % mapPage;
            const qint64 want = std::min(left, MapWindow - outPos % MapWindow);
            const size_t length = size_t(inPos - start + want);
            void* const window = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, in, off_t(start));
            if (window == MAP_FAILED) {
                way = Way::Buffered;
                continue;
            }
            qint64 done = 0;
            const int error = common::writeAllAt(fd, static_cast<const char*>(window) + (inPos - start), want, outPos, &done)
                                  ? 0
                                  : errno;
            ::munmap(window, length);
            inPos += done;
            outPos += done;
            left -= done;
            if (error == EFAULT) {
                // The recording got shorter under us: read on plainly,
                // which ends in silence where it ends.
                way = Way::Buffered;
                continue;
            }
            if (error != 0)
                return fail(failure(fileName, error));
            continue;
        }
        if (buffer.empty())
            buffer.resize(size_t(CopyChunk));
        // Each round ends on a page boundary of the track file.
        const qint64 want = std::min(left, CopyChunk - outPos % PageSize);
        const ssize_t n = ::pread(in, buffer.data(), size_t(want), off_t(inPos));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(failure(source.fileName(), errno));
        }
        if (n == 0)
            break;
        if (!common::writeAllAt(fd, buffer.data(), n, outPos))
            return fail(failure(fileName, errno));
        inPos += n;
        outPos += n;
        left -= n;
    }

    // Silence for every frame that the recording does not hold: 0 for
    // 16-bit samples, 128 (the midpoint) for unsigned 8-bit ones.
    qint64 silence = HeaderBytes + dataSize - outPos;
    if (silence > 0) {
        const std::vector<char> quiet(size_t(std::min(silence, SilenceChunk)),
                                      char(bitsPerSample == 8 ? 0x80 : 0));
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

WriteResult WriteTrackFile(const RecordingFormat& raw, std::int16_t startSecond,
                           std::int16_t endSecond, const QString& fileName)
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
    return CopyTrackData(source, recordedEnd, fileName, sourceOffset, frames, raw.RawSampleRate,
                         raw.RawBitsPerSample, raw.RawChannelMode);
}

WriteResult WriteTrackFiles(const ModuleState& m, const TrackProgress& progress)
{
    // A recording whose header could not be read has no format to cut with.
    if (!m.Raw.Valid)
        return TrackWriteError{m.Raw.RawSourceFile,
                               QStringLiteral("The format of the recording is not known.")};

    const int count = m.TrackCount;
    for (int i = 1; i <= count; ++i) {
        if (progress.caption)
            progress.caption(QStringLiteral("Copying track %1 of %2.").arg(i).arg(count));
        const std::size_t at = std::size_t(i);
        if (at >= m.TrackStart.size() || at >= m.TrackEnd.size())
            return TrackWriteError{TrackFileName(m.TrackFolder, i), QStringLiteral("The track has no bounds.")};
        if (auto error = WriteTrackFile(m.Raw, m.TrackStart[at], m.TrackEnd[at], TrackFileName(m.TrackFolder, i)))
            return error;
        if (progress.position)
            progress.position(i);
    }
    return std::nullopt;
}

} // namespace wavesplit
