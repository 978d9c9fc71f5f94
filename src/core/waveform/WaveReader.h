// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>
#include <optional>

class QIODevice;

namespace waveform {

// What the waveform drawing needs from a recording's header. This reader is
// the drawing's own: it searches its tags the way the recorder's files have
// always been laid out, and it is deliberately not the analysis reader that
// the track cutter trusts.
struct WaveHeader {
    std::int16_t channels = 0; // 1 or 2
    std::int32_t sampleRate = 0;
    std::int16_t blockAlign = 0;    // bytes per sample frame
    std::int16_t bitsPerSample = 0; // 8 or 16
    std::int32_t frames = 0;        // data size / block align, rounded
    std::int64_t dataStart = 0;     // 1-based file position of the first sample byte
    double seconds = 0;             // frames / sample rate, unrounded

    QString channelMode() const { return channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono"); }
};

struct HeaderRead {
    // Empty when the header cannot be drawn from: the caller says "Error!!".
    std::optional<WaveHeader> header;
    // The sample rate as soon as it has been read; a field that fails after it
    // does not take it back.
    std::optional<std::int32_t> sampleRate;
};

// Reads the header from the start of `file`, which must be open for reading.
// It leaves the file positioned at the first sample byte when it succeeds.
HeaderRead readWaveHeader(QIODevice& file);

} // namespace waveform
