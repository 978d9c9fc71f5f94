// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/recording/RecordingSession.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "core/services/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <limits>

using platform::MediaCommand;
using platform::MediaDevice;
using platform::MediaRecorder;
using platform::MsgButtons;
using platform::MsgIcon;

namespace recording {

RecordingSession::RecordingSession(platform::WaveDevice& recorder, platform::MessageBoxes& msg, WindowState& w,
                                   ModuleState& m)
    : recorder_(recorder), msg_(msg), w_(w), m_(m)
{
}

bool RecordingSession::prepare(const QString& rawFile, const QString& programFolder, const QString& appTitle)
{
    m_.RawRecordingFile = rawFile;
    m_.Raw.Valid = false;
    m_.LostSoundFrames.clear();
    if (onLostSound)
        onLostSound(QString());

    // The template gives the recording its format.
    const QString templatePath = common::AddBackslash(programFolder) + QStringLiteral("high.wav");
    if (!common::FileExists(templatePath)) {
        msg_.show(QStringLiteral("The record filename was not found."), appTitle, MsgIcon::None, MsgButtons::Ok);
        return true;
    }
    // A temporary folder that takes no file (read-only, full, gone) would
    // leave the device nothing to record into, or an old recording to pass
    // off as this one; nothing is started and the user is told why.
    QString cause;
    QFile old(m_.RawRecordingFile);
    if (old.exists() && !old.remove()) {
        cause = old.errorString();
    } else {
        QFile source(templatePath);
        if (!source.copy(m_.RawRecordingFile))
            cause = source.errorString();
    }
    if (cause.isNull())
        return true;
    msg_.show(QStringLiteral("The recording could not be prepared in the temporary folder:\r\n%1\r\n%2\r\n\r\n"
                             "Make sure the folder can be written to and has free space, "
                             "then click Next again.")
                  .arg(m_.RawRecordingFile, cause.isEmpty() ? QStringLiteral("Unknown error") : cause),
              QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
    return false;
}

void RecordingSession::askToStartTape()
{
    msg_.show(QStringLiteral("1 Rewind the tape.\r\n\r\n2 Press Play on your tape player.\r\n\r\n3 Press OK."),
              QStringLiteral("Ready to start recording"), MsgIcon::Information, MsgButtons::Ok);
}

void RecordingSession::openRecorder()
{
    recorder_.setWait(false);
    recorder_.setNotify(false);
    recorder_.setShareable(false);
    recorder_.setDeviceType(QStringLiteral("WaveAudio"));
    recorder_.setFileName(m_.RawRecordingFile);
    recorder_.command(MediaCommand::Open);
}

bool RecordingSession::startRecording()
{
    if (!recorder_.canRecord()) {
        showRecordingError();
        recorder_.command(MediaCommand::Close);
        return false;
    }
    // A recorder that could open the input may still fail to start (no file
    // for the take, the capture refused): that is the same failure as a
    // device that cannot record, not a run that records nothing.
    recorder_.command(MediaCommand::Record);
    if (recorder_.mode() != MediaDevice::ModeRecording) {
        showRecordingError();
        recorder_.command(MediaCommand::Close);
        return false;
    }
    w_.RecordingMade = True16;
    return true;
}

void RecordingSession::countSecond()
{
    if (w_.ElapsedSeconds < std::numeric_limits<std::int16_t>::max())
        ++w_.ElapsedSeconds;
}

QString RecordingSession::stoppedByItself() const
{
    // The device stops by itself when its input goes away (the sound server
    // stopped, the card was unplugged). The run cannot go on, but what was
    // recorded up to then is the user's: it is kept, as Stop would keep it.
    const MediaDevice::Mode mode = recorder_.mode();
    if (mode == MediaDevice::ModeRecording || mode == MediaDevice::ModePaused)
        return QString();
    return stoppedText(recorder_.fault(), w_.ElapsedSeconds, w_.TempFolder);
}

QString RecordingSession::stoppedText(MediaRecorder::Fault fault, int elapsedSeconds, const QString& tempFolder)
{
    // It stopped some time after the last tick: the seconds before this one
    // are on the disk.
    const QString kept = common::TimeString(std::int16_t(std::max(0, elapsedSeconds - 1)));
    if (fault == MediaRecorder::Fault::DiskFull) {
        return QStringLiteral("The recording has stopped because the disk is full:\r\n%1\r\n"
                              "The first %2 of the recording have been kept.")
            .arg(QDir::toNativeSeparators(tempFolder), kept);
    }
    if (fault == MediaRecorder::Fault::SizeLimit) {
        return QStringLiteral("The recording has stopped because it has reached 4 GB, the largest "
                              "a WAV file can hold.\r\nThe first %1 of the recording have been kept.")
            .arg(kept);
    }
    return QStringLiteral("The recording has stopped because the sound input is no longer available.\r\n"
                          "What was recorded so far has been kept.");
}

bool RecordingSession::atFlip() const { return w_.ElapsedSeconds == w_.PauseAtSeconds; }

void RecordingSession::pauseForFlip()
{
    // Nothing is recorded while the box is open: the recorder is paused.
    recorder_.command(MediaCommand::Pause);
    msg_.show(QStringLiteral("This side is recorded. Please flip the tape or LP over and click OK."),
              QStringLiteral("Flip"), MsgIcon::Information, MsgButtons::Ok);
}

void RecordingSession::resumeAfterFlip()
{
    // The recorder's Pause toggles: the second one records on.
    recorder_.command(MediaCommand::Pause);
}

bool RecordingSession::atEnd() const { return w_.ElapsedSeconds >= w_.RecordSeconds; }

QString RecordingSession::progressText() const
{
    const int left = std::max(0, int(w_.RecordSeconds) - int(w_.ElapsedSeconds));
    return QStringLiteral("Recorded ") + common::TimeString(w_.ElapsedSeconds) + QStringLiteral(" so far. ")
           + common::TimeString(std::int16_t(left)) + QStringLiteral(" left.");
}

void RecordingSession::stopRecorder() { recorder_.command(MediaCommand::Stop); }

QString RecordingSession::saveAndClose()
{
    const QString target = m_.RawRecordingFile;
    recorder_.command(MediaCommand::Save);
    // The last word on lost sound, before "Close" lets go of the recording.
    noteLostSound();
    const MediaRecorder::Fault fault = recorder_.fault();
    const QString cause = recorder_.faultText();
    recorder_.command(MediaCommand::Close);
    if (fault != MediaRecorder::Fault::SaveFailed)
        return QString();

    // The device keeps a recording it could not save where the next start
    // looks for interrupted recordings; the user learns where that is.
    const QString kept = recorder_.keptRecording();
    QString text
        = QStringLiteral("The recording could not be saved as:\r\n%1\r\n%2\r\n\r\n")
              .arg(QDir::toNativeSeparators(target), cause.isEmpty() ? QStringLiteral("Unknown error") : cause);
    if (kept.isEmpty()) {
        text += QStringLiteral("What was recorded could not be kept.");
    } else {
        text += QStringLiteral("Nothing has been lost: what was recorded is kept in:\r\n%1\r\n"
                               "Spoolwright will offer to continue with it the next time it starts.")
                    .arg(QDir::toNativeSeparators(kept));
    }
    return text;
}

void RecordingSession::discard()
{
    w_.ElapsedSeconds = 0;
    w_.RecordSeconds = 0;
    recorder_.command(MediaCommand::Stop);
    recorder_.command(MediaCommand::Close);
}

void RecordingSession::forget()
{
    w_.ElapsedSeconds = 0;
    w_.RecordSeconds = 0;
    m_.Raw.Valid = false;
}

void RecordingSession::noteLostSound()
{
    const std::vector<MediaRecorder::LostSound> lost = recorder_.lostSound();
    auto& frames = m_.LostSoundFrames;
    if (lost.size() == frames.size())
        return;
    frames.clear();
    for (const MediaRecorder::LostSound& l : lost)
        frames.push_back(l.frame);
    if (onLostSound)
        onLostSound(lostSoundText(lost));
}

QString RecordingSession::lostSoundText(const std::vector<MediaRecorder::LostSound>& lost)
{
    if (lost.empty())
        return QString();
    QStringList times;
    for (const MediaRecorder::LostSound& l : lost) {
        const int seconds = int(std::min<qint64>(l.ms / 1000, std::numeric_limits<std::int16_t>::max()));
        const QString at = common::TimeString(std::int16_t(seconds));
        if (!times.contains(at))
            times.append(at);
    }
    // Said while the tape still plays, so the user can stop and record the
    // side again at once rather than find the gap in the tracks later.
    return QStringLiteral("Sound was lost at %1 (the computer was too busy). You can record this side again.")
        .arg(times.join(QStringLiteral(", ")));
}

void RecordingSession::showRecordingError()
{
    // Kept as users know it: "initating", as the box has always said it.
    msg_.show(QStringLiteral("There was an error initating recording.\r\n"
                             "Please close any media players and try again.\r\n"
                             "If the problem continues, restart this application."),
              QStringLiteral("Recording Error"), MsgIcon::Warning, MsgButtons::Ok);
}

} // namespace recording
