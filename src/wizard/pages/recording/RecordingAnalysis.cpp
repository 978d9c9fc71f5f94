// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/recording/RecordingAnalysis.h"

#include "core/services/MessageBoxes.h"
#include "core/wavesplit/Analysis.h"
#include "wizard/kit/Wizard.h"

namespace recording {

bool AnalyzeRecording(const QString& path, RecordingFormat& raw, platform::MessageBoxes& msg)
{
    // A file that is missing and one whose header is broken leave the user
    // the same choice, recording again, so they are told the same.
    if (wavesplit::analyzeRecording(path, raw) != wavesplit::AnalysisError::None) {
        msg.show(CorruptedRecordingText, QStringLiteral("Error"), platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    return true;
}

bool AnalyzeRecording(Wizard& wz, const QString& path) { return AnalyzeRecording(path, wz.m.Raw, wz.s.msg); }

} // namespace recording
