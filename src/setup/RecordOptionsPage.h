#pragma once
#include "app/Wizard.h"

class QComboBox;
class QLineEdit;

namespace setup {

// The Record Options page (1): the record-length list from "recordtime.dll",
// the custom length, and the disk space check.
class RecordOptionsPage {
public:
    explicit RecordOptionsPage(Wizard& wz);

    void LoadRecordTimes();
    // Record length and pause point, in minutes, of the entry named `name`.
    float GetRecordTime(const QString& name);
    float GetSplitTime(const QString& name);

    QComboBox* cboRecordFrom = nullptr;
    QLineEdit* txtCustom = nullptr;

private:
    Wizard& wz_;
};

} // namespace setup
