// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cleanup.h"

#include <QtGlobal>
#include <complex>
#include <deque>
#include <vector>

namespace exporter {

// Mains hum removal. The analysis pass follows the mains frequency through
// the track (it wanders by tenths of a hertz, and on a tape with the tape's
// speed) and finds which harmonics stand out of the music as steady lines;
// the processing pass then estimates each such harmonic's amplitude and phase
// on the way, as a slowly changing phasor at the followed frequency, and
// subtracts it. What is taken away is a line a fraction of a hertz wide, so
// the bass notes between the harmonics stay. When Auto finds no hum, the
// sound passes through untouched.
class HumFilter {
public:
    HumFilter(HumMode mode, int sampleRate, int channels);

    void analyse(const double* interleaved, qint64 frames);
    void finishAnalysis();

    // Appends the frames that are ready; they lag the input by about 3 s.
    void process(const double* interleaved, qint64 frames, std::vector<double>& out);
    void finish(std::vector<double>& out);

    // After finishAnalysis(): the mains frequency found (50 or 60, 0 for none)
    // and the harmonics that will be taken out.
    int mains() const { return chosenMains; }
    const std::vector<int>& harmonics() const { return removed; }

private:
    struct Segment {
        double centre;                  // seconds
        double offset;                  // Hz, from the nominal mains frequency
        std::vector<double> prominence; // per harmonic, line power over its neighbourhood
        bool seen = false;              // hum in this window
    };
    struct Candidate {
        int nominal = 0;
        std::complex<double> osc{1, 0};
        std::complex<double> step{1, 0};
        std::vector<std::complex<double>> sum;               // per harmonic, this tick
        std::vector<std::deque<std::complex<double>>> ticks; // per harmonic, the window
        std::vector<Segment> segments;
    };

    void analyseTick(Candidate& c);
    void analyseWindow(Candidate& c, bool last);
    double frequencyAt(double seconds) const;
    void demodulateTick();
    void synthesiseTick(std::vector<double>& out, bool last);

    HumMode mode;
    int rate;
    int channels;
    int tickFrames;
    int decimation;
    int chosenMains = 0;
    std::vector<int> removed;

    // Analysis.
    std::vector<Candidate> candidates;
    double decimSum = 0;
    int decimCount = 0;
    int tickFill = 0;
    qint64 ticksSeen = 0;

    // Processing.
    std::vector<double> trackTimes, trackOffsets; // the followed frequency
    struct Osc {
        std::complex<double> phasor{1, 0};
        qint64 tick = 0;
        int inTick = 0; // the lead's frames into its tick
        std::complex<double> step{1, 0};
    };
    std::complex<double> oscStep(qint64 tick) const;
    Osc lead, lag;
    std::vector<double> hum;     // scratch, per channel
    std::vector<double> pending; // interleaved input not yet out, from pendingRead on
    std::size_t pendingRead = 0;
    std::vector<std::complex<double>> demod; // channels x harmonics, the tick being filled
    int demodFill = 0;
    qint64 demodTicks = 0;
    std::deque<std::vector<std::complex<double>>> tickPhasors; // per tick: channels x harmonics
    qint64 phasorStart = 0;                                    // tick index of tickPhasors.front()
    std::vector<double> weights;                               // the smoothing over ticks, centred
    qint64 synthTicks = 0;
};

} // namespace exporter
