// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/mixer/SourceType.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace platform {

// One input of the sound server that can record a source type.
struct RecordInput {
    QByteArray id;       // the server's name for it
    QString description; // as the desktop's sound settings show it
    // What tells this device from another of the same description from one
    // start of the program to the next: where it sits or its serial number,
    // else the server's name for it.
    QByteArray key = {};
};

// The sound card's recording mixer, as the Volume Setup page drives it: a
// recording source chosen by type code, its recording and playback levels on
// a 0..100 scale, and notifications of errors and outside level changes.
class Mixer {
public:
    // Error raised, before the write returns, when the source type written is
    // one the sound card does not have.
    static constexpr qint32 ErrorNoSuchSource = 2052;

    virtual ~Mixer() = default;
    // The inputs that can record source type `type`, the one that
    // setRecordSource(type) would choose first; empty when the card has
    // none. Only looks: nothing on the card changes, so the program can
    // learn which types there are without touching the user's settings.
    virtual std::vector<RecordInput> recordInputs(qint32 type) const = 0;
    // Chooses the input for source type `type`, switching its port if that
    // is what makes it the type; raises ErrorNoSuchSource for a type the card
    // does not have. Type 0 keeps the input chosen before. `input`, when
    // given, is which of recordInputs(type) it is; one that has gone since
    // is not replaced by another (nothing is recorded until the user picks).
    virtual void setRecordSource(qint32 type, const QByteArray& input) = 0;
    void setRecordSource(qint32 type) { setRecordSource(type, {}); }
    virtual void setRecordVolume(qint32 level) = 0;
    virtual qint32 recordVolume() const = 0;
    virtual void setRecordMute1(qint16 mute) = 0;
    virtual void setRecordMute2(qint16 mute) = 0;
    virtual void setSelection(qint32 selection) = 0;
    virtual void setPlayVolume(qint32 level) = 0;
    // The sound server's name of the input that the chosen type maps to, for
    // the meter and the recorder to capture; empty when none is chosen.
    virtual QByteArray selectedSourceId() const = 0;

    std::function<void(const QString& message, qint32 number)> onMixerError;
    std::function<void(qint32 level)> onRecVolumeChanged;
    std::function<void(qint32 level)> onPlayVolumeChanged;
    // The server gained or lost an input (a USB deck plugged in or pulled
    // out), on the thread that created the mixer.
    std::function<void()> onInputsChanged;
};

} // namespace platform
