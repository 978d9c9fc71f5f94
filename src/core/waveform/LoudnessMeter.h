// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <vector>

// The loudness of a recording, as one small number per short window: what
// the track finder works from.
namespace waveform {

namespace findtracks {
// Loudness is measured over windows this long.
inline constexpr double WindowSeconds = 0.01;
} // namespace findtracks

// The sample layout of a PCM recording: 8-bit samples are unsigned with 128
// as silence, 16-bit ones signed little-endian; a frame holds one sample per
// channel, in `blockAlign` bytes.
struct PcmFormat {
    int channels = 2;
    int bitsPerSample = 16;
    int sampleRate = 44100;
    int blockAlign = 4;
};

// Loudness in tenths of a decibel below full scale, for each window: 0 is a
// full-scale square wave, -1000 (-100 dB) stands for anything quieter,
// digital silence included.
using Level = std::int16_t;
inline constexpr Level SilentLevel = -1000;

// Which samples of a window are measured: `fullRuns` runs of 32 samples,
// `spacing` samples apart from the window's first, then the `tailCount`
// samples from `tailFirst` that the window's end leaves of one more run.
struct SampledRuns {
    static constexpr std::int64_t RunLength = 32;
    std::int64_t spacing = RunLength;
    std::int64_t fullRuns = 0;
    std::int64_t tailFirst = 0;
    std::int64_t tailCount = 0;

    static SampledRuns of(std::int64_t samples);
    std::int64_t measured() const { return fullRuns * RunLength + tailCount; }
};

// Measures the loudness of a stream of PCM bytes, window by window. Bytes
// may come in pieces of any size; nothing but a window cut by the end of a
// piece and the levels so far is kept.
class LoudnessMeter {
public:
    explicit LoudnessMeter(const PcmFormat& format);

    // Makes room for the levels of about `bytes` bytes, so that a long
    // recording's levels are not copied over and over as they grow.
    void expect(std::int64_t bytes);
    void feed(const char* bytes, std::int64_t count);
    // Closes a last, partly filled window. Call once, after the last feed.
    void finish();

    const std::vector<Level>& levels() const { return levels_; }
    // The length of one window, in seconds (a whole number of frames).
    double windowSeconds() const { return double(windowFrames_) / format_.sampleRate; }
    int windowFrames() const { return windowFrames_; }

private:
    void measure(const unsigned char* frames, std::int64_t count);

    PcmFormat format_;
    int windowFrames_ = 1;
    std::int64_t windowBytes_ = 1;
    SampledRuns windowRuns_; // where the usual window is measured
    // The usual window's own measurer, for many windows in a row, where it
    // has one.
    void (*usualSpreads_)(const unsigned char*, std::int64_t, std::int64_t, std::int64_t*) = nullptr;
    bool packed_ = true;                 // frames hold nothing but their samples
    std::vector<unsigned char> pending_; // a window cut by the end of a piece
    std::vector<Level> levels_;
};

// Whether the meter can measure a recording of this format (8- or 16-bit
// samples, a rate some sound card records at, frames that hold their
// samples); a meter made for any other measures silence.
bool measurableFormat(const PcmFormat& format);

} // namespace waveform
