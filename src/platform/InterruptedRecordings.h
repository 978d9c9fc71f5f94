#pragma once
#include <QString>

namespace platform {

// The wizard's view of recordings that a run left behind when the process
// that recorded them died.
class InterruptedRecordings {
public:
    virtual ~InterruptedRecordings() = default;
    // Looks for an interrupted recording of `target` holding at least one
    // sample frame, and holds it so that no other copy of the program takes
    // it meanwhile. False when there is none (left). Each call moves on from
    // the recording held before, which is let go untouched.
    virtual bool find(const QString& target) = 0;
    // Puts the held recording in place of `target` as a saved recording
    // (canonical header, exactly the samples its last header described).
    virtual bool keep(const QString& target) = 0;
    // Deletes the held recording.
    virtual void discard() = 0;
};

} // namespace platform
