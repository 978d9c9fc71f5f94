#include "common/WaveHeader.h"

#include <QtEndian>
#include <cstring>

namespace common {

QByteArray canonicalWaveHeader(int channels, qint32 sampleRate, int bitsPerSample, quint32 dataBytes)
{
    const quint16 blockAlign = quint16(channels * (bitsPerSample / 8));
    QByteArray h(WaveHeaderBytes, '\0');
    char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(dataBytes + (WaveHeaderBytes - 8)), p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(quint16(channels), p + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), p + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * blockAlign, p + 28);
    qToLittleEndian<quint16>(blockAlign, p + 32);
    qToLittleEndian<quint16>(quint16(bitsPerSample), p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

} // namespace common
