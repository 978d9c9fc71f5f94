// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/Wizard.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace platform {
class RecScope;
} // namespace platform

namespace recording {

class RecordingSession;

// The Recording page (2) and the timed run: start, tick, flip pause, and the
// two ways to stop (keep or start over). What the run does with the recorder
// and tells the user is its RecordingSession's; the page keeps the controls,
// the one-second timer and the moves between pages.
class RecordingRun : public WizardPage {
public:
    explicit RecordingRun(Wizard& wz);
    ~RecordingRun() override;

    PageButtons buttons(Page page) const override;
    // On the way to the Waveform page the status says the waveform loads.
    void leaving(Page page, Page next) override;

    // The wizard's handler names, which the window's Next, the timer and the
    // tests call: each forwards to the method that does the work.
    void Page1Next() { startRun(); }
    void timRecord_Timer() { tick(); }

    // Stop and start over: the recording is discarded, back to Record Options.
    void CloseRecording();
    // Stop and keep: what was recorded is saved and handed to the Waveform page.
    void LoadRecording();
    // Start-up, before the Welcome page: offers each recording that the
    // program left behind when it died, until the user continues with one.
    // True when one was continued with: it is then the raw recording, kept,
    // analysed and shown on the Waveform page. While another copy runs, a
    // saved recording may be that copy's and is not offered.
    bool ContinueInterruptedRecording(bool otherCopyRunning);

    // Controls of the Recording page.
    QTimer* timRecord = nullptr;
    // The timer's tag text: "STOP" asks the next tick to end the run's timing.
    QString timRecordTag;
    QProgressBar* barRecord = nullptr;
    // The status text of the Recording page.
    QLabel* lblRecStatus = nullptr;
    // Tells the user, while the run goes on, where sound was lost.
    QLabel* lblLostSound = nullptr;
    QLabel* imgRec = nullptr;
    QLabel* Label7 = nullptr;
    platform::RecScope* RecScope = nullptr;

    // Shows the recording on the Waveform page once it has been analysed:
    // the page flow goes to that page, which draws it. A test may put a
    // stand-in here.
    std::function<void()> showWaveform;

private:
    // Next on Record Options: the length as that page validates it, the raw
    // recording prepared from the template, the tape asked for, recording.
    void startRun();
    // The one-second tick of a run; the stop paths call it once themselves.
    void tick();
    // Where every run records, in the temporary folder.
    QString rawRecordingPath() const { return wz_.w.TempFolder + QStringLiteral("RawRecording.wav"); }
    // The end of a run that keeps its recording (the last tick or Stop and
    // keep): analysis, then the Waveform page. False when the recording
    // cannot be used and the run went back to Record Options instead.
    bool handOnRecording();
    // Where an abandoned run ends: Record Options with Back, Next and Cancel
    // usable and nothing of the run left going.
    void returnToRecordOptions();
    void showNotSaved(const QString& text);
    void setStatus(const QString& text);
    QString appTitle() const;

    std::unique_ptr<RecordingSession> session_;
    Wizard& wz_;
};

} // namespace recording
