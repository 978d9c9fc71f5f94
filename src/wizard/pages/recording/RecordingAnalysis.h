// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/SharedState.h"

#include <QString>

struct Wizard;

namespace platform {
class MessageBoxes;
} // namespace platform

namespace recording {

// What the user is told of a recording that cannot be used.
inline const QString CorruptedRecordingText = QStringLiteral("The wave recording is corrupted. Please try again.");

// Reads the format of the saved raw recording at `path` into `raw` for the
// track writer (see wavesplit::analyzeRecording for what is kept of a header
// that fails part-way). On any failure (a bad channel count or sample size,
// no data chunk, a file that cannot be opened or ends early) the user is told
// that the recording is corrupted, and false is returned.
bool AnalyzeRecording(const QString& path, RecordingFormat& raw, platform::MessageBoxes& msg);

// The same on the wizard's own format values and message boxes.
bool AnalyzeRecording(Wizard& wz, const QString& path);

} // namespace recording
