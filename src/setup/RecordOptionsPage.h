#pragma once
#include "app/Wizard.h"

namespace setup {

// The Record Options page (1): the record-length list from "recordtime.dll",
// the custom length, and the disk space check.
class RecordOptionsPage {
public:
    explicit RecordOptionsPage(Wizard& wz);

    void LoadRecordTimes();

private:
    Wizard& wz_;
};

} // namespace setup
