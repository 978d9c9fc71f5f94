// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/QtWaveInput.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

namespace platform {

namespace {

constexpr int FrameBytes = 4; // two 16-bit samples

QAudioFormat waveFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

InputWatch::InputWatch(std::function<void()> onGone, QObject* parent) : QObject(parent), onGone_(std::move(onGone))
{
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!id_.isEmpty() && !audioInputWithId(id_)) {
            watch({});
            onGone_();
        }
    });
}

void InputWatch::watch(const QByteArray& id)
{
    id_ = id;
    if (id_.isEmpty())
        timer_.stop();
    else
        timer_.start();
}

QtWaveInput::QtWaveInput(int bufferBytes, QObject* parent)
    : QObject(parent), bufferBytes_(bufferBytes), watch_([this] {
          release();
          setActive(false);
      })
{
    // Runs only while the input waits for Qt to list its chosen input. As
    // with an input that goes away (see InputWatch), Qt 6.4 signals no
    // change of its list when one comes, so the list is looked at a few
    // times a second meanwhile.
    listPoll_.setInterval(250);
    connect(&listPoll_, &QTimer::timeout, this, [this] {
        if (audioInputWithId(sourceId_))
            start();
    });
}

QtWaveInput::~QtWaveInput() { release(); }

int QtWaveInput::deviceAvailability() const { return int(QMediaDevices::audioInputs().size()); }

std::optional<QAudioDevice> audioInputWithId(const QByteArray& id)
{
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id() == id)
            return d;
    return std::nullopt;
}

QAudioDevice QtWaveInput::wantedDevice() const
{
    // A chosen input that is not there is not replaced by another: the meter
    // would show an input the user did not choose as if it were theirs.
    if (!sourceId_.isEmpty())
        return audioInputWithId(sourceId_).value_or(QAudioDevice());
    return QMediaDevices::defaultAudioInput();
}

QAudioDevice QtWaveInput::device() const { return source_ ? openDevice_ : wantedDevice(); }

void QtWaveInput::start()
{
    if (source_)
        return;
    const QAudioDevice dev = device();
    if (dev.isNull()) {
        if (!sourceId_.isEmpty())
            listPoll_.start();
        return;
    }
    listPoll_.stop();
    source_ = new QAudioSource(dev, waveFormat(), this);
    openDevice_ = dev;
    if (bufferBytes_ > 0)
        source_->setBufferSize(bufferBytes_);
    connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        // The server went away or the device vanished: the input is over.
        if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError) {
            release();
            setActive(false);
        }
    });
    io_ = source_->start();
    // Without a server the start fails at once and says so only here.
    if (!io_ || source_->error() != QAudio::NoError) {
        release();
        return;
    }
    connect(io_.data(), &QIODevice::readyRead, this, &QtWaveInput::readAvailable);
    // Only a chosen input is watched: the default one is whatever the server
    // makes it.
    watch_.watch(sourceId_.isEmpty() ? QByteArray() : dev.id());
    setActive(true);
}

void QtWaveInput::readAvailable()
{
    if (!io_)
        return;
    pending_.append(io_->readAll());
    const qsizetype frames = pending_.size() / FrameBytes;
    if (frames == 0)
        return;
    frames_.resize(size_t(frames) * 2);
    std::memcpy(frames_.data(), pending_.constData(), size_t(frames) * FrameBytes);
    pending_.remove(0, frames * FrameBytes);
    if (onSamples)
        onSamples(frames_.data(), int(frames));
}

void QtWaveInput::release()
{
    listPoll_.stop();
    watch_.watch({});
    if (source_) {
        source_->disconnect(this);
        if (io_)
            io_->disconnect(this);
        source_->stop();
        source_->deleteLater();
        source_ = nullptr;
    }
    io_ = nullptr;
    openDevice_ = QAudioDevice();
    pending_.clear();
}

void QtWaveInput::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    if (onActiveChanged)
        onActiveChanged(active);
}

void QtWaveInput::stop()
{
    release();
    setActive(false);
}

void QtWaveInput::close() { stop(); }

bool QtWaveInput::isActive() const { return active_; }

void QtWaveInput::setSourceId(const QByteArray& id)
{
    if (id == sourceId_)
        return;
    sourceId_ = id;
    if (source_) {
        if (wantedDevice().id() != openDevice_.id()) {
            release();
            setActive(false);
            start();
        }
    } else if (listPoll_.isActive()) {
        start();
    }
}

} // namespace platform
