// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>

namespace platform {

// Captures one input of the sound server through a libpulse record stream.
//
// Qt's audio source hides what the server does with a recording: when the
// machine is busy and the recording is not read in time, the stretch that
// did not fit is dropped and the recording simply goes on. Here the stream
// is read on libpulse's own thread into a queue of ours, so a busy user
// interface costs no sound, and every stretch that is missing anyway is
// reported with its place in what was delivered:
// - a hole the server marks in the stream (exact);
// - what our own queue could not take (exact);
// - sound the server or libpulse dropped without a word, seen as the
//   stream's position (what has reached us and what the server still holds
//   for us, from the server's timing answers) falling behind the input's
//   clock for good (PulseAudio tells a recording nothing of an overflow).
//   A delay that is made up afterwards is no loss and is not reported;
//   stretches shorter than about a quarter of a second are not told apart
//   from the server's jitter. A loss is told to within a few milliseconds,
//   never shorter than it was.
//
// The stream names its input (the mixer keeps it there); when the server
// ends it or goes away, the capture ends and onEnded is called.
// All methods are for the thread that created the object; the callbacks are
// called on it too.
class PulseCapture : public QObject {
public:
    struct Buffering {
        int fragmentMs = 50;                         // how often the server hands over what it has
        int maxLengthMs = 0;                         // the server's buffer; 0: the largest it allows
        qint64 queueLimitBytes = 64LL * 1024 * 1024; // ours
    };

    explicit PulseCapture(QObject* parent = nullptr);
    ~PulseCapture() override;

    // Connects to the server (never starting one) and starts recording
    // `source` in `format` (8-bit unsigned or 16-bit signed, 1 or 2
    // channels). False, with nothing left running, when the server does not
    // answer within about 2 s or refuses the stream.
    bool start(const QByteArray& source, const QAudioFormat& format, const Buffering& buffering);
    bool start(const QByteArray& source, const QAudioFormat& format) { return start(source, format, Buffering()); }
    // Ends the recording on the server; what had arrived can still be read.
    void stop();
    bool running() const;

    // Pauses and resumes the stream on the server. Returns once the server
    // has done it, and a pause once all the server recorded before it is in
    // the queue (on PipeWire all but the rest of its last buffer, a few
    // milliseconds, which come first after the resume); nothing recorded
    // later comes until the resume.
    bool setPaused(bool paused);

    // Takes up to `max` bytes of what has arrived, in order.
    qint64 read(char* out, qint64 max);
    qint64 bytesAvailable() const;

    // For tests: the stream is not read for `ms` from now, as when the
    // machine is too busy to get to it; what the server holds for it
    // meanwhile is limited by Buffering::maxLengthMs.
    void holdReadingFor(int ms);

    // Something arrived (called once until the queue was read empty).
    std::function<void()> onReadyRead;
    // The input or the server went away; nothing more will arrive.
    std::function<void()> onEnded;
    // A stretch of `frames` frames is missing before frame `at` of what was
    // delivered since start (what arrived before it is all there).
    std::function<void(qint64 at, qint64 frames)> onLost;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
