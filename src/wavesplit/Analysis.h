#pragma once
#include "app/SharedState.h"

#include <QString>

class QIODevice;
struct Wizard;

namespace platform { class MessageBoxes; }

namespace wavesplit {

// Reads the header of the saved raw recording at `path` and keeps its format
// in `raw` for the track writer: the fmt chunk is looked for in 4-byte steps
// within the first 400 bytes, the data chunk by a byte scan after it.
//
// Each value is stored the moment it is read, so a header that fails part-way
// leaves the later values as the previous analysis left them. `raw.Valid`
// tells whether this analysis read the whole format: it is cleared first and
// set only at the very end. On any failure (a bad channel count or sample
// size, no data chunk, a file that cannot be opened or ends early) the user is
// told that the recording is corrupted. The file is closed before returning,
// whatever happened, because the track writer opens it again.
bool AnalyzeRecording(const QString& path, RecordingFormat& raw, platform::MessageBoxes& msg);

// What the user is told of a recording that cannot be used.
inline const QString CorruptedRecordingText = QStringLiteral("The wave recording is corrupted. Please try again.");

// The header walk of AnalyzeRecording alone, from the current position of an
// open device: stores each value as it is read and tells whether the whole
// format was read. It neither touches `raw.Valid` nor tells the user anything.
bool readRecordingFormat(QIODevice& file, RecordingFormat& raw);

// The same on the wizard's own format values and message boxes.
bool AnalyzeRecording(Wizard& wz, const QString& path);

} // namespace wavesplit
