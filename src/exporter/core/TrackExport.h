// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cleanup.h"
#include "exporter/core/OutputFormats.h"
#include "exporter/core/Tagging.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace exporter {
class LoudnessMeter;
} // namespace exporter

// Saving one track: its source WAV encoded into the chosen format with its
// tags, and the saved file read back and compared with the source.
namespace exporter {

struct SourceAudio {
    qint64 frames = 0;
    int channels = 0;
    int sampleRate = 0;
    int format = 0; // the audio library's format word
};

// The source's audio format, or the reason it cannot be used, said of the
// file ("does not exist").
std::optional<SourceAudio> probeSource(const QString& path, QString* error);

// Told how many frames are done; answers false to stop the work.
using FrameProgress = std::function<bool(qint64 framesDone)>;

// One track's clean-up as a save drives it, in the stages of TrackCleaner
// (which is what cleanerFor makes); a test stands in one of its own to see
// that the save cleans, and what it compares the saved file with.
class SampleCleaner {
public:
    virtual ~SampleCleaner() = default;
    virtual bool needsAnalysis() const = 0;
    virtual void analyse(const double* interleaved, qint64 frames) = 0;
    virtual void finishAnalysis() = 0;
    virtual void process(const double* interleaved, qint64 frames, std::vector<double>& out) = 0;
    virtual void finish(std::vector<double>& out) = 0;
    virtual const std::vector<qint64>& repairedClicks() const = 0;
};
using CleanerFactory = std::function<std::unique_ptr<SampleCleaner>(int sampleRate, int channels)>;

// The real clean-up of `settings`; empty when they ask for none, so that
// the sound is then copied untouched.
CleanerFactory cleanerFor(const CleanupSettings& settings);

// What a cleaned track's saved file is checked against: a digest of each
// block of the samples exactly as they went to the encoder. Cleaning the
// track a second time for the check would double its cost and would blame
// the file for any difference between two runs of the cleaner; the digests
// hold the very samples that were sent, in a few bytes a block, so memory
// stays flat whatever the length.
struct EncodedDigest {
    std::vector<QByteArray> blocks; // one per block of the save (the last one may be shorter)
    qint64 frames = 0;
};

// Encodes `source` into `out`, which must be open for reading and writing and
// empty, with `subtype` from losslessSubtype. Returns an empty text on
// success, otherwise the reason (the device's own error first: "No space left
// on device" tells the user more than the encoder's view of it). Every
// block encoded also goes through `meter`, when given. The container's own
// text fields get `tags` only for formats the tag library does not write.
// `tagRoom` bytes (from tagRoomToReserve) are kept free in front of a FLAC
// file's audio for the tags written after it.
//
// With `cleaner` set, the sound goes through the cleaner made for the track
// (its analysis pass first, when it has one, counted in the progress as the
// first half of the frames), the meter measures the cleaned sound, and
// `digest` gets the digest of what was encoded. Without, the samples are
// copied exactly.
QString writeTrack(const QString& source, QIODevice& out, const OutputFormat& format, int subtype,
                   const TrackTags& tags, const FrameProgress& progress, LoudnessMeter* meter = nullptr,
                   qint64 tagRoom = 0, const CleanerFactory& cleaner = {}, EncodedDigest* digest = nullptr);

// Decodes `written` and compares it with `source`: rate, channels, length and
// every sample. Returns an empty text when they are the same, otherwise what
// differs. With `cleaned` (the digest writeTrack made of a cleaned track),
// the samples are compared with the cleaned ones instead, block by block.
QString verifyTrack(const QString& written, const QString& source, const FrameProgress& progress,
                    const EncodedDigest* cleaned = nullptr);

// The text the audio library keeps for a stopped run.
QString stoppedReason();

} // namespace exporter
