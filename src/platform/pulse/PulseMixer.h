// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/mixer/MixerPolicy.h"
#include "platform/pulse/Mixer.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The recording mixer on the sound server (PulseAudio, or PipeWire through
// its PulseAudio service), through libpulse.
//
// Which input records each source type, and how the levels map onto the
// input's volume, is decided in core/mixer/MixerPolicy.h. Choosing a port
// that is not active makes it active. Asking which inputs a type has only
// reads the server's list: the program learns what the card offers without
// switching, unmuting or turning up anything the user did not choose.
//
// Levels: the recording level is the chosen input's volume on the server.
// The program writes 50 whenever it applies a source, so that a fresh choice
// records at full scale.
//
// The playback level of an input is how loudly the input is heard through
// the speakers. The sound server passes no input to the speakers by itself,
// so there is nothing to set: the value is kept and nothing else changes it
// (in particular the user's speaker volume is never touched). The two mute
// switches both act on the input's mute; the selection number has no
// counterpart and is kept.
//
// Every call returns on the calling thread with the server's answer; the
// server's own thread only watches for level changes made elsewhere and hands
// them to the thread that created the mixer. A server that does not answer
// within the deadline (about 2 s) is given up for the rest of the run: every
// type is then rejected and nothing waits again.
namespace platform {

class PulseMixer : public Mixer {
public:
    // Connects to the server named by the environment (never starting one),
    // giving up after `timeoutMs`.
    explicit PulseMixer(std::function<bool(const QByteArray&)> canCaptureMonitor = {}, int timeoutMs = 2000);
    ~PulseMixer() override;

    // False when there is no server, or it stopped answering.
    bool connected() const;

    std::vector<RecordInput> recordInputs(qint32 type) const override;
    using Mixer::setRecordSource;
    void setRecordSource(qint32 type, const QByteArray& input) override;
    void setRecordVolume(qint32 level) override;
    qint32 recordVolume() const override;
    void setRecordMute1(qint16 mute) override;
    void setRecordMute2(qint16 mute) override;
    // The wizard only ever records: which mixer line is selected and the
    // playback level change nothing on the server.
    void setSelection(qint32) override {}
    void setPlayVolume(qint32) override {}
    QByteArray selectedSourceId() const override;

protected:
    // The server's inputs as they are now, and the one change of an input's
    // setup the mixer makes besides its level and mute: switching its port.
    // A test puts a sound card of its own behind these.
    virtual std::optional<mixer::SourceSnapshot> serverSources() const;
    virtual bool switchPort(const QByteArray& source, const QByteArray& port);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
