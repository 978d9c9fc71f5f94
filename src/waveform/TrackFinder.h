#pragma once
#include "waveform/MarkerRules.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Finding the songs on a recorded side: where the music is, and where the
// silences between songs are. The recording is streamed once, its loudness
// kept as one small number per short window, and the songs are worked out
// from that curve alone. The spans found are then laid out as track markers
// that keep every rule a hand-placed marker keeps.
namespace waveform {

// Every tuning value of the finder, in one place.
namespace findtracks {
// Loudness is measured over windows this long.
inline constexpr double WindowSeconds = 0.01;
// A click or pop lasts a few milliseconds; the loudness curve is smoothed by
// a running median this long, which takes out any burst shorter than half of
// it, so a click inside a gap never ends the gap.
inline constexpr double SmoothingSeconds = 0.31;
// Loud stretches this short between two silent ones are taken as part of
// the silence: a cluster of crackle must not split one gap into two short
// ones.
inline constexpr double BlipSeconds = 0.25;
// The noise floor is the quietest level held this long.
inline constexpr double FloorHoldSeconds = 0.5;
// The shortest silence taken as a gap between songs, and the shortest song.
inline constexpr double MinGapSeconds = 1.5;
inline constexpr double MinTrackSeconds = 10.0;
// A silence right down at the noise floor (within FloorRiseDb of it) is a
// gap from this length on: no note, reverb or audience is left in it, which
// inside a song hardly happens for so long, while many records leave only a
// second between songs.
inline constexpr double MinSilentGapSeconds = 0.9;
// The silence threshold lies this far from the noise floor towards the
// typical music level (and at least FloorRiseDb above the floor). A quarter
// of the way keeps tape hiss and surface noise below it and the quiet
// passages of songs above it.
inline constexpr double ThresholdFraction = 0.25;
inline constexpr double FloorRiseDb = 6.0;
// A gap lies at least this far below the typical music level. A side played
// straight through has no real silence, and its quietest passages must not
// be taken for gaps.
inline constexpr double MinGapDepthDb = 20.0;
// Candidate breaks for a known track count: everything below half way
// between floor and music, ranked by depth; a candidate shorter than
// MinGapSeconds loses this many dB of rank for each halving of its length.
inline constexpr double CandidateFraction = 0.5;
inline constexpr double ShortGapPenaltyDb = 10.0;
// A marker starts this long before its music and ends this long after it,
// as far as the neighbouring markers allow.
inline constexpr double LeadSeconds = 0.3;
inline constexpr double TailSeconds = 0.6;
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
    SampledRuns windowRuns_;                // where the usual window is measured
    // The usual window's own measurer, for many windows in a row, where it
    // has one.
    void (*usualSpreads_)(const unsigned char*, std::int64_t, std::int64_t, std::int64_t*) = nullptr;
    bool packed_ = true;                    // frames hold nothing but their samples
    std::vector<unsigned char> pending_;    // a window cut by the end of a piece
    std::vector<Level> levels_;
};

// One song: where its music starts and ends, in seconds from the start of
// the recording.
struct SongSpan {
    double start = 0;
    double end = 0;
};

struct FoundSongs {
    // In order, never overlapping; never empty.
    std::vector<SongSpan> songs;
    // How clear the break after each song but the last is (larger is
    // clearer); used to choose which breaks to give up when songs must be
    // joined.
    std::vector<double> breakClarity;
    // False when nothing but digital silence (or next to it) was found;
    // `songs` then holds one span over the whole recording.
    bool music = true;
};

// Works out the songs from the loudness curve of a recording. `knownCount`
// 0 finds every gap that the automatic rule accepts; a count N takes the
// N - 1 clearest breaks instead, even ones that rule would refuse, as long
// as no song gets shorter than the shortest track.
FoundSongs findSongs(const std::vector<Level>& levels, double windowSeconds, int knownCount);

struct TrackSearch {
    std::optional<FoundSongs> found;   // empty when the recording could not be read
    QString error;                     // why not
};

// Streams `dataBytes` bytes of samples (fewer when the file ends sooner)
// from `path`, starting at byte `dataOffset`, and finds the songs in them.
// `progress`, when given, is told the share done (0 to 1) now and then.
TrackSearch findTracksInFile(const QString& path, std::int64_t dataOffset, std::int64_t dataBytes,
                             const PcmFormat& format, int knownCount,
                             const std::function<void(double)>& progress = {});

// The canvas the markers go on, and the marker rules in force.
struct MarkerCanvas {
    double waveSeconds = 0;   // the recording's length, spanning the canvas
    double scaleWidth = 0;    // the canvas's width, twips
    double tabWidth = 0;      // a marker must be wider than this
    double margin = 0;        // the least room between two markers
};

// Lays the songs out as markers, left to right in song order, in whole
// twips. Each starts about LeadSeconds before its music and ends about
// TailSeconds after it, as far as the canvas and the room between markers
// allow: where two songs lie closer than the margin, the later one keeps its
// start and the earlier one gives up the end of its tail, since the start
// of a song is what a listener misses first. A song too short to be a marker
// on this canvas is joined to the neighbour across the less clear break.
std::vector<MarkerExtent> layOutMarkers(const FoundSongs& found, const MarkerCanvas& canvas);

} // namespace waveform
