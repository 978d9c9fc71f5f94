#pragma once
#include "exporter/core/OutputFormats.h"
#include "exporter/core/Tagging.h"

#include <QString>
#include <functional>
#include <optional>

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

// Encodes `source` into `out`, which must be open for reading and writing and
// empty, with `subtype` from losslessSubtype. Returns an empty text on
// success, otherwise the reason (the device's own error first: "No space left
// on device" tells the user more than the encoder's view of it). Every
// block encoded also goes through `meter`, when given. The container's own
// text fields get `tags` only for formats the tag library does not write.
// `tagRoom` bytes (from tagRoomToReserve) are kept free in front of a FLAC
// file's audio for the tags written after it.
QString writeTrack(const QString& source, QIODevice& out, const OutputFormat& format, int subtype,
                   const TrackTags& tags, const FrameProgress& progress, LoudnessMeter* meter = nullptr,
                   qint64 tagRoom = 0);

// Decodes `written` and compares it with `source`: rate, channels, length and
// every sample. Returns an empty text when they are the same, otherwise what
// differs.
QString verifyTrack(const QString& written, const QString& source, const FrameProgress& progress);

// The text the audio library keeps for a stopped run.
QString stoppedReason();

} // namespace exporter
