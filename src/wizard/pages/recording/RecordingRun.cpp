// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/recording/RecordingRun.h"

#include "core/services/MessageBoxes.h"
#include "handoff/UnsavedRecordings.h"
#include "platform/devices/InterruptedRecordings.h"
#include "platform/devices/MediaDevice.h"
#include "platform/devices/WaveInput.h"
#include "platform/widgets/RecScope.h"
#include "wizard/kit/PageKit.h"
#include "wizard/kit/TextColour.h"
#include "wizard/pages/recording/RecordingAnalysis.h"
#include "wizard/pages/recording/RecordingSession.h"

#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <new>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace recording {

namespace {

// The blinking recording indicator: a red dot.
QPixmap recordingDot(QSize size)
{
    QPixmap pm = app::blankPicture(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(230, 0, 0));
    const int d = std::min(size.width(), size.height()) - 2;
    p.drawEllipse(QRect((size.width() - d) / 2, (size.height() - d) / 2, d, d));
    return pm;
}

const QString InterruptedText
    = QStringLiteral("A recording was interrupted. Would you like to continue with what was recorded?");

} // namespace

RecordingRun::RecordingRun(Wizard& wz)
    : session_(std::make_unique<RecordingSession>(wz.s.MMControl, wz.s.msg, wz.w, wz.m)), wz_(wz)
{
    QWidget* p = wz.flow.panel(Page::Recording);
    app::makeTitle(p, QStringLiteral("Recording"));

    imgRec = new QLabel(p);
    app::placeTw(imgRec, 240, 780, 255, 255);
    imgRec->setPixmap(recordingDot(imgRec->size()));
    Label7 = app::makeLabel(p, QStringLiteral("Recording"), 600, 780, 3000, 300, false);

    RecScope = new platform::RecScope(p);
    app::placeTw(RecScope, 240, 1200, 4500, 1680);

    barRecord = new QProgressBar(p);
    app::placeTw(barRecord, 240, 3060, 4500, 300);
    barRecord->setRange(0, 1);
    barRecord->setValue(0);
    barRecord->setTextVisible(false);

    lblRecStatus = app::makeLabel(p, QString(), 240, 3480, 4500, 300, false);

    lblLostSound = app::makeLabel(p, QString(), 240, 3840, 4500, 600, false);
    lblLostSound->setWordWrap(true);
    app::setTextColour(lblLostSound, QColor(176, 0, 0));
    QFont bold = lblLostSound->font();
    bold.setBold(true);
    lblLostSound->setFont(bold);
    lblLostSound->hide();
    session_->onLostSound = [this](const QString& text) {
        lblLostSound->setText(text);
        lblLostSound->setVisible(!text.isEmpty());
    };

    timRecord = new QTimer(p);
    timRecord->setInterval(1000);
    // Seconds are counted by this timer: a coarse timer drifts by several
    // percent, which would show as a run longer than asked for.
    timRecord->setTimerType(Qt::PreciseTimer);
    QObject::connect(timRecord, &QTimer::timeout, p, [this] {
        // The devices report failure by what they do, never by throwing, so
        // the one exception a tick can meet is memory running out. It must
        // not unwind through the event loop, nor leave the wizard without a
        // page the user can go on from.
        try {
            timRecord_Timer();
        } catch (const std::bad_alloc&) {
            returnToRecordOptions();
        }
    });

    // The scope draws what the live input delivers.
    QPointer<platform::RecScope> scope = RecScope;
    wz.s.RecIn.onSamples = [scope](const qint16* samples, int frames) {
        if (scope)
            scope->feed(samples, frames);
    };
    wz.s.RecIn.onActiveChanged = [scope](bool active) {
        if (scope)
            scope->setActive(active);
    };

    showWaveform = [this] { wz_.flow.go(Page::Waveform); };

    wz.flow.attach(Page::Recording, *this);
}

PageButtons RecordingRun::buttons(Page) const
{
    // While a run goes, Cancel is Stop and nothing else may be pressed.
    return {false, false, true, true};
}

void RecordingRun::leaving(Page, Page next)
{
    // The Waveform page draws the recording while this page still shows.
    if (next == Page::Waveform)
        setStatus(QStringLiteral("Loading waveform..."));
}

RecordingRun::~RecordingRun()
{
    wz_.s.RecIn.onSamples = nullptr;
    wz_.s.RecIn.onActiveChanged = nullptr;
}

QString RecordingRun::appTitle() const { return wz_.host.window()->windowTitle(); }

void RecordingRun::setStatus(const QString& text)
{
    lblRecStatus->setText(text);
    wz_.host.repaintNow();
}

void RecordingRun::startRun()
{
    auto& w = wz_.w;
    auto& s = wz_.s;

    // 1. The length of the run and the flip's pause point (RecordSeconds,
    // PauseAtSeconds), as Record Options validates them.
    if (!wz_.flow.validate(Page::RecordOptions))
        return;

    // 2. The raw recording, a fresh copy of the template, which gives it its
    // format; whatever was analysed before no longer describes it.
    if (!session_->prepare(rawRecordingPath(), wz_.ProgramFolder, appTitle()))
        return;

    // 3. The user starts the tape; recording begins when the box closes, and
    // the timer is not running yet, so no second is counted while it is open.
    session_->askToStartTape();

    // 4. The Recording page.
    wz_.flow.go(Page::Recording);

    // 5. A progress bar cannot have an empty range (it would turn into a
    // busy indicator); a length of 0 keeps the range it had.
    if (w.RecordSeconds > 0)
        barRecord->setRange(0, w.RecordSeconds);
    barRecord->setValue(0);

    // 6. The recorder, on the template's copy.
    session_->openRecorder();

    // 7. The level meter lets go of the input before the scope takes it.
    s.WaveMeterIn.stop();
    s.RecIn.start();
    RecScope->setActive(s.RecIn.isActive());

    // 8. Recording. A device that cannot record, or does not start, leaves
    // the page up with Stop only.
    if (!session_->startRecording())
        return;
    timRecord->start();
}

void RecordingRun::tick()
{
    auto& w = wz_.w;
    auto& s = wz_.s;

    imgRec->setHidden(!imgRec->isHidden());
    session_->countSecond();

    if (timRecordTag == QLatin1String("STOP")) {
        timRecord->stop();
        timRecordTag.clear();
        session_->resetSeconds();
        return;
    }

    session_->noteLostSound();

    if (const QString stopped = session_->stoppedByItself(); !stopped.isEmpty()) {
        timRecord->stop();
        s.msg.show(stopped, QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
        LoadRecording();
        return;
    }

    // The flip: no second is counted while the box is open, because the
    // timer is off (and nothing is recorded, the recorder being paused).
    if (session_->atFlip()) {
        timRecord->stop();
        session_->pauseForFlip();
        // A run that was ended while the box was open stays ended.
        if (wz_.flow.current() != Page::Recording)
            return;
        session_->resumeAfterFlip();
        timRecord->start();
    }

    bool abandoned = false;
    if (session_->atEnd()) {
        setStatus(QStringLiteral("Closing recording..."));
        timRecord->stop();
        session_->stopRecorder();
        s.RecIn.stop();
        RecScope->setActive(false);
        const QString notSaved = session_->saveAndClose();
        wz_.flow.hold(Page::Recording);
        if (!notSaved.isEmpty()) {
            showNotSaved(notSaved);
            abandoned = true;
        } else {
            setStatus(QStringLiteral("Loading waveform..."));
            abandoned = !handOnRecording();
        }
    }

    barRecord->setValue(w.ElapsedSeconds);
    lblRecStatus->setText(session_->progressText());

    if (abandoned)
        returnToRecordOptions();
}

void RecordingRun::CloseRecording()
{
    auto& s = wz_.s;

    session_->discard();
    s.RecIn.stop();
    RecScope->setActive(false);
    timRecordTag = QStringLiteral("STOP");
    tick();

    wz_.flow.show(Page::RecordOptions);
}

void RecordingRun::LoadRecording()
{
    auto& s = wz_.s;

    setStatus(QStringLiteral("Closing recording..."));
    timRecord->stop();
    session_->stopRecorder();
    const QString notSaved = session_->saveAndClose();
    wz_.flow.hold(Page::Recording);
    s.RecIn.stop();
    RecScope->setActive(false);
    if (notSaved.isEmpty())
        setStatus(QStringLiteral("Loading waveform..."));
    timRecordTag = QStringLiteral("STOP");
    tick();

    if (!notSaved.isEmpty()) {
        showNotSaved(notSaved);
        returnToRecordOptions();
        return;
    }
    if (!handOnRecording())
        returnToRecordOptions();
}

bool RecordingRun::ContinueInterruptedRecording(bool otherCopyRunning)
{
    auto& w = wz_.w;
    auto& m = wz_.m;
    auto& s = wz_.s;
    if (!s.interrupted)
        return false;

    // Where every run records; a recording continued with takes its place,
    // as a saved run's recording does.
    const QString target = rawRecordingPath();
    bool found = s.interrupted->find(target, otherCopyRunning);
    while (found) {
        const MsgAnswer answer = s.msg.show(InterruptedText, QStringLiteral("Recording"), MsgIcon::Question,
                                            MsgButtons::YesNo, MsgAnswer::Yes);
        if (answer == MsgAnswer::Yes) {
            // One that cannot be put in place stays where it is, to be
            // offered again at the next start.
            if (!s.interrupted->keep(target))
                return false;
            m.RawRecordingFile = target;
            m.Raw.Valid = false;
            // The window shows while the recording is analysed and drawn.
            wz_.host.window()->show();
            setStatus(QStringLiteral("Loading waveform..."));
            if (!handOnRecording())
                return false;
            w.RecordingMade = True16;
            return true;
        }
        s.interrupted->discard();
        found = s.interrupted->find(target, otherCopyRunning);
    }
    return false;
}

void RecordingRun::showNotSaved(const QString& text)
{
    wz_.s.msg.show(text, QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
}

bool RecordingRun::handOnRecording()
{
    auto& w = wz_.w;
    auto& m = wz_.m;

    // A recording whose header cannot be read must not reach the track
    // writer: it would cut with a format that was never this recording's.
    if (!recording::AnalyzeRecording(wz_, m.RawRecordingFile)) {
        m.Raw.Valid = false;
        return false;
    }

    // The tracks of this recording get a folder of their own, so that they
    // can never be written over the unsaved tracks of another recording that
    // an output program (or the next start) still has to save.
    if (const QString own = output::newHandoffFolder(w.TempFolder); !own.isEmpty()) {
        output::removeUnhandedFolder(m.TrackFolder);
        m.TrackFolder = own;
    }

    // This page shows, with its status, while the recording is drawn; at
    // start-up no page showed yet. The page reports a recording it cannot
    // read itself; what it cannot report is memory running out while it
    // draws, the one way it can fail.
    wz_.flow.hold(Page::Recording);
    try {
        if (showWaveform)
            showWaveform();
    } catch (const std::bad_alloc&) {
        // The waveform could not be shown: the user can only record again.
        m.Raw.Valid = false;
        wz_.s.msg.show(recording::CorruptedRecordingText, QStringLiteral("Error"), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }

    // The loader shows the Waveform page. Should it have returned without
    // doing so, the run would be stranded on a page with no button to press,
    // so the switch it promises is completed here.
    if (!wz_.flow.showing(Page::Waveform))
        wz_.flow.show(Page::Waveform);
    return true;
}

void RecordingRun::returnToRecordOptions()
{
    timRecord->stop();
    timRecordTag.clear();
    session_->forget();
    wz_.flow.show(Page::RecordOptions);
}

} // namespace recording
