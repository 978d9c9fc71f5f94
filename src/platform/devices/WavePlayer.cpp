// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/WavePlayer.h"

#include "core/common/WaveHeader.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <algorithm>

namespace platform {

// The samples of one play: the bytes from `begin` to `end` of the file, read
// from disk as the sound output asks for them.
class WaveRange : public QIODevice {
public:
    WaveRange(const QString& path, qint64 begin, qint64 end) : file_(path), begin_(begin), end_(end) {}

    bool start()
    {
        if (!file_.open(QIODevice::ReadOnly))
            return false;
        return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return end_ - begin_; }
    bool isSequential() const override { return false; }
    // The range never tells the sound output that it is at its end. When the
    // server runs dry and the source says it is at its end, Qt 6.4's
    // PulseAudio output asks the server to drain and hands it a pointer to
    // itself, and stopping the output does not withdraw that request: an
    // answer that comes after the output is deleted lands in freed memory on
    // the sound thread (a crash, seen on a loaded machine at the end of
    // plays). Without the end the output simply goes idle once it gets no
    // more bytes, and the player finds the end of the play by its own poll.
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 left = size() - pos();
        if (left <= 0)
            return 0;
        if (!file_.seek(begin_ + pos()))
            return -1;
        return file_.read(data, std::min(maxSize, left));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    qint64 begin_;
    qint64 end_;
};

namespace {

// How often a play is checked for its end, in ms.
constexpr int PollMs = 10;
// A play whose output has gone idle but whose clock stops short of the end
// (a server that drops the last fraction of a buffer) still ends, this long
// after the output went idle.
constexpr qint64 IdleGraceMs = 1500;

} // namespace

WavePlayer::WavePlayer(const QAudioDevice& output, QObject* parent) : QObject(parent), output_(output)
{
    connect(&status_, &QTimer::timeout, this, [this] {
        if (onStatusUpdate)
            onStatusUpdate();
    });
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(PollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
}

WavePlayer::~WavePlayer()
{
    // Nothing is reported from a player that is going away. The sound
    // output's destructor runs pending events, so the timers stop first.
    playNotifies_ = false;
    onDone = nullptr;
    onStatusUpdate = nullptr;
    poll_.stop();
    status_.stop();
    if (sink_)
        sink_->stop();
    sink_.reset();
    range_.reset();
    // Outputs of ended plays that the event loop has not deleted yet.
    for (const QPointer<QAudioSink>& old : retired_)
        delete old.data();
}

void WavePlayer::setUpdateInterval(int ms)
{
    updateInterval_ = ms;
    if (!format_)
        return;
    if (ms > 0)
        status_.start(ms);
    else
        status_.stop();
}

void WavePlayer::command(MediaCommand command)
{
    switch (command) {
    case MediaCommand::Open: open(); break;
    case MediaCommand::Close: close(); break;
    case MediaCommand::Play: play(); break;
    case MediaCommand::Pause: pause(); break;
    case MediaCommand::Stop: stop(); break;
    case MediaCommand::Record:
    case MediaCommand::Save: break; // this device only plays
    }
}

qint32 WavePlayer::position() const
{
    if ((mode_ == ModePlaying || mode_ == ModePaused) && sink_) {
        const qint64 played = playFromMs_ + sink_->processedUSecs() / 1000;
        return qint32(std::min(played, playToMs_));
    }
    return qint32(positionMs_);
}

qint64 WavePlayer::lengthMs() const
{
    if (!format_)
        return 0;
    return (format_->dataBytes / format_->blockAlign) * 1000 / format_->rate;
}

qint64 WavePlayer::msToByte(qint64 ms) const
{
    const qint64 frames = format_->dataBytes / format_->blockAlign;
    const qint64 frame = std::clamp<qint64>(ms * format_->rate / 1000, 0, frames);
    return frame * format_->blockAlign;
}

void WavePlayer::open()
{
    // The player must find the samples of any PCM file it is given,
    // whatever chunks come first.
    QFile file(fileName_);
    if (fileName_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const std::optional<common::WaveChunks> chunks = common::walkWaveChunks(file);
    if (!chunks || !chunks->format || chunks->dataStart < 0)
        return;
    const common::WaveFormatChunk& c = *chunks->format;
    Format f;
    f.channels = c.channels;
    f.rate = int(c.sampleRate);
    f.bits = c.bitsPerSample;
    f.blockAlign = c.blockAlign;
    f.dataStart = chunks->dataStart;
    f.dataBytes = chunks->dataBytes;
    if ((c.formatTag != 1 && !c.extensiblePcm) || f.channels < 1 || f.channels > 8 || f.rate <= 0
        || (f.bits != 8 && f.bits != 16 && f.bits != 32) || f.blockAlign != f.channels * f.bits / 8)
        return;

    // Only a file that can be played replaces the one that was open.
    close();
    format_ = f;
    openedPath_ = fileName_;
    mode_ = ModeStopped;
    positionMs_ = 0;
    if (updateInterval_ > 0)
        status_.start(updateInterval_);
}

void WavePlayer::close()
{
    if (mode_ == ModePlaying || mode_ == ModePaused)
        endPlay(NotifyAborted, position());
    status_.stop();
    format_.reset();
    openedPath_.clear();
    mode_ = ModeNotOpen;
    positionMs_ = 0;
}

void WavePlayer::play()
{
    if (!format_)
        return;
    const qint64 length = lengthMs();
    const qint64 current = position();
    qint64 from = from_ ? qint64(*from_) : current;
    qint64 to = to_ ? qint64(*to_) : length;
    // A range applies to one play only.
    from_.reset();
    to_.reset();
    from = std::clamp<qint64>(from, 0, length);
    to = std::clamp<qint64>(to, from, length);

    if (mode_ == ModePlaying || mode_ == ModePaused)
        endPlay(NotifySuperseded, current);

    const qint64 begin = msToByte(from);
    const qint64 end = msToByte(to);
    playNotifies_ = notify_;
    if (end <= begin) {
        // Nothing to hear: the play is over as soon as it starts.
        positionMs_ = to;
        if (playNotifies_)
            raiseDone(NotifySuccessful);
        return;
    }

    auto range = std::make_unique<WaveRange>(openedPath_, format_->dataStart + begin, format_->dataStart + end);
    if (!range->start())
        return;
    QAudioFormat af;
    af.setSampleRate(format_->rate);
    af.setChannelCount(format_->channels);
    af.setSampleFormat(format_->bits == 8    ? QAudioFormat::UInt8
                       : format_->bits == 16 ? QAudioFormat::Int16
                                             : QAudioFormat::Int32);
    const QAudioDevice device = output_.isNull() ? QMediaDevices::defaultAudioOutput() : output_;
    auto sink = std::make_unique<QAudioSink>(device, af);
    sink->start(range.get());
    // Without a sound server the sink stays stopped with an error and says
    // nothing more: the play simply does not happen.
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        sink->stop();
        return;
    }

    range_ = std::move(range);
    sink_ = std::move(sink);
    playFromMs_ = from;
    playToMs_ = to;
    playUSecs_ = (end - begin) / format_->blockAlign * 1000000LL / format_->rate;
    idleSince_.invalidate();
    mode_ = ModePlaying;
    poll_.start();
}

void WavePlayer::pause()
{
    if (mode_ == ModePlaying && sink_) {
        sink_->suspend();
        mode_ = ModePaused;
        idleSince_.invalidate();
    } else if (mode_ == ModePaused && sink_) {
        sink_->resume();
        mode_ = ModePlaying;
    }
}

void WavePlayer::stop()
{
    if (mode_ == ModePlaying || mode_ == ModePaused)
        endPlay(NotifyAborted, position());
}

void WavePlayer::endPlay(int code, qint64 positionMs)
{
    poll_.stop();
    positionMs_ = positionMs;
    mode_ = ModeStopped;
    if (sink_) {
        sink_->stop();
        // Deleting a sound output runs the program's pending events (Qt's
        // PulseAudio output does so in its destructor), and a done handler
        // run from here could start a new play in the middle of this one's
        // end. The output goes later, from the event loop, and takes the
        // range it read from with it, after itself.
        if (range_)
            range_.release()->setParent(sink_.get());
        std::erase_if(retired_, [](const QPointer<QAudioSink>& old) { return old.isNull(); });
        retired_.emplace_back(sink_.get());
        sink_.release()->deleteLater();
    }
    range_.reset();
    if (playNotifies_)
        raiseDone(code);
    playNotifies_ = false;
}

void WavePlayer::poll()
{
    if (mode_ != ModePlaying || !sink_)
        return;
    const QAudio::State state = sink_->state();
    if (state == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        endPlay(NotifyFailure, position());
        return;
    }
    if (state != QAudio::IdleState) {
        idleSince_.invalidate();
        return;
    }
    // The output goes idle once it has taken the last bytes, a little before
    // they have been heard; the play ends when its clock has run the whole
    // stretch.
    if (!idleSince_.isValid())
        idleSince_.start();
    if (sink_->processedUSecs() >= playUSecs_ || idleSince_.elapsed() >= IdleGraceMs)
        endPlay(NotifySuccessful, playToMs_);
}

void WavePlayer::raiseDone(int code)
{
    // Events reach the program between its other events, never inside the
    // command that caused them.
    QTimer::singleShot(0, this, [this, code] {
        if (onDone)
            onDone(code);
    });
}

} // namespace platform
