// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/SharedState.h"

#include <QString>

class QIODevice;

namespace wavesplit {

// Why the saved raw recording's format could not be used. Both leave the
// user the same choice (record again); they are kept apart so that a caller
// can still tell a missing file from a broken one.
enum class AnalysisError {
    None,
    CannotOpen, // no such file, a folder, or no permission to read it
    BadHeader,  // a format that cannot be cut by, or a header that ends early
};

// Reads the header of the saved raw recording at `path` and keeps its format
// in `raw` for the track writer: the fmt chunk is looked for in 4-byte steps
// within the first 400 bytes, the data chunk by a byte scan after it.
//
// Each value is stored the moment it is read, so a header that fails part-way
// leaves the later values as the previous analysis left them. `raw.Valid`
// tells whether this analysis read the whole format: it is cleared first and
// set only at the very end. The failure is returned, never shown: the page
// that asked decides what the user is told. The file is closed before
// returning, whatever happened, because the track writer opens it again.
AnalysisError analyzeRecording(const QString& path, RecordingFormat& raw);

// The header walk of analyzeRecording alone, from the current position of an
// open device: stores each value as it is read and tells whether the whole
// format was read. It does not touch `raw.Valid`.
bool readRecordingFormat(QIODevice& file, RecordingFormat& raw);

} // namespace wavesplit
