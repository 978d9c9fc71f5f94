// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/CleanupPreview.h"

#include <QFile>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace exporter {

namespace {

// Cuts a stretch out of a track, runs it through a cleaner, and offers the recorded and the
// cleaned side for drawing and for playing. makeExcerpt does the reading and cleaning and fills an
// Excerpt whose two sides match frame for frame. excerptPicture and ExcerptFeed both rely on that
// match, using one frame count for either side. The feed turns both sides into 16-bit samples when
// it is built, so a read is only a copy from whichever side is chosen at that moment.
std::vector<qint16> toPcm16(const std::vector<double>& samples)
{
    std::vector<qint16> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double v = std::nearbyint(samples[i] * 32768.0);
        out[i] = qint16(std::isnan(v) ? 0.0 : std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

} // namespace

std::optional<Excerpt> makeExcerpt(const QString& track, qint64 fromFrame, double seconds,
                                   const CleanerFactory& cleaner, QString* error)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> f(sf_open(QFile::encodeName(track).constData(), SFM_READ, &info),
                                                  &sf_close);
    if (!f) {
        *error = QStringLiteral("the track file cannot be read (%1)").arg(QString::fromLocal8Bit(sf_strerror(nullptr)));
        return std::nullopt;
    }
    Excerpt e;
    e.sampleRate = info.samplerate;
    e.channels = info.channels;
    const qint64 length = std::min<qint64>(info.frames, qint64(seconds * info.samplerate));
    // The length was cut to the track's first, so the upper bound can't fall below 0. With
    // 1,323,000 frames at 44100 Hz, 10 seconds from frame 1,200,000 start at 882,000 instead, with
    // a lead of 44,100 frames and no tail.
    e.firstFrame = std::clamp<qint64>(fromFrame, 0, info.frames - length);
    const qint64 lead = std::min<qint64>(e.firstFrame, info.samplerate);
    const qint64 tail = std::min<qint64>(info.frames - e.firstFrame - length, info.samplerate);
    const qint64 total = lead + length + tail;
    try {
        std::vector<int> raw(std::size_t(total) * std::size_t(e.channels));
        if (sf_seek(f.get(), e.firstFrame - lead, SEEK_SET) < 0 || sf_readf_int(f.get(), raw.data(), total) != total) {
            *error = QStringLiteral("the track file cannot be read (%1)")
                         .arg(QString::fromLocal8Bit(sf_strerror(f.get())));
            return std::nullopt;
        }
        // The same scale as the save: s / 2^(bits-1) for a sample s.
        std::vector<double> padded(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i)
            padded[i] = double(raw[i]) / 2147483648.0;
        // Frees the integer copy before the cleaner needs memory of its own.
        raw = {};
        const auto from = padded.begin() + std::ptrdiff_t(lead * e.channels);
        const auto to = from + std::ptrdiff_t(length * e.channels);
        e.before.assign(from, to);
        if (!cleaner) {
            e.after = e.before;
            return e;
        }
        const std::unique_ptr<SampleCleaner> c = cleaner(e.sampleRate, e.channels);
        if (!c) {
            *error = QStringLiteral("its clean-up cannot be started");
            return std::nullopt;
        }
        // The analysis has to see the whole padded stretch before the first process call. process
        // may hold frames back, so only after finish is the output complete.
        if (c->needsAnalysis()) {
            c->analyse(padded.data(), total);
            c->finishAnalysis();
        }
        std::vector<double> cleaned;
        cleaned.reserve(padded.size());
        c->process(padded.data(), total, cleaned);
        c->finish(cleaned);
        // The excerpt is cut out of the result by position, so a missing or extra frame would put
        // the two sides out of step.
        if (qint64(cleaned.size()) != total * e.channels) {
            *error = QStringLiteral("the clean-up gave %1 frames for %2")
                         .arg(qint64(cleaned.size()) / e.channels)
                         .arg(total);
            return std::nullopt;
        }
        e.after.assign(cleaned.begin() + std::ptrdiff_t(lead * e.channels),
                       cleaned.begin() + std::ptrdiff_t((lead + length) * e.channels));
        // The cleaner counts from the start of the lead: with a lead of 44,100, a click at 44,200
        // becomes 100. Clicks starting in the lead or the tail are dropped with those frames.
        for (const qint64 click : c->repairedClicks()) {
            if (click >= lead && click < lead + length)
                e.clicks.push_back(click - lead);
        }
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("there was not enough memory to clean it");
        return std::nullopt;
    }
    return e;
}

ExcerptPicture excerptPicture(const Excerpt& excerpt, bool after, int columns)
{
    ExcerptPicture p;
    const qint64 frames = excerpt.frames();
    if (columns <= 0 || frames <= 0)
        return p;
    const std::vector<double>& s = after ? excerpt.after : excerpt.before;
    p.low.assign(std::size_t(columns), 0.0f);
    p.high.assign(std::size_t(columns), 0.0f);
    for (int c = 0; c < columns; ++c) {
        const qint64 from = frames * c / columns;
        // Ten frames in four columns give 0-2, 2-5, 5-7 and 7-10, without gaps. With more columns
        // than frames, the minimum of one frame keeps a column from being empty, and neighbours
        // repeat a frame.
        const qint64 to = std::max(from + 1, frames * (c + 1) / columns);
        // Starting from 0 keeps the zero line within every column's span, even where all samples
        // lie on one side of it.
        double lo = 0, hi = 0;
        for (qint64 i = from * excerpt.channels; i < to * excerpt.channels; ++i) {
            lo = std::min(lo, s[std::size_t(i)]);
            hi = std::max(hi, s[std::size_t(i)]);
        }
        p.low[std::size_t(c)] = float(lo);
        p.high[std::size_t(c)] = float(hi);
    }
    for (const qint64 click : excerpt.clicks)
        p.clickColumns.push_back(int(std::min<qint64>(columns - 1, click * columns / frames)));
    return p;
}

ExcerptFeed::ExcerptFeed(const Excerpt& excerpt, QObject* parent)
    : QIODevice(parent), channels_(std::max(excerpt.channels, 1)), frames_(excerpt.frames()),
      before_(toPcm16(excerpt.before)), after_(toPcm16(excerpt.after))
{
}

qint64 ExcerptFeed::readData(char* data, qint64 maxSize)
{
    const qint64 end = size();
    const qint64 at = pos();
    // Whole frames only, so that a switch never lands between a frame's channels.
    const qint64 n = std::min(maxSize, end - at) / bytesPerFrame() * bytesPerFrame();
    if (n <= 0)
        return 0;
    // The side is read once per call, so a block comes wholly from one side, and a switch takes
    // effect from the next call at the same byte offset.
    const std::vector<qint16>& from = side_.load() == Side::After ? after_ : before_;
    std::memcpy(data, reinterpret_cast<const char*>(from.data()) + at, std::size_t(n));
    return n;
}

} // namespace exporter
