// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/wavesplit/Analysis.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace wavesplit {

namespace {

// Sequential little-endian reads through one position. Every read reports
// whether it got all its bytes: a header that ends early is a failed header.
class HeaderReader {
public:
    explicit HeaderReader(QIODevice& file) : file_(file) {}

    bool bytes(char* out, qint64 n) { return file_.read(out, n) == n; }

    bool byte(char& out) { return file_.getChar(&out); }

    bool int16(std::int16_t& out)
    {
        unsigned char b[2];
        if (!bytes(reinterpret_cast<char*>(b), 2))
            return false;
        out = std::int16_t(std::uint16_t(b[0] | (b[1] << 8)));
        return true;
    }

    bool int32(std::int32_t& out)
    {
        unsigned char b[4];
        if (!bytes(reinterpret_cast<char*>(b), 4))
            return false;
        out = std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16)
                           | (std::uint32_t(b[3]) << 24));
        return true;
    }

    bool tag(const char* expected, int n, bool& matches)
    {
        char got[4];
        if (!bytes(got, n))
            return false;
        matches = std::equal(got, got + n, expected);
        return true;
    }

    qint64 pos() const { return file_.pos(); }
    bool seek(qint64 p) { return file_.seek(p); }

private:
    QIODevice& file_;
};

} // namespace

bool readRecordingFormat(QIODevice& file, RecordingFormat& raw)
{
    HeaderReader in(file);

    // The fmt chunk is looked for only on the 4-byte grid of the first 400
    // bytes. When it is not there, the fields are read from offset 400 on.
    for (int group = 0; group < 100; ++group) {
        bool isFmt = false;
        if (!in.tag("fmt ", 4, isFmt))
            return false;
        if (isFmt)
            break;
    }

    std::int32_t chunkSize = 0;
    std::int16_t formatTag = 0; // not checked: a non-PCM tag passes if the rest does
    std::int16_t channels = 0;
    if (!in.int32(chunkSize) || !in.int16(formatTag) || !in.int16(channels))
        return false;
    if (channels == 2) {
        raw.RawChannelMode = QStringLiteral("Stereo");
    } else if (channels == 1) {
        raw.RawChannelMode = QStringLiteral("Mono");
    } else {
        raw.RawChannelMode = QStringLiteral("Error!");
        return false;
    }

    std::int32_t sampleRate = 0;
    if (!in.int32(sampleRate))
        return false;
    raw.RawSampleRate = sampleRate;
    // No rate means no seconds: every track would be cut empty, or the cut
    // positions divided by nothing.
    if (sampleRate <= 0)
        return false;

    std::int32_t bytesPerSecond = 0;
    if (!in.int32(bytesPerSecond))
        return false;

    std::int16_t blockAlign = 0;
    if (!in.int16(blockAlign))
        return false;
    raw.RawBlockAlign = blockAlign;
    // A frame of no bytes would make every track empty while looking valid.
    if (blockAlign <= 0)
        return false;

    std::int16_t bits = 0;
    if (!in.int16(bits))
        return false;
    if (bits != 8 && bits != 16)
        return false;
    raw.RawBitsPerSample = bits;

    // The data chunk: scan for a "d" that begins "data". A "d" that does not
    // begin it lets the scan go on from the byte after it only when it lies
    // within the first 90 bytes of its scan; extra fmt bytes and small chunks
    // between fmt and data are stepped over that way.
    for (;;) {
        int count = 0;
        bool foundD = false;
        while (count < 100) {
            char c = 0;
            if (!in.byte(c))
                return false;
            ++count;
            if (c == 'd') {
                foundD = true;
                break;
            }
        }
        if (!foundD)
            count = 101;
        bool isAta = false;
        if (!in.tag("ata", 3, isAta))
            return false;
        if (isAta)
            break;
        if (count > 90)
            return false;
        if (!in.seek(in.pos() - 3))
            return false;
        // The offset of the samples is kept in 16 bits: a data chunk that
        // begins further out could not be cut from correctly, so the scan
        // stops there rather than wander through the samples.
        if (in.pos() > std::numeric_limits<std::int16_t>::max())
            return false;
    }

    std::int32_t dataSize = 0;
    if (!in.int32(dataSize))
        return false;
    const qint64 offset = in.pos();
    if (offset > std::numeric_limits<std::int16_t>::max())
        return false;
    raw.RawDataOffset = std::int16_t(offset);
    return true;
}

AnalysisError analyzeRecording(const QString& path, RecordingFormat& raw)
{
    raw.Valid = false;
    raw.RawSourceFile = path;

    bool ok = false;
    {
        QFile file(path);
        // QFile opens a folder for reading on Linux; it has no header to read.
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            return AnalysisError::CannotOpen;
        try {
            ok = readRecordingFormat(file, raw);
        } catch (...) {
            ok = false;
        }
        file.close();
    }

    if (!ok)
        return AnalysisError::BadHeader;
    raw.Valid = true;
    return AnalysisError::None;
}

} // namespace wavesplit
