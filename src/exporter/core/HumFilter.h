// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cleanup.h"

#include <QtGlobal>
#include <complex>
#include <deque>
#include <vector>

namespace exporter {

// Mains hum removal. The analysis pass follows the hum's phase through the
// track (its frequency wanders by tenths of a hertz, and on a tape with the
// tape's speed), finds hum only where the fundamental at that phase stands
// steady above the music for the whole track (a beat's own lines can agree
// like a hum's harmonics window by window, but not that), and finds which
// harmonics carry more hum than the music around them. It also keeps each
// channel's sound at every harmonic, summed over a tenth of a second at a
// time; once the phase is known, those sums, turned back by the followed
// phase so that the hum stands still in them, are averaged over a long
// stretch, once the music's steady lines near each harmonic are fitted and
// taken out of them, which gives each harmonic's amplitude and phase through
// the track; a harmonic goes where that estimate stands clear of its error. The processing pass then only subtracts
// that hum, sample by sample, and holds no sound. What is taken away is a line a few hundredths of a hertz wide, so the
// bass notes between the harmonics stay. When Auto finds no hum, the sound passes through untouched.
class HumFilter {
public:
    HumFilter(HumMode mode, int sampleRate, int channels);

    void analyse(const double* interleaved, qint64 frames);
    void finishAnalysis();

    // Appends the frames given, cleaned: nothing is held back.
    void process(const double* interleaved, qint64 frames, std::vector<double>& out);
    void finish(std::vector<double>& out);

    // For measuring: after finishAnalysis(), the harmonics' amplitudes are
    // estimated again from another sound as long as the one analysed (the
    // hum alone, or the music alone), on the phase and the harmonics already
    // found. What process() then leaves of the hum alone, or takes from the
    // music alone, tells the two parts of the filter's error apart.
    void estimateFrom(const double* interleaved, qint64 frames);

    // After finishAnalysis(): the mains frequency found (50 or 60, 0 for none)
    // and the harmonics that will be taken out.
    int mains() const { return chosenMains; }
    const std::vector<int>& harmonics() const { return removed; }

private:
    struct Segment {
        double centre;                          // seconds
        double offset;                          // Hz, from the nominal mains frequency
        std::vector<double> prominence;         // per harmonic, line power over its neighbourhood
        std::vector<double> floor;              // per harmonic, the neighbourhood's power
        std::vector<std::complex<double>> line; // per harmonic, amplitude and phase at the centre
        bool seen = false;                      // hum in this window
    };
    // One of the phase tracks followed side by side through the analysis, each
    // from its own starting frequency (see advanceTracks()), and what the whole
    // track's lines add up to at its phase.
    struct Track {
        // The loop: the phase against the nominal frequency's at the last
        // window's centre (rad), the frequency offset (Hz) and its drift (Hz/s).
        double phase = 0, offset = 0, drift = 0;
        int loop = 0;                 // which loop's gains
        std::complex<double> mean;    // the fundamental's line, demodulated, on a running mean
        std::deque<double> measured;  // the phase measured in the windows the next fit needs
        std::size_t dropped = 0;      // windows measured before those
        std::vector<double> smoothed; // per window, the phase smoothed
        // The lines and neighbourhoods of the windows not yet smoothed.
        std::deque<std::vector<std::complex<double>>> recentLines;
        std::deque<std::vector<double>> recentFloors;
        // Per harmonic, over the windows smoothed: the line demodulated at the
        // smoothed phase, its power, and the neighbourhood's power.
        std::vector<std::complex<double>> still;
        std::vector<double> power, floor;
    };
    struct Candidate {
        int nominal = 0;
        std::complex<double> osc{1, 0};
        std::complex<double> step{1, 0};
        std::vector<std::complex<double>> sum;               // per harmonic, this tick
        std::vector<std::deque<std::complex<double>>> ticks; // per harmonic, the window
        std::vector<Segment> segments;
        double prior = 0;            // Hz, the offset of the last window where harmonics agreed
        double priorAt = -1e10;      // s, its centre
        std::vector<double> centres; // s, of every window
        std::vector<Track> tracks;
        // Each channel's sound at each harmonic of the nominal frequency,
        // summed over a slot: slots x channels x harmonics.
        std::vector<std::complex<float>> kept;
        std::vector<std::complex<double>> slotSums; // the slot being filled, channels x harmonics
    };

    void sumTick(Candidate& c);
    void sumChannels(Candidate& c, const std::vector<double>& x) const;
    void closeSlot(Candidate& c) const;
    std::vector<char> estimate(const Candidate& c, qint64 frames);
    void keepHarmonics(const std::vector<int>& kept);
    void analyseTick(Candidate& c);
    void analyseWindow(Candidate& c, bool last);
    void advanceTracks(Candidate& c, const std::vector<std::vector<std::complex<double>>>& z,
                       const std::vector<double>& w, const std::vector<double>& noise, double centre) const;
    static void smoothTrack(Track& t, const std::vector<double>& centres);
    static double steadyLine(const Track& t);
    double standsAlone(const Candidate& c, const Track& t) const;
    void followPhase(const Candidate& c);
    static void smoothPhases(const std::vector<double>& times, std::vector<double>& phases, std::size_t reach);
    void correctCurvature();
    double phaseAt(qint64 tick) const;
    double offsetPhaseAt(double seconds) const;
    double correctionAt(qint64 frame) const;
    struct Between {
        std::size_t before, after;
        double on;
    };
    Between between(double frame, std::size_t count) const;
    void startTick();

    HumMode mode;
    int rate;
    int channels;
    int tickFrames;
    int decimation;
    int chosenMains = 0;
    std::vector<int> removed;

    // Analysis.
    std::vector<Candidate> candidates;
    std::vector<double> decimated;         // the tick's decimated mono samples
    std::vector<double> decimatedChannels; // the tick's decimated samples, interleaved
    std::vector<double> channelSums;
    int decimCount = 0;
    int tickFill = 0;
    qint64 ticksSeen = 0;

    // Processing.
    std::vector<double> trackTimes, trackPhases; // the hum's phase against the nominal frequency's, in radians
    // Per slot, channels x harmonics taken out: the hum's amplitude and
    // phase against the followed phase, at the slot's centre.
    std::vector<std::complex<float>> amplitude;
    std::vector<double> correction; // per slot, radians added to the followed phase
    qint64 slotFrames = 1;
    // One phasor per harmonic taken out, each turning by its own step: the
    // harmonics' phasors then do not wait on one another from sample to sample.
    std::vector<std::complex<double>> humPhasor, humStep;
    std::vector<std::complex<double>> tickAmplitude; // channels x harmonics, the tick under way
    qint64 tick = 0;
    int inTick = 0;
};

} // namespace exporter
