// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/setup/DiskSpace.h"
#include "core/setup/RecordTimes.h"
#include "wizard/kit/Wizard.h"

#include <QObject>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace setup {

// The Record Options page (1): the record-length list from "recordtime.dll",
// the custom length, and the disk space check that enables Next only when
// the chosen length fits.
class RecordOptionsPage : public QObject, public WizardPage {
    Q_OBJECT
public:
    explicit RecordOptionsPage(Wizard& wz);

    // Next follows the disk check's last verdict (see CalcRecSpace).
    PageButtons buttons(Page page) const override;
    // Next: the length of the run (a custom one is checked, the user told
    // what is wrong and the focus put in its box) and the pause point become
    // RecordSeconds and PauseAtSeconds. False when a length is refused or the
    // table has gone and the program ended.
    bool validate(Page page) override;

    // Fills the list from the table, adds "Custom..." and selects entry 0,
    // which runs the disk space check. A missing table ends the program.
    void LoadRecordTimes();
    // Record length and pause point, in minutes, of the last record named
    // `name`; 0 when there is none. The table is read afresh on each call.
    // When the table has gone missing the user is told, the program is ended
    // and the result is empty: the caller has nothing to go on with.
    [[nodiscard]] std::optional<float> GetRecordTime(const QString& name);
    [[nodiscard]] std::optional<float> GetSplitTime(const QString& name);

    // The disk that is checked is the one holding the temporary folder,
    // where the recording and the track files are written.
    std::optional<ByteCount> GetFreeSpace();
    std::optional<ByteCount> GetTotalSpace();
    // The disk check. Its verdict is about this page's length only, so it
    // governs Next here and nowhere else: the check that runs at start-up
    // must not lock the user out of the pages that lead here, where a
    // shorter length can be chosen.
    void CalcRecSpace();

    // The wizard's handler names, which the controls and the tests call:
    // each forwards to the method that does the work.
    void cboRecordFrom_Click() { showChosenLength(); }
    void txtCustom_Change() { checkCustomLength(); }
    void txtCustom_LostFocus() { CalcRecSpace(); }

    QComboBox* cboRecordFrom = nullptr;
    QLineEdit* txtCustom = nullptr;
    QLabel* lblCus1 = nullptr;
    QLabel* lblCus2 = nullptr;
    QLabel* lblHDDSpace = nullptr;
    QLabel* lblRecSpace = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The custom length's box shows for "Custom...", and the disk check runs.
    void showChosenLength();
    // The disk check runs for a custom length that starts with a number;
    // otherwise its verdict line is emptied.
    void checkCustomLength();

    enum class Lookup { RecordTime, SplitTime };
    std::optional<float> lookUp(const QString& name, Lookup which);
    // The record-length table as it is now; nothing (the user told and the
    // program ending) when its file is missing.
    std::optional<RecordTimesFile> readTable();
    void reportSpoiltTable();
    // Selects an entry the way the program does: the list's click follows.
    void selectRecordFrom(int index);
    void setRecSpaceColour(bool fits);
    void setVerdict(bool nextAllowed);

    Wizard& wz_;
    bool nextAllowed_ = true;
};

} // namespace setup
