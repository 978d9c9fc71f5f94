// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/SharedState.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QFile;
class QIODevice;

// Cuts the raw recording into one PCM WAV file per track: "Track 1.wav",
// "Track 2.wav", ... in the track folder, each with the canonical 44-byte
// header and the recording's own sample bytes. No widget is touched here; the
// Splitting Tracks page follows along through the progress callbacks.
namespace wavesplit {

// Why a track could not be written: the file concerned (a track file or the
// raw recording) and what the system said about it.
struct TrackWriteError {
    QString file;
    QString cause;
};

using WriteResult = std::optional<TrackWriteError>; // empty: written

// The ways the sample bytes can go from the recording into a track file.
enum class CopyWay {
    Kernel,   // the kernel copies between the two files on its own
    Mapped,   // written from a window of the recording mapped into memory
    Buffered, // read into a small buffer and written from there
};

// Which way the tracks of one run are copied. Which is fastest depends on
// the machine far more than on the recording: on one host mapping a window
// costs next to nothing, on another it costs several times the copy itself,
// and the kernel's own copy splits every page in two where the track does
// not line up with the recording page for page. So a run tries each way in
// turn on half a megabyte at a time, three times over, at the start of its
// first track that does not line up, timing each by this thread's processor
// time, and copies the rest of that track and every later one the fastest
// way. Tracks that do line up are
// copied by the kernel, as cp copies a file.
//
// A plan made with a way copies everything that way (where the way cannot be
// used for a pair of files, the next one down takes over); the benchmark
// uses it to show each way's time.
class CopyPlan {
public:
    CopyPlan() = default;
    explicit CopyPlan(CopyWay fixed) : fixed_(fixed) {}

    // The way copying goes, once it is known.
    std::optional<CopyWay> chosen() const { return fixed_ ? fixed_ : chosen_; }
    // The way given when the plan was made, if one was.
    std::optional<CopyWay> fixed() const { return fixed_; }

    // For the copy itself: the way to time next, or none when the trial is
    // over; and what a trial step cost, in processor seconds per byte (or
    // nothing when the way could not be used).
    std::optional<CopyWay> nextTrial();
    void record(CopyWay way, std::optional<double> secondsPerByte);

private:
    static constexpr int Ways = 3;
    static constexpr int TrialRounds = 3;
    std::optional<CopyWay> fixed_;
    std::optional<CopyWay> chosen_;
    int trials_ = 0;
    double best_[Ways] = {-1, -1, -1}; // -1: not timed yet
    bool unusable_[Ways] = {false, false, false};
};

struct TrackProgress {
    // Before track i of n is written, with "Copying track i of n.". The
    // caller paints it at once: no event is handled while a track is copied.
    std::function<void(const QString& caption)> caption;
    // After track i has been written in full.
    std::function<void(int track)> position;
};

// The file name of track `track` (1-based) in `folder` (which ends in the
// separator, or is empty for the current folder).
QString TrackFileName(const QString& folder, int track);

// Writes tracks 1 .. TrackCount from the bounds in `m` and the format in
// `m.Raw`, in order. Stops at the first track that fails and reports it; the
// tracks before it are complete, the failing one is removed, the raw
// recording is never changed.
// `plan`, when given, is used and kept for the caller to look at; otherwise
// the run makes its own.
WriteResult WriteTrackFiles(const ModuleState& m, const TrackProgress& progress = {}, CopyPlan* plan = nullptr);

// One track, the seconds from `startSecond` up to (not including)
// `endSecond`. Opens the raw recording for this track alone.
WriteResult WriteTrackFile(const RecordingFormat& raw, std::int16_t startSecond, std::int16_t endSecond,
                           const QString& fileName, CopyPlan* plan = nullptr);

// Creates `fileName` (replacing any file of that name), writes the header and
// `frames` frames of sample bytes taken from `source` at `sourceOffset`.
// Bytes at or past `recordedEnd` (the end of the recorded sample data in the
// source) are not sound, so they are written as silence instead.
WriteResult CopyTrackData(QFile& source, qint64 recordedEnd, const QString& fileName, qint64 sourceOffset,
                          qint64 frames, std::int32_t sampleRate, std::int16_t bitsPerSample,
                          const QString& channelMode, CopyPlan* plan = nullptr);

// The canonical 44-byte PCM header for `frames` frames, written at the start
// of `out`. Block align and bytes per second are worked out from the
// channels and sample size. False when the data would not fit a WAV file's
// 32-bit sizes, or when `out` does not take all 44 bytes.
bool WriteWaveHeader(QIODevice& out, int channels, std::int32_t sampleRate, std::int16_t bitsPerSample, qint64 frames);

} // namespace wavesplit
