// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <optional>

class QIODevice;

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

// A WAV file's fmt chunk as it stands; each reader applies its own rules
// about which formats it takes.
struct WaveFormatChunk {
    int formatTag = 0; // 1: PCM; 0xFFFE: extensible
    int channels = 0;
    quint32 sampleRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    bool extensiblePcm = false; // extensible, with PCM samples
};

// Where a WAV file's format and samples lie.
struct WaveChunks {
    std::optional<WaveFormatChunk> format; // none: no readable fmt chunk
    qint64 dataStart = -1;                 // the first sample byte; -1: no data chunk after the format
    qint64 dataBytes = 0;                  // as many as the file holds, whatever the chunk claims
};

// Walks the chunks of a RIFF WAVE file from its start. Chunks of an odd size
// are followed by a pad byte; chunks other than fmt and data are stepped
// over; the samples are those of the first data chunk after the first fmt
// chunk. A recording cut short, or never given its final size, claims more
// than the file holds: its samples run to the end of the file. Nothing when
// the file does not start as RIFF WAVE.
std::optional<WaveChunks> walkWaveChunks(QIODevice& file);

} // namespace common
