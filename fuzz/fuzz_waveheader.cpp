// SPDX-License-Identifier: GPL-3.0-or-later
// The raw recording's header as the waveform page reads it, and the drawing
// that follows from what it read: the page plots frames at the positions the
// header gives, so a header that passes must lead to reads inside sane bounds.
#include "FuzzCheck.h"
#include "core/waveform/WaveGraph.h"
#include "core/waveform/WaveReader.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The file in memory; bytes past its end read as zero, as from the file.
class MemoryFrames : public waveform::FrameSource {
public:
    MemoryFrames(const std::uint8_t* data, std::size_t size) : data_(data), size_(std::int64_t(size)) {}

    void read(std::int64_t offset, unsigned char* out, int count) override
    {
        FUZZ_CHECK(offset >= 0 && count >= 0 && count <= 4);
        std::memset(out, 0, std::size_t(count));
        if (offset >= size_)
            return;
        const std::int64_t n = std::min<std::int64_t>(count, size_ - offset);
        std::memcpy(out, data_ + offset, std::size_t(n));
    }

private:
    const std::uint8_t* data_;
    std::int64_t size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);

    const waveform::HeaderRead read = waveform::readWaveHeader(device);
    if (!read.header)
        return 0;
    const waveform::WaveHeader& h = *read.header;

    FUZZ_CHECK(h.channels == 1 || h.channels == 2);
    FUZZ_CHECK(h.bitsPerSample == 8 || h.bitsPerSample == 16);
    FUZZ_CHECK(h.sampleRate > 0 && h.blockAlign > 0);
    FUZZ_CHECK(h.frames >= 0);
    FUZZ_CHECK(std::isfinite(h.seconds) && h.seconds >= 0);
    FUZZ_CHECK(read.sampleRate && *read.sampleRate == h.sampleRate);
    // dataStart is 1-based: the first sample byte follows the tag's "ata"
    // and the size field. (The byte before "ata" is a "d", or the last of a
    // scan of 100 bytes that found none.)
    FUZZ_CHECK(h.dataStart >= 9 && h.dataStart - 1 <= std::int64_t(size));
    FUZZ_CHECK(std::memcmp(data + h.dataStart - 8, "ata", 3) == 0);
    FUZZ_CHECK(device.pos() == h.dataStart - 1);

    // The page's drawing at its narrowest zoom.
    waveform::GraphInput in;
    in.InData = h.dataStart;
    in.LenData = h.frames;
    in.Nbits = h.bitsPerSample;
    in.StMo = h.channelMode();
    in.ZoomFactor = 1;
    in.W = 10000;
    MemoryFrames frames(data, size);
    const QPolygonF points = waveform::graphPoints(frames, in);
    FUZZ_CHECK(!points.isEmpty() && points.size() <= in.W + 1);
    for (const QPointF& p : points)
        FUZZ_CHECK(std::isfinite(p.y()) && p.x() >= 0 && p.x() <= in.W);
    return 0;
}
