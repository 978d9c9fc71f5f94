// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/WaveHeader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace common {

namespace {

// A chunk's four-letter name, without the literal's closing zero: the
// header's fields lie end to end.
void putTag(char* at, const char (&tag)[5]) { std::copy_n(tag, 4, at); }

} // namespace

QByteArray canonicalWaveHeader(int channels, qint32 sampleRate, int bitsPerSample, quint32 dataBytes)
{
    const quint16 blockAlign = quint16(channels * (bitsPerSample / 8));
    QByteArray h(WaveHeaderBytes, '\0');
    char* p = h.data();
    putTag(p, "RIFF");
    qToLittleEndian<quint32>(quint32(dataBytes + (WaveHeaderBytes - 8)), p + 4);
    putTag(p + 8, "WAVE");
    putTag(p + 12, "fmt ");
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(quint16(channels), p + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), p + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * blockAlign, p + 28);
    qToLittleEndian<quint16>(blockAlign, p + 32);
    qToLittleEndian<quint16>(quint16(bitsPerSample), p + 34);
    putTag(p + 36, "data");
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

std::optional<WaveChunks> walkWaveChunks(QIODevice& file)
{
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;

    WaveChunks found;
    qint64 at = 12;
    while (at + 8 <= fileSize && file.seek(at)) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            break;
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (chunk.startsWith("fmt ") && !found.format) {
            // The 16 bytes every format has, and the extensible format's
            // sub-format, which says whether its samples are PCM.
            const QByteArray b = file.read(std::min<qint64>(size, 40));
            if (b.size() < 16)
                break;
            const char* p = b.constData();
            WaveFormatChunk f;
            f.formatTag = qFromLittleEndian<quint16>(p);
            f.channels = qFromLittleEndian<quint16>(p + 2);
            f.sampleRate = qFromLittleEndian<quint32>(p + 4);
            f.blockAlign = qFromLittleEndian<quint16>(p + 12);
            f.bitsPerSample = qFromLittleEndian<quint16>(p + 14);
            f.extensiblePcm = f.formatTag == 0xFFFE && b.size() >= 26 && qFromLittleEndian<quint16>(p + 24) == 1;
            found.format = f;
        } else if (chunk.startsWith("data") && found.format) {
            found.dataStart = body;
            found.dataBytes = std::min<qint64>(size, fileSize - body);
            break;
        }
        at = body + size + (size & 1);
    }
    return found;
}

} // namespace common
