// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/mixer/SourceType.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// What the recording mixer decides, apart from the sound server it asks: which
// of the server's inputs records a source type, and how the 0..100 recording
// level maps onto the server's volume. Kept free of the server's library so
// that the choices can be checked on a made-up sound card.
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
// switched, and the default input is tried first. Monitors of outputs count
// only for Wave.
//
// Levels: the recording level is the chosen input's volume on the server,
// on a scale whose 50 is the input's normal volume (100 %, samples recorded
// unchanged): 0 to 50 runs linearly from silence to 100 %, 50 to 100 from
// 100 % to 150 %, the top of the usual desktop mixers.
namespace mixer {

// What the mixer learns of one input of the server.
struct ServerPort {
    QByteArray name;
    QString description;
    bool unplugged = false; // the server knows nothing is connected
};

struct ServerSource {
    QByteArray name;
    QString description;
    bool monitor = false;     // records what an output plays
    QByteArray monitorOfSink; // the output it records, for a monitor
    std::vector<ServerPort> ports;
    QByteArray activePort;
    quint32 index = 0xFFFFFFFFu; // the server's number for it (none known)
    int channels = 2;            // channels of its volume
    // Where the device sits (its "device.bus_path"), else its serial number
    // ("device.serial"): the same for a deck whichever socket order or
    // server number it gets, where two identical decks share a description.
    // Empty when the server gives neither.
    QByteArray deviceKey = {};
};

// The server's inputs and its defaults, as read at one moment.
struct SourceSnapshot {
    std::vector<ServerSource> sources;
    QByteArray defaultSource;
    QByteArray defaultSinkMonitor; // the default output's monitor source
};

struct SourceChoice {
    QByteArray source;
    QByteArray port; // empty: keep the active port
};

// Every input that can record source type `type` (1..9), each the way it
// needs least change: as it is, by a plugged port, or by a port known to be
// unplugged, in that order, and within each the default input first, then the
// server's order. `canCapture` says whether a monitor source can be
// recorded; without it none can.
std::vector<SourceChoice> chooseSources(qint32 type, const std::vector<ServerSource>& sources,
                                        const QByteArray& defaultSource, const QByteArray& defaultSinkMonitor,
                                        const std::function<bool(const QByteArray&)>& canCapture);
// The first of them, the input the type maps to, or nothing.
std::optional<SourceChoice> chooseSource(qint32 type, const std::vector<ServerSource>& sources,
                                         const QByteArray& defaultSource, const QByteArray& defaultSinkMonitor,
                                         const std::function<bool(const QByteArray&)>& canCapture);
// Which of `choices` the user's input is: the first when no input is named,
// otherwise the one of that name, or nothing when it has gone since (no other
// input is recorded in its place until the user picks one).
const SourceChoice* pickChoice(const std::vector<SourceChoice>& choices, const QByteArray& input);
// The monitor source of output `sink` among `sources`; empty when it has none.
QByteArray monitorOf(const std::vector<ServerSource>& sources, const QByteArray& sink);

// The server's volume units: this is 100 %, a sample recorded unchanged.
constexpr quint32 NormalVolume = 0x10000u;
// The level scale described above, both ways. Levels outside 0..100 are
// clamped; a volume above 150 % shows as 100.
quint32 volumeFromLevel(qint32 level);
qint32 levelFromVolume(quint32 volume);

} // namespace mixer
