// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/Cleanup.h"

#include <QtGlobal>
#include <vector>

namespace exporter {

// Click removal by the autoregressive method of S. V. Vaseghi and P. J. W.
// Rayner ("Detection and suppression of impulsive noise in speech
// communication systems", IEE Proceedings I, 1990) as set out in S. J.
// Godsill and P. J. W. Rayner, "Digital Audio Restoration", Springer 1998,
// chapter 5:
//
// - Detection: each channel is whitened by a linear predictor fitted to the
//   surrounding 23 ms (autocorrelation method, Levinson-Durbin). A click is a
//   sample that neither the past predicts forwards nor the future predicts
//   backwards: the detector looks at the smaller of the two prediction
//   errors. A musical attack fails that test, because the new sound it starts
//   is predictable from what follows it, while a click is a burst after which
//   the music carries on as before. The error is weighed against the local
//   error level, the median over half a millisecond blocks around it, so that
//   a loud passage raises the bar and the click itself does not.
// - Attacks: a stretch the detector flags is still music when it has no
//   sharp step, when the sound after it is much louder, or when it is about
//   as strong on both channels and the sound after it stays brighter or
//   louder than before the hit began (a drum's stick noise, a few
//   milliseconds into the hit). What is an attack on one channel is one on
//   the other too (ClickRepair::attack has the details).
// - Merging: flags a few samples apart make one damaged stretch. Before its
//   first flag the past is clear of the click, and after its last the
//   future is, so the stretch takes in the samples there that the error
//   from that side alone flags (the smaller of the two errors misses a
//   click's first or last samples when the burst happens to predict them
//   from its own side); then it is widened by a little on both sides. A stretch longer than a few milliseconds (a
//   scratch) cannot be filled in safely and is left as it is.
// - Repair: least-squares AR interpolation. The damaged samples are the ones
//   that minimise the prediction error over the stretch and the model order
//   after it, with a model of about three times the stretch's length in
//   order (24 to 160) fitted by Burg's method to 512 frames on each side of
//   the stretch; the normal equations are a banded Toeplitz system, solved by
//   a banded Cholesky factorisation. Where that leaves an error not far
//   below the click, the longest model, on 512 and on 1024 frames each
//   side, is tried as well, for the sustained tones that it carries
//   further. How far each interpolation strays on the music around is
//   measured on known stretches nearby. The stretch's
//   recorded samples, the music plus a burst of noise, are used as well:
//   the repair is the Bayesian estimate of Godsill and Rayner (1995; 1998,
//   ch. 9), which weighs model and recording sample by sample, with the
//   burst's variance following a click's envelope (nothing before its
//   onset, an exponential decay after it), so that a quiet click over loud
//   music keeps what the recording says about the music and a loud one is
//   filled in from the model. On a stereo track the same is done once more
//   on what the other channel, through a short least-squares filter, does
//   not predict of this one, where the other channel has no damage nearby;
//   whichever of all these fills the known stretches nearby the best is
//   kept. When the samples just after the filled stretch are ones that the
//   model cannot explain (a click's tail that faded below the detector's
//   bar), the stretch takes them in and is filled again. A repair that
//   would go beyond full scale is not made, nor one that would take out
//   far more than the burst its envelope holds (a sound the model cannot
//   carry across, such as a string plucked at the click).
//
// Only the samples of a repaired stretch change; every other sample passes
// bit-identical. The work streams in hops of 4096 frames with 2048 frames of
// look-ahead, so memory does not grow with the track.
class ClickRepair {
public:
    ClickRepair(ClickStrength strength, int sampleRate, int channels);

    // Appends the frames that are ready; they lag the input by up to 6164
    // frames (a hop, its look-ahead, and the 20 frames that a stretch found
    // in the next hop may reach back).
    void process(const double* interleaved, qint64 frames, std::vector<double>& out);
    void finish(std::vector<double>& out);

    const std::vector<qint64>& repaired() const { return clicks; }

private:
    struct Stretch {
        qint64 start, end; // frames, from the track's start; end exclusive
        qint64 onset = 0;  // the first flagged frame
    };
    void runHop(qint64 hopEnd, bool last);
    void detect(int channel, qint64 from, qint64 to, bool last, std::vector<Stretch>& found);
    bool attack(int channel, const Stretch& s);
    bool louderAfter(int channel, const Stretch& s);
    double envelope(int channel, qint64 from, qint64 to, bool steps);
    double sharpestStep(int channel, const Stretch& s);
    double burst(int channel, const Stretch& s);
    bool repair(int channel, Stretch& s, bool last);
    bool interpolate(int channel, const Stretch& s, bool last, int round, std::vector<double>& y, qint64& unexplained,
                     const std::vector<double>* reference, double* trialError, int order, qint64 context);
    bool otherChannel(int channel, const Stretch& s, std::vector<double>& reference);
    bool grows(const Stretch& s, int round, qint64 unexplained) const;
    void release(qint64 upTo, std::vector<double>& out);
    double& at(int channel, qint64 frame) { return buffer[std::size_t(channel)][std::size_t(frame - bufferStart)]; }

    double burstEnergy = 0; // the last interpolation's burst, as its envelope holds it
    double threshold;
    int channels;
    int maxStretch;
    std::vector<std::vector<double>> buffer; // per channel, frames from bufferStart on
    qint64 bufferStart = 0;
    qint64 received = 0;
    qint64 horizon = 0;  // the last frame the hop being run may look at, plus one
    qint64 analysed = 0; // frames before this are done
    qint64 emitted = 0;
    std::vector<qint64> doneUntil; // per channel: flags before this belong to a stretch already seen
    qint64 lastClickEnd = 0;
    std::vector<qint64> clicks;
    std::vector<std::vector<Stretch>> hopFound; // per channel, the hop's stretches
    std::vector<Stretch> attacks;               // the hop's, on any channel
    std::vector<double> hann;                   // the detection models' window
};

} // namespace exporter
