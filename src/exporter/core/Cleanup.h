// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QtGlobal>
#include <vector>

// Clean-up of a record's or tape's sound on its way to the music library:
// clicks, mains hum and rumble. It is applied to what is saved only; the
// track files in the work folder are never changed.
namespace exporter {

enum class ClickStrength { Off, Light, Normal, Strong };
enum class HumMode { Off, Auto, Hz50, Hz60 };

struct CleanupSettings {
    ClickStrength clicks = ClickStrength::Off;
    HumMode hum = HumMode::Off;
    bool rumble = false;

    bool any() const { return clicks != ClickStrength::Off || hum != HumMode::Off || rumble; }
    bool operator==(const CleanupSettings&) const = default;
};

// Cleans one track, streamed in blocks so that memory stays flat whatever its
// length. Samples are interleaved doubles, full scale 1.0 (a 16-bit sample s
// is s / 32768.0), so that every sample a repair does not touch converts back
// to the very integer it came from.
//
// Use: when needsAnalysis(), feed the whole track once to analyse() and call
// finishAnalysis() (hum: which mains frequency, and how it wanders); then feed
// it again, block by block, to process(), which appends the cleaned frames
// that are ready to `out` (they may lag the input), and call finish() for the
// rest. The frames out equal the frames in, in number and in order.
class TrackCleaner {
public:
    TrackCleaner(const CleanupSettings& settings, int sampleRate, int channels);
    ~TrackCleaner();
    TrackCleaner(const TrackCleaner&) = delete;
    TrackCleaner& operator=(const TrackCleaner&) = delete;

    bool needsAnalysis() const;
    void analyse(const double* interleaved, qint64 frames);
    void finishAnalysis();

    void process(const double* interleaved, qint64 frames, std::vector<double>& out);
    void finish(std::vector<double>& out);

    // The first frame of each click repaired so far, counted from the track's
    // (or excerpt's) first frame, in order.
    const std::vector<qint64>& repairedClicks() const;

private:
    struct State;
    State* state;
};

} // namespace exporter
