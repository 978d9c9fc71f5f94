#pragma once
#include "app/SharedState.h"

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

using WriteResult = std::optional<TrackWriteError>;   // empty: written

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
WriteResult WriteTrackFiles(const ModuleState& m, const TrackProgress& progress = {});

// One track, the seconds from `startSecond` up to (not including)
// `endSecond`. Opens the raw recording for this track alone.
WriteResult WriteTrackFile(const RecordingFormat& raw, std::int16_t startSecond,
                           std::int16_t endSecond, const QString& fileName);

// Creates `fileName` (replacing any file of that name), writes the header and
// `frames` frames of sample bytes taken from `source` at `sourceOffset`.
// Bytes at or past `recordedEnd` (the end of the recorded sample data in the
// source) are not sound, so they are written as silence instead.
WriteResult CopyTrackData(QFile& source, qint64 recordedEnd, const QString& fileName,
                          qint64 sourceOffset, qint64 frames, std::int32_t sampleRate,
                          std::int16_t bitsPerSample, const QString& channelMode);

// The canonical 44-byte PCM header for `frames` frames, written at the start
// of `out`. Block align and bytes per second are worked out from the
// channels and sample size. False when the data would not fit a WAV file's
// 32-bit sizes, or when `out` does not take all 44 bytes.
bool WriteWaveHeader(QIODevice& out, int channels, std::int32_t sampleRate,
                     std::int16_t bitsPerSample, qint64 frames);

} // namespace wavesplit
