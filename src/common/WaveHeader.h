#pragma once
#include <QByteArray>
#include <QtGlobal>

// The canonical header of a PCM WAV file, as the recorder and the track
// writer both write it: RIFF, a 16-byte fmt chunk, then the data chunk.
namespace common {

inline constexpr int WaveHeaderBytes = 44;

// Largest sample data a WAV file can describe: its RIFF size (data + 36)
// is an unsigned 32-bit field.
inline constexpr qint64 MaxWaveDataBytes = 0xFFFFFFFFLL - (WaveHeaderBytes - 8);

// The 44 header bytes for `dataBytes` bytes of samples; block align and
// bytes per second are worked out from the channels and the sample size.
QByteArray canonicalWaveHeader(int channels, qint32 sampleRate, int bitsPerSample, quint32 dataBytes);

} // namespace common
