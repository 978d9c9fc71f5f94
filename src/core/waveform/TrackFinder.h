// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/waveform/LoudnessMeter.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Finding the songs on a recorded side: where the music is, and where the
// silences between songs are. The recording is streamed once, its loudness
// kept as one small number per short window, and the songs are worked out
// from that curve alone (waveform/LoudnessMeter.h measures it; the spans
// found are laid out as track markers by waveform/MarkerLayout.h).
namespace waveform {

// Every tuning value of the finder, in one place.
namespace findtracks {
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

// Which break to give up so that piece `k` of `pieces` joins a neighbour: the
// less clear of the breaks either side of it, the one before it when they
// are equally clear (break i lies after piece i). The first and the last
// piece have a break on one side only.
template <typename Clarity>
size_t breakToJoin(size_t k, size_t pieces, Clarity clarityAfter)
{
    if (k + 1 == pieces || (k > 0 && clarityAfter(k - 1) <= clarityAfter(k)))
        return k - 1;
    return k;
}

// Works out the songs from the loudness curve of a recording. `knownCount`
// 0 finds every gap that the automatic rule accepts; a count N takes the
// N - 1 clearest breaks instead, even ones that rule would refuse, as long
// as no song gets shorter than the shortest track.
FoundSongs findSongs(const std::vector<Level>& levels, double windowSeconds, int knownCount);

struct TrackSearch {
    std::optional<FoundSongs> found; // empty when the recording could not be read
    QString error;                   // why not
};

// Streams `dataBytes` bytes of samples (fewer when the file ends sooner)
// from `path`, starting at byte `dataOffset`, and finds the songs in them.
// `progress`, when given, is told the share done (0 to 1) now and then.
TrackSearch findTracksInFile(const QString& path, std::int64_t dataOffset, std::int64_t dataBytes,
                             const PcmFormat& format, int knownCount, const std::function<void(double)>& progress = {});

} // namespace waveform
