// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/TrackExport.h"

#include "exporter/core/Loudness.h"

#include <FLAC/stream_decoder.h>
#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace exporter {

namespace {

// Frames per block: large enough that the per-call cost of the library is
// nothing, small enough that progress moves and stopping is quick.
constexpr sf_count_t kBlockFrames = 1 << 15;
// A cleaned block goes through the cleaner and the encoder in pieces of this
// many frames, each encoded as soon as it is cleaned: its doubles, the
// cleaner's output and its integers then stay small beside the block read.
// A save cleans several tracks at once.
constexpr sf_count_t kCleanPieceFrames = 4096;

struct SndCloser {
    void operator()(SNDFILE* f) const
    {
        if (f)
            sf_close(f);
    }
};
using SndFile = std::unique_ptr<SNDFILE, SndCloser>;

SndFile openForReading(const QString& path, SF_INFO* info)
{
    *info = SF_INFO{};
    return SndFile(sf_open(QFile::encodeName(path).constData(), SFM_READ, info));
}

QString libraryError(SNDFILE* f) { return QString::fromLocal8Bit(sf_strerror(f)); }

// The audio library writes through these callbacks so that the output can be
// any QIODevice: the files the job creates itself, or a test's device.
struct DeviceIo {
    QIODevice* device = nullptr;
    QString firstError;

    static DeviceIo& of(void* p) { return *static_cast<DeviceIo*>(p); }

    static sf_count_t length(void* p) { return of(p).device->size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* p)
    {
        QIODevice* d = of(p).device;
        qint64 target = offset;
        if (whence == SEEK_CUR)
            target += d->pos();
        else if (whence == SEEK_END)
            target += d->size();
        if (target < 0 || !d->seek(target)) {
            of(p).note();
            return -1;
        }
        return d->pos();
    }
    static sf_count_t read(void* ptr, sf_count_t count, void* p)
    {
        const qint64 got = of(p).device->read(static_cast<char*>(ptr), count);
        if (got < 0) {
            of(p).note();
            return 0;
        }
        return got;
    }
    static sf_count_t write(const void* ptr, sf_count_t count, void* p)
    {
        // A disk that fills up takes part of a write first; only the next
        // write is refused, with the reason worth telling the user.
        const char* data = static_cast<const char*>(ptr);
        sf_count_t done = 0;
        while (done < count) {
            const qint64 put = of(p).device->write(data + done, count - done);
            if (put <= 0) {
                of(p).note();
                break;
            }
            done += put;
        }
        return done;
    }
    static sf_count_t tell(void* p) { return of(p).device->pos(); }

    void note()
    {
        if (firstError.isEmpty())
            firstError = device->errorString();
    }
};

// Samples of up to 16 bits travel as shorts (a plain copy inside the
// library), wider ones as ints; both carry every PCM value exactly.
bool fitsShort(int format)
{
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16;
}

sf_count_t readFrames(SNDFILE* f, short* p, sf_count_t n) { return sf_readf_short(f, p, n); }
sf_count_t readFrames(SNDFILE* f, int* p, sf_count_t n) { return sf_readf_int(f, p, n); }
sf_count_t writeFrames(SNDFILE* f, const short* p, sf_count_t n) { return sf_writef_short(f, p, n); }
sf_count_t writeFrames(SNDFILE* f, const int* p, sf_count_t n) { return sf_writef_int(f, p, n); }

void setTag(SNDFILE* f, int type, const QString& value)
{
    // Containers without text chunks refuse tags; the audio is what matters.
    if (!value.isEmpty())
        sf_set_string(f, type, value.toUtf8().constData());
}

template <typename Sample>
QString copyFrames(SNDFILE* in, SNDFILE* out, int channels, const DeviceIo& io, const FrameProgress& progress,
                   LoudnessMeter* meter, qint64* done)
{
    std::vector<Sample> block(std::size_t(kBlockFrames) * std::size_t(channels));
    for (;;) {
        const sf_count_t got = readFrames(in, block.data(), kBlockFrames);
        if (got < 0 || (got == 0 && sf_error(in) != SF_ERR_NO_ERROR))
            return QStringLiteral("the track file cannot be read (%1)").arg(libraryError(in));
        if (got == 0)
            return QString();
        if (writeFrames(out, block.data(), got) != got)
            return io.firstError.isEmpty() ? libraryError(out) : io.firstError;
        if (meter)
            meter->add(block.data(), long(got));
        *done += got;
        if (progress && !progress(*done))
            return stoppedReason();
    }
}

// The bits of a PCM subtype's sample.
int sampleBits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    default: return 32;
    }
}

// The audio library's int samples carry a sample's bits at the top of the
// int; the cleaner's doubles are at full scale 1.0. Both ways are exact for
// every sample the cleaner leaves alone: s / 2^(bits-1) is a double with
// room to spare, and rounds back to s.
void toDoubles(const int* in, std::size_t n, std::vector<double>& out)
{
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = double(in[i]) / 2147483648.0;
}

void toInts(const double* in, std::size_t n, int bits, std::vector<int>& out)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const double lo = -scale, hi = scale - 1;
    const int shift = 32 - bits;
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A repair may overshoot full scale; it is held at the rails, and a
        // NaN (which no repair should give) is silence rather than noise.
        double v = std::nearbyint(in[i] * scale);
        if (!(v >= lo))
            v = std::isnan(v) ? 0.0 : lo;
        if (v > hi)
            v = hi;
        out[i] = int(std::uint32_t(std::int32_t(v)) << shift);
    }
}

// Digests of the samples, one for each block of kBlockFrames frames, taken
// in the same blocks however the samples arrive: the save's encoder and the
// check's decoder hand them over in blocks of their own sizes.
class BlockDigest {
public:
    // With `expected`, each finished block is compared with its twin there.
    // Samples of up to 16 bits (`bits`) are digested as shorts: half the
    // bytes, and the digest is a large part of a cleaned save's extra time.
    BlockDigest(int channels, int bits, const EncodedDigest* expected)
        : channels_(channels), narrow_(bits <= 16), expected_(expected)
    {
    }

    // False once a block differs from the expected one.
    bool add(const int* interleaved, qint64 frames)
    {
        while (frames > 0) {
            const qint64 room = kBlockFrames - inBlock_;
            const qint64 take = std::min(room, frames);
            const std::size_t n = std::size_t(take) * std::size_t(channels_);
            if (narrow_) {
                narrowed_.resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // Low bits set where a short sample was expected: the
                    // block differs, whatever its digest says.
                    damaged_ |= (interleaved[i] & 0xFFFF) != 0;
                    narrowed_[i] = qint16(interleaved[i] >> 16);
                }
                hash_.addData(
                    QByteArrayView(reinterpret_cast<const char*>(narrowed_.data()), qsizetype(n * sizeof(qint16))));
            } else {
                hash_.addData(QByteArrayView(reinterpret_cast<const char*>(interleaved), qsizetype(n * sizeof(int))));
            }
            interleaved += take * channels_;
            frames -= take;
            inBlock_ += take;
            total_ += take;
            if (inBlock_ == kBlockFrames && !endBlock())
                return false;
        }
        return true;
    }

    // Ends the last, shorter block; false when it differs.
    bool finish() { return inBlock_ == 0 || endBlock(); }

    qint64 frames() const { return total_; }
    // The first frame of the block that differed.
    qint64 firstFrameOfBadBlock() const { return badBlock_ * qint64(kBlockFrames); }
    EncodedDigest take() { return EncodedDigest{std::move(blocks_), total_}; }

private:
    bool endBlock()
    {
        const QByteArray sum = hash_.result();
        hash_.reset();
        inBlock_ = 0;
        const std::size_t index = blocks_.size() + std::size_t(checked_);
        const bool damaged = damaged_;
        damaged_ = false;
        if (expected_) {
            ++checked_;
            if (damaged || index >= expected_->blocks.size() || expected_->blocks[index] != sum) {
                badBlock_ = qint64(index);
                return false;
            }
            return true;
        }
        blocks_.push_back(sum);
        return true;
    }

    int channels_;
    bool narrow_;
    bool damaged_ = false;
    const EncodedDigest* expected_;
    std::vector<qint16> narrowed_;
    QCryptographicHash hash_{QCryptographicHash::Md5};
    std::vector<QByteArray> blocks_;
    qint64 inBlock_ = 0;
    qint64 total_ = 0;
    qint64 checked_ = 0;
    qint64 badBlock_ = 0;
};

QString differsFromCleaned(qint64 from, qint64 frames)
{
    return QStringLiteral("the saved file differs from the cleaned track between frames %1 and %2")
        .arg(from)
        .arg(std::min(from + qint64(kBlockFrames), std::max(frames, from + 1)) - 1);
}

// The way through the cleaner: its analysis pass over the whole track when
// it has one, then the track again, block by block, each cleaned block
// encoded, measured and put in the digest as soon as the cleaner gives it.
QString cleanFrames(SNDFILE* in, const SF_INFO& inInfo, SNDFILE* out, SampleCleaner& cleaner, const DeviceIo& io,
                    const FrameProgress& progress, LoudnessMeter* meter, BlockDigest& digest, qint64* done)
{
    const int channels = inInfo.channels;
    const int bits = sampleBits(inInfo.format);
    const std::size_t blockSamples = std::size_t(kBlockFrames) * std::size_t(channels);
    std::vector<int> raw(blockSamples);
    std::vector<double> samples;
    std::vector<double> cleaned;
    std::vector<int> encoded;
    const bool twoPasses = cleaner.needsAnalysis();
    // Progress stays in the track's frames: with two passes each counts half.
    auto tell = [&](qint64 pass, qint64 frames) {
        if (!progress)
            return true;
        return progress(twoPasses ? (pass * inInfo.frames + frames) / 2 : frames);
    };
    auto readBlock = [&](sf_count_t* got) -> QString {
        *got = sf_readf_int(in, raw.data(), kBlockFrames);
        if (*got < 0 || (*got == 0 && sf_error(in) != SF_ERR_NO_ERROR))
            return QStringLiteral("the track file cannot be read (%1)").arg(libraryError(in));
        return QString();
    };
    auto encodeCleaned = [&]() -> QString {
        const qint64 frames = qint64(cleaned.size()) / channels;
        if (frames == 0)
            return QString();
        toInts(cleaned.data(), cleaned.size(), bits, encoded);
        cleaned.clear();
        if (sf_writef_int(out, encoded.data(), frames) != frames)
            return io.firstError.isEmpty() ? libraryError(out) : io.firstError;
        if (meter)
            meter->add(encoded.data(), long(frames));
        digest.add(encoded.data(), frames);
        *done += frames;
        return QString();
    };

    if (twoPasses) {
        qint64 analysed = 0;
        for (;;) {
            sf_count_t got = 0;
            if (QString reason = readBlock(&got); !reason.isEmpty())
                return reason;
            if (got == 0)
                break;
            for (sf_count_t at = 0; at < got; at += kCleanPieceFrames) {
                const sf_count_t n = std::min(kCleanPieceFrames, got - at);
                toDoubles(raw.data() + at * channels, std::size_t(n) * std::size_t(channels), samples);
                cleaner.analyse(samples.data(), n);
            }
            analysed += got;
            if (!tell(0, analysed))
                return stoppedReason();
        }
        cleaner.finishAnalysis();
        if (sf_seek(in, 0, SEEK_SET) != 0)
            return QStringLiteral("the track file cannot be read again (%1)").arg(libraryError(in));
    }
    qint64 read = 0;
    for (;;) {
        sf_count_t got = 0;
        if (QString reason = readBlock(&got); !reason.isEmpty())
            return reason;
        if (got == 0)
            break;
        read += got;
        for (sf_count_t at = 0; at < got; at += kCleanPieceFrames) {
            const sf_count_t n = std::min(kCleanPieceFrames, got - at);
            toDoubles(raw.data() + at * channels, std::size_t(n) * std::size_t(channels), samples);
            cleaner.process(samples.data(), n, cleaned);
            if (QString reason = encodeCleaned(); !reason.isEmpty())
                return reason;
        }
        if (!tell(1, *done))
            return stoppedReason();
    }
    cleaner.finish(cleaned);
    if (QString reason = encodeCleaned(); !reason.isEmpty())
        return reason;
    // The cleaner must give back every frame it was given, no more: a track
    // that came out longer or shorter than it is would be a wrong file that
    // the check against its own digest could not see.
    if (*done != read)
        return QStringLiteral("the clean-up gave %1 frames for the track's %2").arg(*done).arg(read);
    digest.finish();
    tell(1, *done);
    return QString();
}

template <typename Sample>
QString compareFrames(SNDFILE* saved, SNDFILE* original, int channels, qint64 frames, const FrameProgress& progress)
{
    const std::size_t samples = std::size_t(kBlockFrames) * std::size_t(channels);
    std::vector<Sample> x(samples), y(samples);
    qint64 done = 0;
    for (;;) {
        const sf_count_t gx = readFrames(saved, x.data(), kBlockFrames);
        const sf_count_t gy = readFrames(original, y.data(), kBlockFrames);
        if (gx < 0 || sf_error(saved) != SF_ERR_NO_ERROR)
            return QStringLiteral("the saved file cannot be read back (%1)").arg(libraryError(saved));
        if (gy < 0 || sf_error(original) != SF_ERR_NO_ERROR)
            return QStringLiteral("the track file cannot be read (%1)").arg(libraryError(original));
        if (gx != gy)
            return QStringLiteral("the saved file reads back shorter than the track (%1 frames)")
                .arg(done + std::min(gx, gy));
        if (gx == 0)
            break;
        const std::size_t n = std::size_t(gx) * std::size_t(channels);
        if (std::memcmp(x.data(), y.data(), n * sizeof(Sample)) != 0) {
            const std::size_t i
                = std::size_t(std::mismatch(x.begin(), x.begin() + qsizetype(n), y.begin()).first - x.begin());
            return QStringLiteral("the saved file differs from the track at frame %1").arg(done + qint64(i) / channels);
        }
        done += gx;
        if (progress && !progress(done))
            return stoppedReason();
    }
    if (done != frames)
        return QStringLiteral("the saved file reads back with %1 frames instead of %2").arg(done).arg(frames);
    return QString();
}

QString compareWithCleaned(SNDFILE* saved, BlockDigest& cleaned, int channels, qint64 frames,
                           const FrameProgress& progress)
{
    std::vector<int> x(std::size_t(kBlockFrames) * std::size_t(channels));
    qint64 done = 0;
    for (;;) {
        const sf_count_t got = sf_readf_int(saved, x.data(), kBlockFrames);
        if (got < 0 || sf_error(saved) != SF_ERR_NO_ERROR)
            return QStringLiteral("the saved file cannot be read back (%1)").arg(libraryError(saved));
        if (got == 0)
            break;
        if (!cleaned.add(x.data(), got))
            return differsFromCleaned(cleaned.firstFrameOfBadBlock(), frames);
        done += got;
        if (progress && !progress(done))
            return stoppedReason();
    }
    if (done != frames)
        return QStringLiteral("the saved file reads back with %1 frames instead of %2").arg(done).arg(frames);
    if (!cleaned.finish())
        return differsFromCleaned(cleaned.firstFrameOfBadBlock(), frames);
    return QString();
}

// Reads a saved FLAC file back with the codec's own decoder, comparing each
// decoded block with the source as it comes. The audio library's decoder
// would do the same decode plus a copy and a format conversion of every
// sample; the read-back is a large part of a save's time, and this keeps it
// to the decode itself. Any fault the decoder reports (a lost frame, a block
// failing its checksum) fails the check even where the samples came out
// right: such a file would fail `flac -t` too.
class FlacReadBack {
public:
    FlacReadBack(SNDFILE* original, bool narrow, int channels, const FrameProgress& progress)
        : original_(original), narrow_(narrow), channels_(channels), progress_(progress),
          narrowBlock_(std::size_t(std::max(channels, 1))), wideBlock_(std::size_t(std::max(channels, 1)))
    {
    }

    // Compares the decoded samples with the digest of a cleaned track's
    // samples instead of with the track file.
    void compareWith(BlockDigest* cleaned) { cleaned_ = cleaned; }

    QString run(const QString& path)
    {
        std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> d(FLAC__stream_decoder_new(),
                                                                               &FLAC__stream_decoder_delete);
        if (!d)
            return QStringLiteral("the saved file cannot be read back (out of memory)");
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!file)
            return QStringLiteral("the saved file cannot be read back (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // The decoder asks for a few kilobytes at a time; a larger buffer
        // saves most of the system calls.
        std::setvbuf(file, nullptr, _IOFBF, 1 << 18);
        // From here the decoder owns the file and closes it.
        if (FLAC__stream_decoder_init_FILE(d.get(), file, &FlacReadBack::onFrame, &FlacReadBack::onMetadata,
                                           &FlacReadBack::onError, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return QStringLiteral("the saved file cannot be read back (it cannot be opened)");
        const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(d.get());
        FLAC__stream_decoder_finish(d.get());
        if (!reason_.isEmpty())
            return reason_;
        if (!decoded || !sawInfo_)
            return QStringLiteral("the saved file cannot be read back (its audio cannot be decoded)");
        if (cleaned_) {
            if (!cleaned_->finish())
                return differsFromCleaned(cleaned_->firstFrameOfBadBlock(), done_);
            return QString();
        }
        // The decoder has ended: the source must have ended too.
        const sf_count_t more
            = narrow_ ? readFrames(original_, narrowBlock_.data(), 1) : readFrames(original_, wideBlock_.data(), 1);
        if (more < 0 || sf_error(original_) != SF_ERR_NO_ERROR)
            return QStringLiteral("the track file cannot be read (%1)").arg(libraryError(original_));
        if (more > 0)
            return QStringLiteral("the saved file reads back shorter than the track (%1 frames)").arg(done_);
        return QString();
    }

    qint64 frames() const { return done_; }

private:
    static FlacReadBack& of(void* p) { return *static_cast<FlacReadBack*>(p); }

    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* p)
    {
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        FlacReadBack& self = of(p);
        self.sawInfo_ = true;
        self.bits_ = int(m->data.stream_info.bits_per_sample);
    }

    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* p)
    {
        FlacReadBack& self = of(p);
        if (!self.reason_.isEmpty())
            return;
        const char* what = status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH
                               ? "a block of its audio fails its checksum"
                           : status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC ? "part of its audio is unreadable"
                                                                                   : "its audio cannot be decoded";
        self.reason_ = QStringLiteral("the saved file cannot be read back (%1)").arg(QLatin1String(what));
    }

    static FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* p)
    {
        FlacReadBack& self = of(p);
        if (self.cleaned_)
            return self.compareCleaned(frame, buffer) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                      : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const bool ok = self.narrow_ ? self.compare(frame, buffer, self.narrowBlock_)
                                     : self.compare(frame, buffer, self.wideBlock_);
        return ok ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // The source comes as the audio library gives it: the sample's bits at
    // the top of a short or an int, so the decoded value is moved up to
    // match. Both are taken as the same number only when every bit agrees.
    template <typename Sample>
    bool compare(const FLAC__Frame* frame, const FLAC__int32* const buffer[], std::vector<Sample>& block)
    {
        if (!reason_.isEmpty())
            return false;
        const int shift = int(sizeof(Sample)) * 8 - bits_;
        if (int(frame->header.channels) != channels_ || shift < 0 || !sawInfo_) {
            reason_ = QStringLiteral("the saved file reads back in another format than the track");
            return false;
        }
        const sf_count_t n = sf_count_t(frame->header.blocksize);
        block.resize(std::size_t(n) * std::size_t(channels_));
        const sf_count_t got = readFrames(original_, block.data(), n);
        if (got < 0 || sf_error(original_) != SF_ERR_NO_ERROR) {
            reason_ = QStringLiteral("the track file cannot be read (%1)").arg(libraryError(original_));
            return false;
        }
        if (got != n) {
            reason_ = QStringLiteral("the saved file reads back shorter than the track (%1 frames)").arg(done_ + got);
            return false;
        }
        const std::int64_t scale = std::int64_t(1) << shift;
        // The earliest frame that differs in any channel.
        sf_count_t first = n;
        for (int c = 0; c < channels_; ++c) {
            const FLAC__int32* decoded = buffer[c];
            for (sf_count_t i = 0; i < first; ++i) {
                if (std::int64_t(decoded[i]) * scale != std::int64_t(block[std::size_t(i * channels_ + c)])) {
                    first = i;
                    break;
                }
            }
        }
        if (first < n) {
            reason_ = QStringLiteral("the saved file differs from the track at frame %1").arg(done_ + first);
            return false;
        }
        const qint64 before = done_;
        done_ += n;
        // Progress and the stop request go at the pace of the other copies'
        // blocks, not at every one of the codec's smaller frames.
        if (progress_ && done_ / kBlockFrames != before / kBlockFrames && !progress_(done_)) {
            reason_ = stoppedReason();
            return false;
        }
        return true;
    }

    // The decoded block interleaved as the audio library's int samples, the
    // form the save took its digest of.
    bool compareCleaned(const FLAC__Frame* frame, const FLAC__int32* const buffer[])
    {
        if (!reason_.isEmpty())
            return false;
        const int shift = 32 - bits_;
        if (int(frame->header.channels) != channels_ || shift < 0 || !sawInfo_) {
            reason_ = QStringLiteral("the saved file reads back in another format than the track");
            return false;
        }
        const std::size_t n = frame->header.blocksize;
        wideBlock_.resize(n * std::size_t(channels_));
        for (int c = 0; c < channels_; ++c) {
            for (std::size_t i = 0; i < n; ++i)
                wideBlock_[i * std::size_t(channels_) + std::size_t(c)] = int(std::uint32_t(buffer[c][i]) << shift);
        }
        if (!cleaned_->add(wideBlock_.data(), qint64(n))) {
            reason_ = differsFromCleaned(cleaned_->firstFrameOfBadBlock(), done_ + qint64(n));
            return false;
        }
        const qint64 before = done_;
        done_ += qint64(n);
        if (progress_ && done_ / kBlockFrames != before / kBlockFrames && !progress_(done_)) {
            reason_ = stoppedReason();
            return false;
        }
        return true;
    }

    SNDFILE* original_;
    BlockDigest* cleaned_ = nullptr;
    bool narrow_;
    int channels_;
    const FrameProgress& progress_;
    int bits_ = 0;
    bool sawInfo_ = false;
    qint64 done_ = 0;
    QString reason_;
    std::vector<short> narrowBlock_;
    std::vector<int> wideBlock_;
};

} // namespace

QString stoppedReason() { return QStringLiteral("stopped before the end"); }

namespace {

class RealCleaner final : public SampleCleaner {
public:
    RealCleaner(const CleanupSettings& settings, int sampleRate, int channels)
        : cleaner_(settings, sampleRate, channels)
    {
    }
    bool needsAnalysis() const override { return cleaner_.needsAnalysis(); }
    void analyse(const double* interleaved, qint64 frames) override { cleaner_.analyse(interleaved, frames); }
    void finishAnalysis() override { cleaner_.finishAnalysis(); }
    void process(const double* interleaved, qint64 frames, std::vector<double>& out) override
    {
        cleaner_.process(interleaved, frames, out);
    }
    void finish(std::vector<double>& out) override { cleaner_.finish(out); }
    const std::vector<qint64>& repairedClicks() const override { return cleaner_.repairedClicks(); }

private:
    TrackCleaner cleaner_;
};

} // namespace

CleanerFactory cleanerFor(const CleanupSettings& settings)
{
    if (!settings.any())
        return {};
    return [settings](int sampleRate, int channels) {
        return std::make_unique<RealCleaner>(settings, sampleRate, channels);
    };
}

std::optional<SourceAudio> probeSource(const QString& path, QString* error)
{
    if (!QFile::exists(path)) {
        *error = QStringLiteral("does not exist");
        return std::nullopt;
    }
    SF_INFO info;
    SndFile f = openForReading(path, &info);
    if (!f) {
        *error = QStringLiteral("cannot be read as audio (%1)").arg(libraryError(nullptr));
        return std::nullopt;
    }
    return SourceAudio{info.frames, info.channels, info.samplerate, info.format};
}

QString writeTrack(const QString& source, QIODevice& out, const OutputFormat& format, int subtype,
                   const TrackTags& tags, const FrameProgress& progress, LoudnessMeter* meter, qint64 tagRoom,
                   const CleanerFactory& cleaner, EncodedDigest* digest)
{
    SF_INFO inInfo;
    SndFile in = openForReading(source, &inInfo);
    if (!in)
        return QStringLiteral("the track file cannot be read (%1)").arg(libraryError(nullptr));

    DeviceIo io{&out, {}};
    SF_VIRTUAL_IO vio{&DeviceIo::length, &DeviceIo::seek, &DeviceIo::read, &DeviceIo::write, &DeviceIo::tell};
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = format.major | subtype;
    SndFile dst(sf_open_virtual(&vio, SFM_WRITE, &outInfo, &io));
    if (!dst)
        return io.firstError.isEmpty() ? libraryError(nullptr) : io.firstError;

    if (format.major == SF_FORMAT_FLAC) {
        double level = kFlacCompressionLevel / 8.0; // the library's 0..1 scale maps onto FLAC's 0..8
        sf_command(dst.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    if (!tagsWrittenAfterAudio(format) && fieldsNotKept(format).indexOf(QStringLiteral("title")) < 0) {
        setTag(dst.get(), SF_STR_TITLE, tags.title);
        setTag(dst.get(), SF_STR_ALBUM, tags.album);
        setTag(dst.get(), SF_STR_ARTIST, tags.artist);
        setTag(dst.get(), SF_STR_DATE, tags.year);
        setTag(dst.get(), SF_STR_GENRE, tags.genre);
        // These containers have no field for the track count: "3/12" is the
        // form players read from a track number.
        if (tags.number > 0) {
            setTag(dst.get(), SF_STR_TRACKNUMBER,
                   tags.count > 0 ? QStringLiteral("%1/%2").arg(tags.number).arg(tags.count)
                                  : QString::number(tags.number));
        }
        setTag(dst.get(), SF_STR_SOFTWARE, QStringLiteral("Spoolwright"));
    }
    // The FLAC encoder writes no padding, only the comment block of the
    // text fields: a comment of blanks as long as the tags to come keeps
    // their room, so the tag library overwrites the header in place instead
    // of copying the whole file to make room in front of the audio.
    if (format.major == SF_FORMAT_FLAC && tagRoom > 0)
        sf_set_string(dst.get(), SF_STR_COMMENT, std::string(std::size_t(tagRoom), ' ').c_str());

    qint64 done = 0;
    QString reason;
    if (cleaner) {
        // Memory running out while cleaning fails this track like a full
        // disk does: the save stops and the track files stay.
        try {
            const std::unique_ptr<SampleCleaner> c = cleaner(inInfo.samplerate, inInfo.channels);
            BlockDigest sums(inInfo.channels, sampleBits(inInfo.format), nullptr);
            reason = c ? cleanFrames(in.get(), inInfo, dst.get(), *c, io, progress, meter, sums, &done)
                       : QStringLiteral("its clean-up cannot be started");
            if (digest)
                *digest = sums.take();
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("there was not enough memory to clean it");
        }
    } else {
        reason = fitsShort(inInfo.format)
                     ? copyFrames<short>(in.get(), dst.get(), inInfo.channels, io, progress, meter, &done)
                     : copyFrames<int>(in.get(), dst.get(), inInfo.channels, io, progress, meter, &done);
    }
    if (!reason.isEmpty())
        return reason;
    if (done != inInfo.frames && inInfo.frames != SF_COUNT_MAX)
        return QStringLiteral("the track file ended after %1 of its %2 frames").arg(done).arg(inInfo.frames);

    // Closing writes the last frames and completes the header; the library
    // does not always report a failure there, so the device's own word counts.
    const int closeResult = sf_close(dst.release());
    if (!io.firstError.isEmpty())
        return io.firstError;
    if (closeResult != 0)
        return QString::fromLocal8Bit(sf_error_number(closeResult));
    return QString();
}

QString verifyTrack(const QString& written, const QString& source, const FrameProgress& progress,
                    const EncodedDigest* cleaned)
{
    SF_INFO a, b;
    SndFile saved = openForReading(written, &a);
    if (!saved)
        return QStringLiteral("the saved file cannot be read back (%1)").arg(libraryError(nullptr));
    SndFile original = openForReading(source, &b);
    if (!original)
        return QStringLiteral("the track file cannot be read (%1)").arg(libraryError(nullptr));
    if (a.channels != b.channels || a.samplerate != b.samplerate) {
        return QStringLiteral("the saved file reads back as %1 channels at %2 Hz instead of %3 at %4 Hz")
            .arg(a.channels)
            .arg(a.samplerate)
            .arg(b.channels)
            .arg(b.samplerate);
    }
    // FLAC gives "unknown" for a stream of no samples; then only reading
    // the file through tells its length, which the comparison does anyway.
    if (a.frames != b.frames && a.frames != SF_COUNT_MAX)
        return QStringLiteral("the saved file reads back with %1 frames instead of %2").arg(a.frames).arg(b.frames);

    // Both as shorts only when both hold no more than 16 bits: a wider file
    // read as shorts would lose the low bits that could differ.
    const bool narrow = fitsShort(a.format) && fitsShort(b.format);
    // A cleaned track's digest was taken as the encoder got the samples.
    if (cleaned && cleaned->frames != b.frames)
        return QStringLiteral("the cleaned track has %1 frames instead of %2").arg(cleaned->frames).arg(b.frames);
    std::optional<BlockDigest> sums;
    if (cleaned)
        sums.emplace(a.channels, sampleBits(b.format), cleaned);
    if ((a.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        saved.reset();
        FlacReadBack check(original.get(), narrow, a.channels, progress);
        if (sums)
            check.compareWith(&*sums);
        if (QString reason = check.run(written); !reason.isEmpty())
            return reason;
        if (check.frames() != b.frames) {
            return QStringLiteral("the saved file reads back with %1 frames instead of %2")
                .arg(check.frames())
                .arg(b.frames);
        }
        if (progress && !progress(check.frames()))
            return stoppedReason();
        return QString();
    }
    if (sums)
        return compareWithCleaned(saved.get(), *sums, a.channels, b.frames, progress);
    return narrow ? compareFrames<short>(saved.get(), original.get(), a.channels, b.frames, progress)
                  : compareFrames<int>(saved.get(), original.get(), a.channels, b.frames, progress);
}

} // namespace exporter
