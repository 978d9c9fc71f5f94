// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace platform {

// The wizard's view of recordings that the program left behind when it died:
// one a run was still recording, or a saved one the program never got to
// delete at its exit.
class InterruptedRecordings {
public:
    virtual ~InterruptedRecordings() = default;
    // Looks for an interrupted recording of `target` holding at least one
    // sample frame, and holds it so that no other copy of the program takes
    // it meanwhile. False when there is none (left). Each call moves on from
    // the recording held before, which is let go untouched.
    //
    // A saved recording left at `target` counts only when `otherCopyRunning`
    // is false: every copy saves to the same name, so while another copy
    // runs it may be that copy's, in use.
    virtual bool find(const QString& target, bool otherCopyRunning) = 0;
    // Puts the held recording in place of `target` as a saved recording
    // (canonical header, exactly the samples its last header described).
    virtual bool keep(const QString& target) = 0;
    // Deletes the held recording.
    virtual void discard() = 0;
};

} // namespace platform
