#pragma once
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
// Source types map onto the server's inputs by the words in their names and
// descriptions, and in those of their ports:
//   1 Line-In    a "line" input          5 CD Audio   a "cd" input
//   2 Microphone a "mic" input           6 Phone      a "phone" input
//   3 Wave       the monitor of the default output, only when the capture
//                path can record monitors (Qt 6.4 lists none, so there it
//                is rejected rather than recording something else)
//   4 Midi       a "midi" input          7 Aux        an "aux" input
//   8 Digital In an S/PDIF or IEC958 input
//   9 Analog In  an input called analog
// A matching input that needs no change wins over one whose port must be
// switched, and the default input is tried first. Choosing a port that is
// not active makes it active. Monitors of outputs count only for Wave.
// Asking which inputs a type has only reads the server's list: the program
// learns what the card offers without switching, unmuting or turning up
// anything the user did not choose.
//
// Levels: the recording level is the chosen input's volume on the server,
// on a scale whose 50 is the input's normal volume (100 %, samples recorded
// unchanged): 0 to 50 runs linearly from silence to 100 %, 50 to 100 from
// 100 % to 150 %, the top of the usual desktop mixers. The program writes 50
// whenever it applies a source, so that a fresh choice records at full scale.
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

// What the mixer learns of one input of the server.
struct ServerPort {
    QByteArray name;
    QString description;
    bool unplugged = false;   // the server knows nothing is connected
};

struct ServerSource {
    QByteArray name;
    QString description;
    bool monitor = false;     // records what an output plays
    QByteArray monitorOfSink; // the output it records, for a monitor
    std::vector<ServerPort> ports;
    QByteArray activePort;
    quint32 index = 0xFFFFFFFFu;  // the server's number for it (none known)
    int channels = 2;             // channels of its volume
};

// The server's inputs and its defaults, as read at one moment.
struct SourceSnapshot {
    std::vector<ServerSource> sources;
    QByteArray defaultSource;
    QByteArray defaultSinkMonitor;   // the default output's monitor source
};

struct SourceChoice {
    QByteArray source;
    QByteArray port;          // empty: keep the active port
};

// Every input that can record source type `type` (1..9), each the way it
// needs least change: as it is, by a plugged port, or by a port known to be
// unplugged, in that order, and within each the default input first, then the
// server's order. `canCapture` says whether a monitor source can be
// recorded; without it none can.
std::vector<SourceChoice> chooseSources(qint32 type, const std::vector<ServerSource>& sources,
                                        const QByteArray& defaultSource,
                                        const QByteArray& defaultSinkMonitor,
                                        const std::function<bool(const QByteArray&)>& canCapture);
// The first of them, the input the type maps to, or nothing.
std::optional<SourceChoice> chooseSource(qint32 type, const std::vector<ServerSource>& sources,
                                         const QByteArray& defaultSource,
                                         const QByteArray& defaultSinkMonitor,
                                         const std::function<bool(const QByteArray&)>& canCapture);

// The level scale described above, both ways; volumes are libpulse's units
// (65,536 = 100 %). Levels outside 0..100 are clamped.
quint32 volumeFromLevel(qint32 level);
qint32 levelFromVolume(quint32 volume);

class PulseMixer : public Mixer {
public:
    // Connects to the server named by the environment (never starting one),
    // giving up after `timeoutMs`.
    explicit PulseMixer(std::function<bool(const QByteArray&)> canCaptureMonitor = {},
                        int timeoutMs = 2000);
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
    virtual std::optional<SourceSnapshot> serverSources() const;
    virtual bool switchPort(const QByteArray& source, const QByteArray& port);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
