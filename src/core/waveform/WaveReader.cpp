// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/WaveReader.h"

#include "core/common/Numeric.h"

#include <QIODevice>
#include <QtEndian>
#include <limits>

namespace waveform {

namespace {

// Sequential little-endian reads; any read that comes up short marks the
// whole header as unreadable, since a header cut off by the end of the file
// cannot be drawn from.
class Fields {
public:
    explicit Fields(QIODevice& f) : f_(f) {}

    bool bytes(char* out, int n)
    {
        if (f_.read(out, n) != n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    std::int16_t i16()
    {
        char b[2] = {};
        if (!bytes(b, 2))
            return 0;
        return qFromLittleEndian<qint16>(b);
    }
    std::int32_t i32()
    {
        char b[4] = {};
        if (!bytes(b, 4))
            return 0;
        return qFromLittleEndian<qint32>(b);
    }
    std::uint32_t u32()
    {
        char b[4] = {};
        if (!bytes(b, 4))
            return 0;
        return qFromLittleEndian<quint32>(b);
    }
    bool ok() const { return ok_; }
    QIODevice& device() { return f_; }

private:
    QIODevice& f_;
    bool ok_ = true;
};

// The "fmt " tag is looked for in aligned groups of four bytes within the
// first 400 bytes. When it is not there the reading simply goes on after the
// 100th group, as the recorder's own files never need more.
bool skipToFormat(Fields& in)
{
    for (int group = 0; group < 100; ++group) {
        char tag[4];
        if (!in.bytes(tag, 4))
            return false;
        if (QByteArray::fromRawData(tag, 4) == "fmt ")
            return true;
    }
    return true;
}

// The "data" tag is found byte by byte from where the format fields end, so
// that extra format bytes or a small chunk in between are skipped. A "d" that
// does not start "data" restarts the count just after it; a search whose "d"
// comes only after 90 bytes (or not at all within 100) gives up.
bool skipToData(Fields& in)
{
    for (;;) {
        int count = 0;
        char c = 0;
        for (;;) {
            if (!in.bytes(&c, 1))
                return false;
            ++count;
            if (c == 'd' || count == 100)
                break;
        }
        char rest[3];
        if (!in.bytes(rest, 3))
            return false;
        if (QByteArray::fromRawData(rest, 3) == "ata")
            return true;
        if (count > 90)
            return false;
        if (!in.device().seek(in.device().pos() - 3))
            return false;
    }
}

} // namespace

HeaderRead readWaveHeader(QIODevice& file)
{
    HeaderRead result;
    Fields in(file);
    WaveHeader h;

    if (!skipToFormat(in))
        return result;
    in.i32(); // chunk size: the fields are read in their fixed order instead
    in.i16(); // format tag: only PCM is ever recorded
    h.channels = in.i16();
    if (!in.ok() || (h.channels != 1 && h.channels != 2))
        return result;

    h.sampleRate = in.i32();
    if (!in.ok())
        return result;
    result.sampleRate = h.sampleRate;
    in.i32(); // byte rate
    h.blockAlign = in.i16();
    h.bitsPerSample = in.i16();
    if (!in.ok() || (h.bitsPerSample != 8 && h.bitsPerSample != 16))
        return result;
    // A rate or frame size of 0 (or less) would divide by zero below and give
    // a recording of no sensible length: no header written by a recorder has
    // them, so they are refused like any other unreadable header.
    if (h.sampleRate <= 0 || h.blockAlign <= 0)
        return result;

    if (!skipToData(in))
        return result;
    // The size is unsigned in the file format; reading it as such keeps a
    // recording of more than 2 GB from turning into a negative length.
    const std::uint32_t dataBytes = in.u32();
    if (!in.ok())
        return result;
    const double frames = common::roundHalfEven(double(dataBytes) / h.blockAlign);
    if (frames > std::numeric_limits<std::int32_t>::max())
        return result;
    h.frames = std::int32_t(frames);
    h.seconds = double(h.frames) / double(h.sampleRate);
    h.dataStart = file.pos() + 1;
    result.header = h;
    return result;
}

} // namespace waveform
