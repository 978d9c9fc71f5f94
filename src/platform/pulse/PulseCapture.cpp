// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pulse/PulseCapture.h"

#include "platform/pulse/PulseLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ConnectTimeoutMs = 2000;
// How long a pause waits for sound the server says it still has to send,
// and how long a stream that sends nothing more meanwhile is waited for.
constexpr int LastFragmentMs = 1000;
constexpr int QuietMs = 300;
// Delivered frames this far behind the input's clock for this long are
// counted as lost: a server that is only late catches up within it.
constexpr double LossThresholdSeconds = 0.25;
constexpr double LossConfirmSeconds = 1.0;
// Sound cards and the system clock disagree by well under this (a cheap
// crystal is off by about 0.01 %); the reference follows such a drift.
constexpr double DriftAllowance = 0.001;
// Between two deliveries of a server that is catching up, more arrives than
// the time that passed: the missing stretch lies after all of that.
constexpr double CatchUpSeconds = 0.03;

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

} // namespace

struct PulseCapture::Impl {
    PulseCapture* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int frameBytes = 0;
    int rate = 0;
    bool paused = false;
    std::atomic<bool> ended{false};

    // The queue, shared by the server's thread (writes) and ours (reads).
    mutable std::mutex queueLock;
    std::deque<QByteArray> queue;
    qsizetype queueHead = 0; // bytes of queue.front() already read
    qint64 queued = 0;
    qint64 queueLimit = 0;
    std::atomic<bool> notified{false};

    // The rest is touched on the server's thread, or on ours with the
    // mainloop's lock held.
    qint64 deliveredFrames = 0; // kept since start: the position in the recording
    qint64 takenBytes = 0;      // of sound and holes, taken from the stream since start
    std::atomic<qint64> holdUntilNs{0};
    // Against the input's clock: the frames of this stretch of recording
    // that have reached us or that the server still holds for us, minus
    // those the time since the stretch's first check stands for. A stretch
    // ends with a pause or a hole; its checks come from the server's answers
    // to a timing question asked after each delivery (one at a time).
    bool clockRunning = false;
    bool clockStarted = false;
    Clock::time_point clockStart, lastDelivery;
    qint64 clockFrames = 0; // delivered in this stretch
    quint64 stretch = 0;    // counts the stretches, so that a late answer is not taken for the next one
    quint64 askedFor = 0;   // the stretch the timing question in flight is for
    bool timingAsked = false;
    double reference = 0; // the highest lead seen, drifting down slowly
    double lastLead = 0;
    bool suspect = false;
    Clock::time_point suspectSince;
    qint64 suspectAt = 0;
    double suspectBest = 0;      // the highest lead since the suspect began
    double suspectReference = 0; // the reference before it began

    // ---- server thread ----

    static void onContextState(pa_context* c, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            d->end();
        pa_threaded_mainloop_signal(d->loop, 0);
    }

    static void onStreamState(pa_stream* s, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            d->end();
        pa_threaded_mainloop_signal(d->loop, 0);
    }

    static void onSuccess(pa_stream*, int, void* userdata)
    {
        pa_threaded_mainloop_signal(static_cast<Impl*>(userdata)->loop, 0);
    }

    void end()
    {
        if (ended.exchange(true))
            return;
        QPointer<PulseCapture> o = owner;
        QMetaObject::invokeMethod(
            owner,
            [o] {
                if (o && o->onEnded)
                    o->onEnded();
            },
            Qt::QueuedConnection);
    }

    void reportLost(qint64 at, qint64 frames)
    {
        if (frames <= 0)
            return;
        QPointer<PulseCapture> o = owner;
        QMetaObject::invokeMethod(
            owner,
            [o, at, frames] {
                if (o && o->onLost)
                    o->onLost(at, frames);
            },
            Qt::QueuedConnection);
    }

    void enqueue(const void* data, size_t bytes)
    {
        const qint64 frames = qint64(bytes) / frameBytes;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            if (queued + qint64(bytes) > queueLimit) {
                // Ours is the only place left that could keep it: the frames
                // are lost, and the user is told where.
                reportLost(deliveredFrames, frames);
                return;
            }
            queue.emplace_back(static_cast<const char*>(data), qsizetype(bytes));
            queued += qint64(bytes);
        }
        deliveredFrames += frames;
        if (!notified.exchange(true)) {
            QPointer<PulseCapture> o = owner;
            QMetaObject::invokeMethod(
                owner,
                [o] {
                    if (o && o->onReadyRead)
                        o->onReadyRead();
                },
                Qt::QueuedConnection);
        }
    }

    static void onRead(pa_stream* s, size_t, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        const qint64 hold = d->holdUntilNs.load();
        const Clock::time_point now = Clock::now();
        if (hold && now.time_since_epoch().count() < hold)
            return;
        d->readStream(s);
    }

    // Takes all that libpulse holds for the stream (the lock held).
    void readStream(pa_stream* s)
    {
        qint64 arrived = 0;
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                break;
            takenBytes += qint64(bytes);
            if (data) {
                enqueue(data, bytes);
                arrived += qint64(bytes) / frameBytes;
            } else {
                // A hole: the server says this much is missing here.
                const qint64 frames = qint64(bytes) / frameBytes;
                reportLost(deliveredFrames, frames);
                clockRunning = false;
            }
            pa_stream_drop(s);
        }
        if (arrived > 0 && !paused) {
            if (!clockRunning) {
                clockRunning = true;
                clockStarted = false;
                clockFrames = 0;
                ++stretch;
            }
            clockFrames += arrived;
            askTiming(s);
        }
        // A pause may be waiting for this (awaitLastFragment).
        pa_threaded_mainloop_signal(loop, 0);
    }

    void askTiming(pa_stream* s)
    {
        if (timingAsked)
            return;
        pa_operation* op = pa_stream_update_timing_info(s, &Impl::onTiming, this);
        if (!op)
            return;
        timingAsked = true;
        askedFor = stretch;
        pa_operation_unref(op);
    }

    // The server's answer: where it is in the stream, and how much of that
    // it (or libpulse) still holds for us. The delivered frames alone would
    // do on PulseAudio, which hands over all it has at once; PipeWire hands
    // over whole fragments and keeps the rest of each period until the next
    // one, so what had reached us went up and down against the clock by up
    // to a period (46 ms at the test server's 2048 frames), and a loss
    // measured from the highest of those was told that much too long. The
    // server's own position moves with the clock to within a millisecond.
    static void onTiming(pa_stream* s, int success, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        d->timingAsked = false;
        if (!success || d->paused || !d->clockRunning || d->askedFor != d->stretch)
            return;
        const pa_timing_info* t = pa_stream_get_timing_info(s);
        if (!t || t->write_index_corrupt || t->read_index_corrupt)
            return;
        // libpulse has already taken from read_index what its own queue
        // holds, so this is what has been or will be handed to us; what
        // either of them dropped is not in it.
        const qint64 held = (t->write_index - t->read_index) / d->frameBytes;
        d->checkClock(Clock::now(), d->clockFrames + held);
    }

    // Sound dropped before it reached us leaves no mark in the stream: it
    // shows as the stream's position falling behind the time that passed,
    // and staying behind. `position` is the frames of this stretch that
    // reached us or are on their way.
    void checkClock(Clock::time_point now, qint64 position)
    {
        if (!clockStarted) {
            clockStarted = true;
            clockStart = lastDelivery = now;
            suspect = false;
            reference = lastLead = double(position);
        }
        const double lead = double(position) - secondsBetween(clockStart, now) * rate;
        const double referenceBefore = reference;
        reference -= secondsBetween(lastDelivery, now) * rate * DriftAllowance;
        if (lead > reference)
            reference = lead;
        const double behind = reference - lead;
        if (behind > LossThresholdSeconds * rate) {
            if (!suspect) {
                suspect = true;
                suspectSince = now;
                suspectAt = deliveredFrames;
                suspectBest = lead;
                suspectReference = referenceBefore;
            } else if (lead - lastLead > CatchUpSeconds * rate) {
                suspectAt = deliveredFrames;
            }
            suspectBest = std::max(suspectBest, lead);
            if (secondsBetween(suspectSince, now) >= LossConfirmSeconds) {
                // The loss is what stayed behind at best: an answer that
                // came late, or the first after a stalled server woke up
                // between two of its periods, shows the position lower than
                // it is by up to a period. It is measured from the
                // reference as it was before the loss: the allowance for
                // drift, taken over the stall and the second of waiting,
                // would have told it 2 to 3 ms short. A second stall within
                // the second stays behind the new reference and is told on
                // its own. Rounded up: a loss is never told shorter than it
                // was.
                reportLost(suspectAt, qint64(std::ceil(suspectReference - suspectBest)));
                reference = suspectBest;
                suspect = false;
            }
        } else {
            suspect = false;
        }
        lastLead = lead;
        lastDelivery = now;
    }

    // ---- our thread ----

    // With the lock held: waits for `op` to finish; false when it failed,
    // the stream ended or the server did not answer in time.
    bool runOperation(pa_operation* op)
    {
        if (!op)
            return false;
        bool done = waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (!done)
            pa_operation_cancel(op);
        done = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return done;
    }

    // With the lock held: waits until `done`, the end, or the deadline.
    template <class Done>
    bool waitUntil(Done done)
    {
        return pulse::waitUntil(loop, context, ConnectTimeoutMs, done, [this] { return ended.load(); });
    }

    // With the lock held and the stream corked: waits until all the server
    // recorded for the stream before the cork has been taken from it.
    //
    // The server's answer to the cork can overtake that sound. PulseAudio's
    // I/O thread hands what it recorded to the main thread in messages that
    // may still be queued when the cork is answered; the main thread then
    // queues it for the stream and sends that queue a fragment at a time,
    // while answers go out at once. The server's write index (timing info)
    // says how much it has queued for the stream in all: once it holds
    // still from one question to the next, everything before the cork is
    // in it (a question is answered at the earliest in the main loop's turn
    // after the one that answered the cork, when those messages have been
    // handled, so the second answer counts them), and the pause waits until
    // that much has been taken from the stream.
    //
    // PipeWire counts its index in whole buffers and keeps the rest of the
    // last one until the stream runs again: when nothing more arrives for a
    // moment, the pause is done (that rest, a few milliseconds, then comes
    // first after the resume). Nothing is lost either way.
    void awaitLastFragment()
    {
        const Clock::time_point start = Clock::now();
        qint64 previous = -1;
        for (int round = 0; round < 8; ++round) {
            if (!runOperation(pa_stream_update_timing_info(stream, &Impl::onSuccess, this)))
                return;
            const pa_timing_info* t = pa_stream_get_timing_info(stream);
            if (!t || t->write_index_corrupt)
                return;
            const qint64 onServer = t->write_index;
            for (;;) {
                const qint64 before = takenBytes;
                bool timedOut = false;
                pulse::waitUntil(
                    loop, context, QuietMs,
                    [&] {
                        // Also what libpulse holds for a reader kept away
                        // (holdReadingFor): it was recorded before the pause.
                        readStream(stream);
                        return takenBytes >= onServer;
                    },
                    [this] { return ended.load(); }, &timedOut);
                if (!timedOut)
                    break;
                if (takenBytes == before || secondsBetween(start, Clock::now()) * 1000 > LastFragmentMs)
                    return; // the server sends no more now
            }
            if (onServer == previous)
                return;
            previous = onServer;
        }
    }

    void release()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        pulse::freeContextAndLoop(loop, context);
    }

    void clearQueue()
    {
        std::lock_guard<std::mutex> lock(queueLock);
        queue.clear();
        queueHead = 0;
        queued = 0;
        notified = false;
    }
};

PulseCapture::PulseCapture(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) { d->owner = this; }

PulseCapture::~PulseCapture() { stop(); }

bool PulseCapture::start(const QByteArray& source, const QAudioFormat& format, const Buffering& buffering)
{
    stop();
    d->clearQueue();
    pa_sample_spec sampleFormat{};
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8: sampleFormat.format = PA_SAMPLE_U8; break;
    case QAudioFormat::Int16: sampleFormat.format = PA_SAMPLE_S16LE; break;
    default: return false;
    }
    sampleFormat.rate = uint32_t(format.sampleRate());
    sampleFormat.channels = uint8_t(format.channelCount());
    if (!pa_sample_spec_valid(&sampleFormat) || sampleFormat.channels > 2)
        return false;

    d->frameBytes = int(pa_frame_size(&sampleFormat));
    d->rate = int(sampleFormat.rate);
    d->paused = false;
    d->ended = false;
    d->deliveredFrames = 0;
    d->clockRunning = false;
    d->timingAsked = false;
    d->holdUntilNs = 0;
    d->queueLimit = buffering.queueLimitBytes;

    if (!pulse::teardownLocked())
        return false;
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        return false;
    d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "Spoolwright");
    if (!d->context) {
        d->release();
        return false;
    }
    pa_context_set_state_callback(d->context, &Impl::onContextState, d.get());
    // Never start a server of our own: no server means nothing to record.
    if (pa_context_connect(d->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(d->loop) < 0) {
        d->release();
        return false;
    }

    pa_threaded_mainloop_lock(d->loop);
    bool ok = d->waitUntil([this] { return pa_context_get_state(d->context) == PA_CONTEXT_READY; });
    if (ok) {
        d->stream = pa_stream_new(d->context, "Recording", &sampleFormat, nullptr);
        ok = d->stream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(d->stream, &Impl::onStreamState, d.get());
        pa_stream_set_read_callback(d->stream, &Impl::onRead, d.get());
        pa_buffer_attr attr{};
        attr.maxlength
            = buffering.maxLengthMs > 0
                  ? uint32_t(pa_usec_to_bytes(pa_usec_t(buffering.maxLengthMs) * PA_USEC_PER_MSEC, &sampleFormat))
                  : uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(buffering.fragmentMs) * PA_USEC_PER_MSEC, &sampleFormat));
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        // The stream names the input the user chose. It may still be moved:
        // the mixer watches the program's recordings, moves one the server
        // moved back to the chosen input and ends it when that input is gone
        // (a stream that refused the move would be ended at once, on
        // PipeWire before it was even linked).
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
        ok = pa_stream_connect_record(d->stream, source.isEmpty() ? nullptr : source.constData(), &attr, flags) == 0
             && d->waitUntil([this] { return pa_stream_get_state(d->stream) == PA_STREAM_READY; });
    }
    if (!ok && d->context) {
        qWarning("capture of %s failed: context %d stream %d: %s", source.constData(),
                 int(pa_context_get_state(d->context)), d->stream ? int(pa_stream_get_state(d->stream)) : -1,
                 pa_strerror(pa_context_errno(d->context)));
    }
    pa_threaded_mainloop_unlock(d->loop);
    if (!ok) {
        d->release();
        d->clearQueue();
        return false;
    }
    return true;
}

void PulseCapture::stop() { d->release(); }

bool PulseCapture::running() const { return d->stream && !d->ended; }

bool PulseCapture::setPaused(bool paused)
{
    if (!running())
        return false;
    pa_threaded_mainloop_lock(d->loop);
    // The time the stream stands still is no loss: the clock stops before
    // the cork (the wait for the last fragment below takes time while the
    // server's position holds still) and starts again with the first
    // delivery after the resume.
    const bool wasPaused = d->paused;
    d->clockRunning = false;
    if (paused)
        d->paused = true;
    bool done = d->runOperation(pa_stream_cork(d->stream, paused ? 1 : 0, &Impl::onSuccess, d.get()));
    if (done && paused)
        d->awaitLastFragment();
    d->paused = done ? paused : wasPaused;
    pa_threaded_mainloop_unlock(d->loop);
    return done;
}

qint64 PulseCapture::read(char* out, qint64 max)
{
    std::lock_guard<std::mutex> lock(d->queueLock);
    qint64 copied = 0;
    while (copied < max && !d->queue.empty()) {
        const QByteArray& front = d->queue.front();
        const qint64 n = std::min<qint64>(max - copied, front.size() - d->queueHead);
        std::memcpy(out + copied, front.constData() + d->queueHead, size_t(n));
        copied += n;
        d->queueHead += n;
        if (d->queueHead == front.size()) {
            d->queue.pop_front();
            d->queueHead = 0;
        }
    }
    d->queued -= copied;
    if (d->queue.empty())
        d->notified = false;
    return copied;
}

qint64 PulseCapture::bytesAvailable() const
{
    std::lock_guard<std::mutex> lock(d->queueLock);
    return d->queued;
}

void PulseCapture::holdReadingFor(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    d->holdUntilNs = qint64(until.time_since_epoch().count());
}

} // namespace platform
