// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/WaveRecorder.h"

#include "core/common/WaveHeader.h"
#include "platform/devices/QtWaveInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace platform {

namespace {

// The sample format of a PCM WAV file, from its fmt chunk; nothing when the
// file is not a PCM WAV of 1 or 2 channels and 8 or 16 bits.
std::optional<QAudioFormat> readWaveFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<common::WaveChunks> chunks = common::walkWaveChunks(file);
    if (!chunks || !chunks->format)
        return std::nullopt;
    const common::WaveFormatChunk& f = *chunks->format;
    if (f.formatTag != 1 || (f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        || f.sampleRate < 1000 || f.sampleRate > 384000)
        return std::nullopt;
    QAudioFormat format;
    format.setSampleRate(int(f.sampleRate));
    format.setChannelCount(f.channels);
    format.setSampleFormat(f.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

// The input named `id`, or the default input when `id` is empty. A named
// input that has gone is not replaced by another one: recording from an input
// the user did not choose would look like success and hold the wrong sound.
QAudioDevice findInput(const QByteArray& id)
{
    if (id.isEmpty()) {
        QAudioDevice d = QMediaDevices::defaultAudioInput();
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        if (d.isNull() && !inputs.isEmpty())
            d = inputs.first();
        return d;
    }
    return audioInputWithId(id).value_or(QAudioDevice());
}

} // namespace

WaveRecorder::WaveRecorder(std::function<QByteArray()> sourceId, QObject* parent)
    : WaveRecorder(std::move(sourceId), TakeFile::CheckpointMs, parent)
{
}

WaveRecorder::WaveRecorder(std::function<QByteArray()> sourceId, int checkpointMs, QObject* parent)
    : QObject(parent), sourceId_(std::move(sourceId)), checkpointMs_(checkpointMs)
{
}

WaveRecorder::~WaveRecorder() { close(); }

QString WaveRecorder::takePath() const { return take_ ? take_->path() : QString(); }

void WaveRecorder::command(MediaCommand command)
{
    switch (command) {
    case MediaCommand::Open: open(); break;
    case MediaCommand::Record: record(); break;
    case MediaCommand::Pause: pause(); break;
    case MediaCommand::Stop: stop(); break;
    case MediaCommand::Save: save(); break;
    case MediaCommand::Close: close(); break;
    case MediaCommand::Play: break; // not the recorder's
    }
}

qint32 WaveRecorder::position() const
{
    const int frameBytes = format_.bytesPerFrame();
    if (frameBytes <= 0 || format_.sampleRate() <= 0)
        return 0;
    return qint32(dataBytes_ / frameBytes * 1000 / format_.sampleRate());
}

void WaveRecorder::open()
{
    close();
    fault_ = Fault::None;
    faultText_.clear();
    kept_.clear();
    lost_.clear();
    const std::optional<QAudioFormat> format = readWaveFormat(fileName_);
    if (!format)
        return;
    format_ = *format;
    mode_ = ModeStopped;
    input_ = findInput(sourceId_ ? sourceId_() : QByteArray());
    canRecord_ = !input_.isNull() && input_.isFormatSupported(format_);
}

void WaveRecorder::record()
{
    if (!canRecord_)
        return;
    if (mode_ == ModePaused) {
        pause();
        return;
    }
    if (mode_ != ModeStopped)
        return;
    if (!take_ && !createTake())
        return;
    startCapture();
}

void WaveRecorder::pause()
{
    if (!capture_)
        return;
    if (mode_ == ModeRecording) {
        drainAndCheck();
        if (mode_ != ModeRecording)
            return;
        // Once the server has paused the stream, all it recorded before the
        // pause has arrived: it belongs to the recording, and nothing more
        // comes until the recording resumes.
        if (!capture_->setPaused(true)) {
            inputLost();
            return;
        }
        drainAll();
        if (mode_ == ModeRecording)
            mode_ = ModePaused;
    } else if (mode_ == ModePaused) {
        if (!capture_->setPaused(false)) {
            inputLost();
            return;
        }
        mode_ = ModeRecording;
    }
}

void WaveRecorder::stop()
{
    if (mode_ == ModeRecording || mode_ == ModePaused) {
        stopCapture();
        mode_ = ModeStopped;
    }
}

void WaveRecorder::save()
{
    if (mode_ == ModeNotOpen)
        return;
    stop();
    // A save before any recording writes a file with no samples: exactly
    // what was recorded.
    if (!take_ && !createTake())
        return;
    bool saved = take_->commit(fileName_);
    int error = errno;
    // The folder was deleted under the recording: made again, it can still
    // take the recording (copied out of the open take).
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!saved && !QFileInfo(folder).isDir() && QDir().mkpath(folder)) {
        saved = take_->commit(fileName_);
        error = errno;
    }
    if (!saved) {
        fault_ = Fault::SaveFailed;
        faultText_ = QString::fromLocal8Bit(std::strerror(error));
        return;
    }
    take_.reset();
    dataBytes_ = 0;
    fault_ = Fault::None;
    faultText_.clear();
}

void WaveRecorder::close()
{
    stopCapture();
    // A recording the user meant to keep is never thrown away because it
    // could not be saved: it stays on the disk for the next start to offer.
    if (take_ && fault_ == Fault::SaveFailed)
        kept_ = take_->leave();
    else if (take_)
        take_->discard(); // the unsaved recording goes; the file stays as it was
    take_.reset();
    dataBytes_ = 0;
    writeFailed_ = false;
    canRecord_ = false;
    input_ = QAudioDevice();
    mode_ = ModeNotOpen;
}

bool WaveRecorder::createTake()
{
    // Beside the target, so that "Save" puts it in place by a rename on the
    // same file system instead of a copy of the whole recording. (QSaveFile
    // would do the rename too, but it refuses to commit after any failed
    // write: a disk that fills up near the end would cost the whole take.)
    take_ = TakeFile::create(fileName_, format_, checkpointMs_);
    lost_.clear();
    dataBytes_ = 0;
    writeFailed_ = false;
    return take_ != nullptr;
}

bool WaveRecorder::startCapture()
{
    capture_.reset(new PulseCapture(this));
    PulseCapture* capture = capture_.get();
    // A capture that was let go of may still have a word on its way: only
    // the one in hand is listened to.
    capture->onReadyRead = [this, capture] {
        if (capture_.get() == capture)
            drainAndCheck();
    };
    // The sound server went away or the input vanished: the stream ends and
    // delivers nothing more.
    capture->onEnded = [this, capture] {
        if (capture_.get() == capture)
            inputLost();
    };
    capture->onLost = [this, capture](qint64 frame, qint64 frames) {
        if (capture_.get() == capture)
            lostAt(frame, frames);
    };
    // The input the user chose, by its name on the server: never the
    // server's default in its place.
    if (!capture->start(input_.id(), format_, buffering_)) {
        capture_.reset();
        return false;
    }
    // An input taken away may also just stop delivering: see InputWatch.
    watch_.watch(input_.id());
    mode_ = ModeRecording;
    return true;
}

void WaveRecorder::holdReadingFor(int ms)
{
    if (capture_)
        capture_->holdReadingFor(ms);
}

void WaveRecorder::lostAt(qint64 frame, qint64 frames)
{
    if (!take_ || format_.sampleRate() <= 0)
        return;
    const qint64 rate = format_.sampleRate();
    LostSound lost;
    lost.frame = frame;
    lost.ms = qint32(frame * 1000 / rate);
    // Rounded up, as the capture rounds the frames: a loss is never told
    // shorter than it was.
    lost.lengthMs = qint32(std::min<qint64>((frames * 1000 + rate - 1) / rate, std::numeric_limits<qint32>::max()));
    lost_.push_back(lost);
}

void WaveRecorder::inputLost()
{
    if (mode_ != ModeRecording && mode_ != ModePaused)
        return;
    // What arrived before the input ended belongs to the recording, which
    // stays in hand for "Save".
    drain();
    endByItself(fault_ == Fault::None ? Fault::InputLost : fault_);
}

void WaveRecorder::drainAndCheck()
{
    drain();
    if (writeFailed_ && (mode_ == ModeRecording || mode_ == ModePaused))
        endByItself(dataBytes_ >= common::MaxWaveDataBytes ? Fault::SizeLimit : Fault::DiskFull);
}

void WaveRecorder::endByItself(Fault why)
{
    // The device stops as if told to; what had arrived is kept.
    fault_ = why;
    watch_.watch({});
    if (capture_) {
        capture_->stop();
        drainAll();
    }
    releaseCapture();
    mode_ = ModeStopped;
}

void WaveRecorder::stopCapture()
{
    if (!capture_)
        return;
    // Stopping on purpose is no loss of the input.
    watch_.watch({});
    const bool recording = mode_ == ModeRecording;
    capture_->stop();
    if (recording)
        drainAll();
    releaseCapture();
}

void WaveRecorder::releaseCapture()
{
    // It may be its own callback that is running now: it goes later.
    capture_.reset();
}

void WaveRecorder::drain()
{
    if (!capture_)
        return;
    // Bounded, so that an input that delivers faster than the disk takes it
    // cannot hold the event loop; what is left is read on the next turn.
    char buffer[64 * 1024];
    for (int round = 0; round < 32; ++round) {
        const qint64 n = capture_->read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        append(buffer, n);
    }
    if (capture_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &WaveRecorder::drainAndCheck, Qt::QueuedConnection);
}

void WaveRecorder::drainAll()
{
    if (!capture_)
        return;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = capture_->read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        append(buffer, n);
    }
}

void WaveRecorder::append(const char* data, qint64 size)
{
    if (!take_ || writeFailed_)
        return;
    // The RIFF size fields are 32-bit: a recording stops growing where the
    // file's size could no longer be written in its header.
    const qint64 room = common::MaxWaveDataBytes - dataBytes_;
    const bool full = size > room;
    if (full)
        size = room;
    const qint64 written = size > 0 ? take_->write(data, size) : 0;
    if (written > 0)
        dataBytes_ += written;
    // A full disk ends the recording where it stopped fitting; what was
    // written stays a consistent file.
    if (full || written != size)
        writeFailed_ = true;
}

} // namespace platform
