#include "wizard/pages/recording/RecordingRun.h"

#include "wizard/kit/PageKit.h"
#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "handoff/UnsavedRecordings.h"
#include "platform/devices/InterruptedRecordings.h"
#include "platform/devices/MediaDevice.h"
#include "core/services/MessageBoxes.h"
#include "platform/widgets/RecScope.h"
#include "platform/devices/WaveInput.h"
#include "wizard/pages/recording/RecordingAnalysis.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <limits>
#include <new>

using platform::MediaCommand;
using platform::MediaDevice;
using platform::MediaRecorder;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace recording {

namespace {

// The blinking recording indicator: a red dot.
QPixmap recordingDot(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(230, 0, 0));
    const int d = std::min(size.width(), size.height()) - 2;
    p.drawEllipse(QRect((size.width() - d) / 2, (size.height() - d) / 2, d, d));
    return pm;
}

const QString InterruptedText =
    QStringLiteral("A recording was interrupted. Would you like to continue with what was recorded?");

} // namespace

RecordingRun::RecordingRun(Wizard& wz) : wz_(wz)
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
    QPalette warning = lblLostSound->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    lblLostSound->setPalette(warning);
    QFont bold = lblLostSound->font();
    bold.setBold(true);
    lblLostSound->setFont(bold);
    lblLostSound->hide();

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

QString RecordingRun::appTitle() const
{
    return wz_.host.window()->windowTitle();
}

void RecordingRun::setStatus(const QString& text)
{
    lblRecStatus->setText(text);
    wz_.host.repaintNow();
}

void RecordingRun::Page1Next()
{
    auto& w = wz_.w;
    auto& m = wz_.m;
    auto& s = wz_.s;

    // 1. The length of the run and the flip's pause point (RecordSeconds,
    // PauseAtSeconds), as Record Options validates them.
    if (!wz_.flow.validate(Page::RecordOptions))
        return;

    // 2. The raw recording; whatever was analysed before no longer describes it.
    m.RawRecordingFile = rawRecordingPath();
    m.Raw.Valid = false;
    m.LostSoundFrames.clear();
    lblLostSound->clear();
    lblLostSound->hide();

    // 3. The template gives the recording its format.
    const QString templatePath = common::AddBackslash(wz_.ProgramFolder) + QStringLiteral("high.wav");
    if (common::FileExists(templatePath)) {
        // A temporary folder that takes no file (read-only, full, gone) would
        // leave the device nothing to record into, or an old recording to
        // pass off as this one; nothing is started and the user is told why.
        QString cause;
        QFile old(m.RawRecordingFile);
        if (old.exists() && !old.remove()) {
            cause = old.errorString();
        } else {
            QFile source(templatePath);
            if (!source.copy(m.RawRecordingFile))
                cause = source.errorString();
        }
        if (!cause.isNull()) {
            s.msg.show(QStringLiteral("The recording could not be prepared in the temporary folder:\r\n%1\r\n%2\r\n\r\n"
                                      "Make sure the folder can be written to and has free space, "
                                      "then click Next again.")
                           .arg(m.RawRecordingFile, cause.isEmpty() ? QStringLiteral("Unknown error") : cause),
                       QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
    } else {
        s.msg.show(QStringLiteral("The record filename was not found."), appTitle(), MsgIcon::None, MsgButtons::Ok);
    }

    // 4. The user starts the tape; recording begins when the box closes, and
    // the timer is not running yet, so no second is counted while it is open.
    s.msg.show(QStringLiteral("1 Rewind the tape.\r\n\r\n2 Press Play on your tape player.\r\n\r\n3 Press OK."),
               QStringLiteral("Ready to start recording"), MsgIcon::Information, MsgButtons::Ok);

    // 5. The Recording page.
    wz_.flow.go(Page::Recording);

    // 6. A progress bar cannot have an empty range (it would turn into a
    // busy indicator); a length of 0 keeps the range it had.
    if (w.RecordSeconds > 0)
        barRecord->setRange(0, w.RecordSeconds);
    barRecord->setValue(0);

    // 7. The recorder, on the template's copy.
    auto& dev = s.MMControl;
    dev.setWait(false);
    dev.setNotify(false);
    dev.setShareable(false);
    dev.setDeviceType(QStringLiteral("WaveAudio"));
    dev.setFileName(m.RawRecordingFile);
    dev.command(MediaCommand::Open);

    // 8. The level meter lets go of the input before the scope takes it.
    s.WaveMeterIn.stop();
    s.RecIn.start();
    RecScope->setActive(s.RecIn.isActive());

    // 9. A device that cannot record leaves the page up with Stop only.
    if (!dev.canRecord()) {
        showRecordingError();
        dev.command(MediaCommand::Close);
        return;
    }

    // 10. Recording. A recorder that could open the input may still fail to
    // start (no file for the take, the capture refused): that is the same
    // failure as a device that cannot record, not a run that records nothing.
    dev.command(MediaCommand::Record);
    if (dev.mode() != MediaDevice::ModeRecording) {
        showRecordingError();
        dev.command(MediaCommand::Close);
        return;
    }
    timRecord->start();
    w.RecordingMade = True16;
}

void RecordingRun::timRecord_Timer()
{
    auto& w = wz_.w;
    auto& s = wz_.s;
    auto& dev = s.MMControl;

    imgRec->setHidden(!imgRec->isHidden());
    if (w.ElapsedSeconds < std::numeric_limits<std::int16_t>::max())
        ++w.ElapsedSeconds;

    if (timRecordTag == QLatin1String("STOP")) {
        timRecord->stop();
        timRecordTag.clear();
        w.ElapsedSeconds = 0;
        return;
    }

    noteLostSound();

    // The device stops by itself when its input goes away (the sound server
    // stopped, the card was unplugged). The run cannot go on, but what was
    // recorded up to then is the user's: it is kept, as Stop would keep it.
    const MediaDevice::Mode mode = dev.mode();
    if (mode != MediaDevice::ModeRecording && mode != MediaDevice::ModePaused) {
        timRecord->stop();
        const MediaRecorder::Fault why = dev.fault();
        // It stopped some time after the last tick: the seconds before this
        // one are on the disk.
        const QString kept = common::TimeString(std::int16_t(std::max(0, w.ElapsedSeconds - 1)));
        QString text;
        if (why == MediaRecorder::Fault::DiskFull)
            text = QStringLiteral("The recording has stopped because the disk is full:\r\n%1\r\n"
                                  "The first %2 of the recording have been kept.")
                       .arg(QDir::toNativeSeparators(w.TempFolder), kept);
        else if (why == MediaRecorder::Fault::SizeLimit)
            text = QStringLiteral("The recording has stopped because it has reached 4 GB, the largest "
                                  "a WAV file can hold.\r\nThe first %1 of the recording have been kept.")
                       .arg(kept);
        else
            text = QStringLiteral("The recording has stopped because the sound input is no longer available.\r\n"
                                  "What was recorded so far has been kept.");
        s.msg.show(text, QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
        LoadRecording();
        return;
    }

    // The flip: nothing is recorded and no second is counted while the box
    // is open, because the recorder is paused and the timer is off.
    if (w.ElapsedSeconds == w.PauseAtSeconds) {
        dev.command(MediaCommand::Pause);
        timRecord->stop();
        s.msg.show(QStringLiteral("This side is recorded. Please flip the tape or LP over and click OK."),
                   QStringLiteral("Flip"), MsgIcon::Information, MsgButtons::Ok);
        // A run that was ended while the box was open stays ended.
        if (wz_.flow.current() != Page::Recording)
            return;
        dev.command(MediaCommand::Pause);
        timRecord->start();
    }

    bool abandoned = false;
    if (w.ElapsedSeconds >= w.RecordSeconds) {
        setStatus(QStringLiteral("Closing recording..."));
        timRecord->stop();
        dev.command(MediaCommand::Stop);
        s.RecIn.stop();
        RecScope->setActive(false);
        const QString notSaved = saveAndClose();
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
    const int left = std::max(0, int(w.RecordSeconds) - int(w.ElapsedSeconds));
    lblRecStatus->setText(QStringLiteral("Recorded ") + common::TimeString(w.ElapsedSeconds)
                          + QStringLiteral(" so far. ") + common::TimeString(std::int16_t(left))
                          + QStringLiteral(" left."));

    if (abandoned)
        returnToRecordOptions();
}

void RecordingRun::CloseRecording()
{
    auto& w = wz_.w;
    auto& s = wz_.s;

    w.ElapsedSeconds = 0;
    w.RecordSeconds = 0;
    // No "Save": what was recorded is discarded and the file stays as it was.
    s.MMControl.command(MediaCommand::Stop);
    s.MMControl.command(MediaCommand::Close);
    s.RecIn.stop();
    RecScope->setActive(false);
    timRecordTag = QStringLiteral("STOP");
    timRecord_Timer();

    wz_.flow.show(Page::RecordOptions);
}

void RecordingRun::LoadRecording()
{
    auto& s = wz_.s;

    setStatus(QStringLiteral("Closing recording..."));
    timRecord->stop();
    s.MMControl.command(MediaCommand::Stop);
    const QString notSaved = saveAndClose();
    wz_.flow.hold(Page::Recording);
    s.RecIn.stop();
    RecScope->setActive(false);
    if (notSaved.isEmpty())
        setStatus(QStringLiteral("Loading waveform..."));
    timRecordTag = QStringLiteral("STOP");
    timRecord_Timer();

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

void RecordingRun::showRecordingError()
{
    // Kept as users know it: "initating", as the box has always said it.
    wz_.s.msg.show(QStringLiteral("There was an error initating recording.\r\n"
                                  "Please close any media players and try again.\r\n"
                                  "If the problem continues, restart this application."),
                   QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
}

QString RecordingRun::saveAndClose()
{
    auto& dev = wz_.s.MMControl;
    const QString target = wz_.m.RawRecordingFile;
    dev.command(MediaCommand::Save);
    // The last word on lost sound, before "Close" lets go of the recording.
    noteLostSound();
    const MediaRecorder::Fault fault = dev.fault();
    const QString cause = dev.faultText();
    dev.command(MediaCommand::Close);
    if (fault != MediaRecorder::Fault::SaveFailed)
        return QString();

    // The device keeps a recording it could not save where the next start
    // looks for interrupted recordings; the user learns where that is.
    const QString kept = dev.keptRecording();
    QString text = QStringLiteral("The recording could not be saved as:\r\n%1\r\n%2\r\n\r\n")
                       .arg(QDir::toNativeSeparators(target), cause.isEmpty() ? QStringLiteral("Unknown error") : cause);
    if (kept.isEmpty())
        text += QStringLiteral("What was recorded could not be kept.");
    else
        text += QStringLiteral("Nothing has been lost: what was recorded is kept in:\r\n%1\r\n"
                               "Spoolwright will offer to continue with it the next time it starts.")
                    .arg(QDir::toNativeSeparators(kept));
    return text;
}

void RecordingRun::noteLostSound()
{
    const std::vector<MediaRecorder::LostSound> lost = wz_.s.MMControl.lostSound();
    auto& frames = wz_.m.LostSoundFrames;
    if (lost.size() == frames.size())
        return;
    frames.clear();
    if (lost.empty()) {
        lblLostSound->clear();
        lblLostSound->hide();
        return;
    }
    QStringList times;
    for (const MediaRecorder::LostSound& l : lost) {
        frames.push_back(l.frame);
        const int seconds = int(std::min<qint64>(l.ms / 1000, std::numeric_limits<std::int16_t>::max()));
        const QString at = common::TimeString(std::int16_t(seconds));
        if (!times.contains(at))
            times.append(at);
    }
    // Said while the tape still plays, so the user can stop and record the
    // side again at once rather than find the gap in the tracks later.
    lblLostSound->setText(QStringLiteral("Sound was lost at %1 (the computer was too busy). "
                                         "You can record this side again.")
                              .arg(times.join(QStringLiteral(", "))));
    lblLostSound->show();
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
    auto& w = wz_.w;

    timRecord->stop();
    timRecordTag.clear();
    w.ElapsedSeconds = 0;
    w.RecordSeconds = 0;
    wz_.m.Raw.Valid = false;
    wz_.flow.show(Page::RecordOptions);
}

} // namespace recording
