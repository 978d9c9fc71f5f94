// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

namespace mixer {

// The recording source types, numbered as the Volume Setup page lists them
// and as the saved settings hold them. A number outside these is a type no
// card has.
enum SourceType : qint32 {
    SourceKeep = 0, // no new type: the input chosen before stays
    SourceLineIn = 1,
    SourceMicrophone = 2,
    SourceWave = 3, // what the computer itself plays
    SourceMidi = 4,
    SourceCdAudio = 5,
    SourcePhone = 6,
    SourceAux = 7,
    SourceDigitalIn = 8,
    SourceAnalogIn = 9,
};

} // namespace mixer
