// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>
#include <vector>

namespace exporter {

// The rumble filter: an 8th-order Butterworth high-pass at 17 Hz, run
// forward in one pass so that it streams with no delay. It is 37 dB down at
// 10 Hz and loses less than 0.01 dB from 30 Hz up (0.3 dB at 20 Hz), so the
// lowest notes of a piano (27.5 Hz) or an organ keep their weight. Its
// sections run in one loop over the samples, a stereo track's two channels
// side by side: five poles at 22 Hz would also meet 30 dB at 10 Hz and
// 0.5 dB at 30 Hz, but would take 5.6 dB from 20 Hz and 0.4 dB from
// 27.5 Hz, for a saving of a hundredth of the clean-up's time.
//
// A filter started from rest would see the track jump from silence to its
// first sample and answer with a thump; this one starts as if the track had
// always stood at its first sample, so its output begins at zero and follows
// the music without a step. The end needs no such care: a forward filter
// adds nothing after the last sample.
class RumbleFilter {
public:
    RumbleFilter(int sampleRate, int channels);

    // Filters in place.
    void process(double* interleaved, qint64 frames);

private:
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    struct History {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    void processStereo(double* interleaved, qint64 frames);

    int channels;
    bool primed = false;
    std::vector<Section> sections;
    std::vector<History> history; // channels x sections
};

} // namespace exporter
