// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/HumFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace exporter {

namespace {

using cd = std::complex<double>;

// A product of two complex numbers without the checks for infinities that
// std::complex's operator* makes (a library call on every product): the
// phasors here are all finite and near unit length.
inline cd mul(cd a, cd b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The analysis and the phasors work in ticks of 20 ms: short enough that a
// harmonic 8 Hz off its nominal frequency still sums almost whole in one, long
// enough that the per-tick work costs nothing.
constexpr int kTicksPerSecond = 50;
// The analysis hears each channel and their sum added up over groups of up
// to 8 samples (6 at 44.1 kHz, 8 at 48 kHz): up to the highest harmonic taken
// out that changes almost nothing (what it does change, the estimate makes
// up for), and it divides the work by as much. Aliases fold near the groups'
// nulls, where the sum takes 30 dB or more from them, so little music comes
// in: on the rendered songs the hum taken out is the same to a tenth of a dB
// as with groups of 2, for 30 % more speed of the whole clean-up.
// A tick must hold a whole number of groups: then a tick, exactly one period
// of 50 Hz, sums the other harmonics of the hum to nothing.
int decimationFor(int tickFrames)
{
    for (int d : {8, 6, 4, 2})
        if (tickFrames % d == 0)
            return d;
    return 1;
}
constexpr int kMaxHarmonicHz = 400;
// Windows of 4 s every second: a Hann window of 4 s resolves lines 0.5 Hz
// apart, and a phase measured every second can be followed between windows
// on a cubic even where the frequency swings by 0.3 Hz in 10 s.
constexpr int kWindowTicks = 4 * kTicksPerSecond;
constexpr int kHopTicks = 1 * kTicksPerSecond;
// How far the mains frequency is searched around its nominal value, and where
// a harmonic's neighbourhood (the music around it) is measured.
constexpr double kSearchHz = 0.6;
constexpr double kSearchStepHz = 0.02;
// The mains frequency moves by hundredths of a hertz a second: between two
// windows by no more than 0.1 Hz, and 0.05 Hz more for each second between.
constexpr double kMaxJumpHz = 0.1;
constexpr double kMaxDriftHzPerS = 0.05;
// A harmonic counts as a line when it stands this much above its
// neighbourhood in power (10 dB); the windows agree on a hum when such lines
// are seen in at least half of them (whether there is hum at all is for the
// bank of tracks below to say).
constexpr double kLineProminence = 10.0;
constexpr double kHumShare = 0.5;
constexpr double kAgreeHz = 0.05;
// Each channel's sound at each harmonic is kept summed over slots of 100 ms
// (8 MB for an hour-long track; with the average and the line fit made of
// them, an hour-long track with three harmonics of hum under noise peaks at
// 41 MB, against 35 MB before the line fit): short enough that a harmonic a
// few hertz off its nominal frequency still sums almost whole in one, and
// what it does lose is known and made up for.
constexpr int kSlotTicks = 5;
// The hum's amplitude: three passes of a moving average of 120 s over the
// slots (no longer than the track, 2 s at the least). A ground loop's hum
// keeps its strength for minutes, and the longer the average, the narrower
// the band of music it takes with it: with every harmonic of the rendered
// songs' hum taken out, boxes as long as the track rather than a sixth of it
// took out 31.3 dB of the guitar's hum rather than 20.9, and 0.7 to 1.1 dB
// more of the others'.
constexpr qint64 kAverageSlots = 120 * kTicksPerSecond / kSlotTicks + 1;
constexpr qint64 kShortestAverageSlots = 2 * kTicksPerSecond / kSlotTicks + 1;
// Each slot counts in the average by the music's power at the harmonic around
// it (what the slots stray from the average by, over 0.5 s), so that the
// hum is measured where the music leaves it bare: a quiet bar, a rest, the
// groove between songs, the gaps between drum hits (the inverse-variance
// weighting of a mean). The music's power there is measured against an
// average that is itself so weighed, twice over, and a floor of 2 % of its
// median over the track keeps the quietest slots from counting alone. On the
// rendered piano, guitar and strings this took 6 to 12 dB less of the music
// with the hum: the average over the loud passages is what took it. Over
// 0.7 s the spread took in several of the rendered drums' eighth-note hits
// (0.24 s apart) and no slot stood bare: with the phase rounds at 3 s and
// 1 s (see kPhaseSlots), 0.3 s took 1.9 dB more of the drums' hum out than
// 0.7 s and 1.5 dB less of the guitar's, 0.5 s 1.2 dB more of the drums'
// and as much of the guitar's; with the rounds as they are, 0.5 s took
// 1.3 dB more of the guitar's hum than 0.3 s and as much of the others'. A
// slot alone (0.1 s) measured the music too loosely: 0.6 to 5.5 dB less of
// every song's hum.
constexpr std::size_t kSpreadSlots = 5;
constexpr double kSpreadFloor = 0.02;
constexpr int kWeighRounds = 2;
// The followed phase refined from the slots themselves, twice: first on
// estimates smoothed over about 7 s, then over about 1.5 (3 s and 1 s on a
// short track, see below). The analysis
// windows follow the phase on 4 s, and what it strays by between them is
// what is left of the hum (on rendered piano and strings, 1 to 2 dB more
// taken out). Under loud drums a second's estimate scatters with the hits,
// and the first, longer round takes out the slow part of the error first
// (on the rendered drums 1 dB more of the hum taken out, and on a quiet
// stretch after a loud one the short round still follows the phase). The
// music moves a shorter round's estimate more than the hum's own wandering
// does: on tracks of 30 s or more (where the music's lines are fitted, see
// kShortestLineFit), rounds of 7 s and 1.5 s rather than 3 s and 1 s take
// 1.7 dB more of the rendered drums' hum out, 1.1 and 0.7 dB more of the
// piano's and the guitar's, and 0.4 dB less of the strings'; 7 s and 2 s
// took more still but lost the hum's fast swing in the tests, and a third,
// short round after the long one took all the gain back. On a shorter track
// the analysis windows, 4 s long, hardly follow the phase, and the slots'
// own short round is what does: there the rounds stay at 3 s and 1 s (on
// 3 s of hum under noise, 1.5 s took less than 10 dB of the hum out).
constexpr int kPhaseRounds = 2;
constexpr std::size_t kPhaseSlots[kPhaseRounds] = {71, 15};
constexpr std::size_t kShortTrackPhaseSlots[kPhaseRounds] = {31, 11};
// Music played to a grid has steady lines of its own: a pattern repeated to
// the sample is a comb of them (at 124 beats a minute, one every 1.03 Hz, and
// finer ones where the pattern repeats every eight bars), and a line a few
// tenths of a hertz from a harmonic that wanders towards it and away again
// turns slowly in the slots demodulated at the hum's phase, which the
// average takes as hum. A line stays where it is while the hum moves, so the
// two are told apart by least squares over the whole track: the lines within
// 1 Hz of where the harmonic goes, found as peaks of the long-run spectrum of
// what the average leaves (10 times its median power, four at a time, twice
// over), are fitted to what the average cannot follow and taken from the
// slots' values before the hum is measured again (backfitting: Hastie and
// Tibshirani, "Generalized Additive Models", 1990, ch. 4). A line that the
// average follows for more than 70 % of its weighed power (the hum sat on
// its frequency most of the track) is not fitted. On the rendered drums and
// piano this took about 1 dB more of the hum out, and it keeps a note held
// beside a harmonic from being taken for hum there (see kClearOfError).
constexpr double kLineReachHz = 1.0;
constexpr double kLineOverMedian = 10.0;
constexpr int kLineRounds = 2;
constexpr int kLinesPerRound = 4;
constexpr double kLineApart = 0.3;
// The search's spectrum resolves lines over stretches of at most 160 s, so
// that its work grows with the track's length, not as its square; on a longer
// track each line found is then placed on the whole track's resolution.
constexpr double kLineSearchSeconds = 160;
// On a short track a line cannot be told from the hum's own small wanderings
// (over 3 s, a line a third of a hertz off turns once, as a hum a little
// off its followed phase does), so lines are fitted on tracks of 30 s or
// more: over 3 s of hum under noise, 8.5 dB of the hum taken out with the
// fit, 11.7 dB without it.
constexpr double kShortestLineFit = 30;
// Every harmonic up to 400 Hz is measured, and goes when its estimate's power
// is 4 times the error the average's music puts in it (then taking it out
// leaves less than leaving it: the power measured is the hum's plus that
// error), measured at 32 frequencies from 0.1 to 1 Hz either side of the
// hum's. Three boxes over a stretch shorter than the track hold about 1.8
// box lengths' worth of slots. On the rendered songs the guitar's fourth and
// fifth harmonics and the drums' fourth now go (the bars on the windows'
// lines below kept them, and 1.5 % of the hum's power with them: 29.4 dB of
// the guitar's hum taken out rather than 18.1), and none of the harmonics
// the hum does not have.
constexpr double kBoxLength = 1.8;
constexpr int kErrorProbes = 32;
constexpr double kProbeFromHz = 0.1;
constexpr double kProbeToHz = 1.0;
constexpr double kClearOfError = 4.0;
// Where no harmonic's estimate stands clear of its error (see kClearOfError),
// those go whose windows' line passes these bars.
// A harmonic is worth taking out when its line carries more than the music
// that the average would take with it. The line's power in a window over its
// neighbourhood's, times the window's noise bandwidth over the average's
// (Hann over 4 s: 0.375 Hz; three boxes of 16 s: 0.034 Hz), compares the
// two: they are equal at 0.09 (at 0.36 with boxes of 4 s; but bars scaled
// so, 0.48 and 0.36, took less of the guitar's hum on the rendered songs,
// 11.9 dB against 14.0, so the bars stay as tuned with 16 s). On the
// rendered songs, lowering the bar from 0.5 to 0.12 brought in the guitar's
// and the strings' third to fifth harmonics (4 and 2 dB more of the hum
// taken, and less music lost), and the piano's sixth (2 dB more of its music
// lost).
constexpr double kWorthRemoving = 0.12;
// A note held on a harmonic (the piano's F4, 0.8 Hz from the seventh) can
// stand far above the neighbourhood and pass that bar with no hum under it.
// Demodulated at the hum's followed phase, the hum's line stands still from
// window to window while a note's turns with the distance between the two, so
// the spread of a harmonic's phasors about their mean is the music sitting
// on the line itself; the average takes with it about the ratio of the two
// bandwidths (0.09) of that, and the harmonic goes only when its mean
// carries more. On the rendered piano this kept the seventh: 2 dB more of
// the hum taken and 2 dB less of the music lost; on guitar and strings
// nothing changed, for any bar from 0.05 to 0.2.
constexpr double kWorthRemovingOwn = 0.09;
// Measuring a harmonic costs memory in proportion to the track's length (on
// an hour-long track, 1.4 MB a harmonic and channel), so only those are
// measured whose line in the windows, averaged over the whole track, comes to
// a hundredth of the neighbourhood's power (noise alone, demodulated and
// averaged over the windows, comes to about one over their number), and the
// rendered
// guitar's fourth and fifth harmonics, which its hum has and the bars above
// miss, stand between one and three hundredths.
constexpr double kWorthMeasuring = 0.01;
// Music with a steady beat has lines of its own: a pattern repeated on a
// grid of eighths is a comb of lines at multiples of the grid's rate, and at
// 124 beats a minute one of them sits at 49.6 Hz with its multiples beside the
// hum's harmonics. Two or three harmonics then agree on it in every window,
// more than on a hum a few tenths of a hertz away, and the windows' estimate
// follows the drums (on the rendered drums with hum it saw hum in a third of
// the windows, and as many without). What such a comb does not have is a line
// standing above its neighbours for the whole track; the hum does. So the
// analysis also follows a bank of phase tracks, started at every 0.05 Hz of
// the search range, each a loop of its own on the fundamental alone (where
// the hum is strongest and the comb no stronger than anywhere else), and
// finds hum only where one of them, its fundamental demodulated at its phase
// and averaged over the whole track, stands above its neighbourhood. On the
// rendered drums with hum the steadiest track ended on the hum and stood
// 5.9 dB above it; on the same drums without hum the steadiest stood 1.0 dB
// (on the pattern's line at 49.6 Hz) and 2.1 dB (at 59.94 Hz); on piano,
// guitar and strings 25 dB or more with hum and -2 dB or less without. Hum
// is there from 4 dB (2.5 times in power) up.
constexpr int kStarts = 25;
constexpr double kSteadyLine = 2.5;
// Each track is an alpha-beta-gamma tracker of the phase (Kalata, "The
// tracking index: a generalized parameter for alpha-beta and alpha-beta-gamma
// target trackers", IEEE Trans. AES 20, 1984): phase, frequency and drift
// predicted from window to window and corrected by shares of the phase
// measured against the prediction. A narrow loop holds on to a hum a few dB
// above drums that a wide one loses, and a wide one follows a swing of ±0.3 Hz
// in 30 s that puts a narrow one radians behind; so every starting frequency
// has one of each. The wide loop's gains are Kalata's optimal ones for an
// alpha of 0.7; the narrow loop's were tuned on the rendered drums, where
// they followed the hum and Kalata's for an alpha of 0.5 or 0.6 did not as
// well (in a bank of one loop, the hum left after the filter was -17.2 dB,
// against -6.5 dB for 0.6). A
// window corrects the loop by at most 1.2 rad, so that a drum hit or a note
// cannot throw it further, and the frequency stays in the search range.
struct LoopGains {
    double phase, frequency, drift;
};
constexpr LoopGains kLoops[] = {{0.5, 0.15, 0.01}, {0.7, 0.41, 0.12}};
constexpr double kMaxCorrection = 1.2;
constexpr double kMaxTrackDriftHzPerS = 0.1;
constexpr double kTrackForget = 0.99;
// A track's phase, measured in each window under music, scatters about the
// hum's, and the scatter grows with the harmonic. The whole track is seen
// before it is cleaned, so each window's phase is taken from a cubic fitted
// by least squares to the phases of the ten windows either side (a
// Savitzky-Golay smoother: Savitzky and Golay, "Smoothing and differentiation
// of data by simplified least squares procedures", Anal. Chem. 36, 1964). A
// cubic over 21 s follows the hum's swing; on the rendered drums (with the
// narrow loop alone) the hum left after the filter fell from -4.7 dB (the
// phases as measured) to -9.3 dB (a quadratic over 7 s) and -17.1 dB (this
// one); over 13 s or 17 s the wide loop lost the hum's fast swing in the
// tests.
constexpr std::size_t kSmoothWindows = 10;
// The windows' own estimate of the phase (see followPhase()) scatters from
// window to window too, under loud sustained music most: it is smoothed the
// same way, on a cubic over the five windows either side, which follows a
// swing of ±0.3 Hz in 30 s. On the rendered strings this took out 35 dB of
// the hum rather than 27, on guitar and piano 1 to 2 dB more.
constexpr std::size_t kWindowSmoothWindows = 5;
// A line can stand steady above its neighbourhood and still be the music's:
// a pattern played to the sample by a drum machine and a sequencer is a comb
// of lines as steady as any hum, one of which falls within the search range
// whatever the tempo (on the synthetic kick and bass of the tests, the
// steadiest track stood 5.6 to 7.4 dB above its neighbourhood). Its
// neighbours in the comb are as steady as it is, a hum's are not: so the
// fundamental, demodulated at the track's phase, must also stand out in its
// own long-run spectrum, 6 dB (4 times in power) above every other line
// within 3 Hz (from 0.3 Hz off, as the hum's own line is a little wider than
// a bin where the track strays). The spectrum is of the fundamental's ticks
// in the slots' groups of five (10 per second, enough for ±3 Hz), averaged in power over
// stretches of 64 s, which resolve lines a sixtieth of a hertz apart and keep
// the work linear in the track's length. The hum stood 12.1 dB above the rest
// on the rendered drums and 30 dB or more on piano, guitar and strings; the
// synthetic patterns' lines 2.4 dB or less.
constexpr double kStretchSeconds = 64;
constexpr double kOtherLinesFromHz = 0.3;
constexpr double kOtherLinesToHz = 3.0;
constexpr double kStandsAlone = 4.0;

// The value at times[i] of the cubic fitted by least squares to the values
// at times[lo..hi] (a lower degree where there are fewer than five), the
// times scaled by `scale` so that the normal equations stay well
// conditioned; they are symmetric and positive definite, and solved by
// elimination.
template <typename Value>
double cubicAt(const std::vector<double>& times, std::size_t lo, std::size_t hi, std::size_t i, double scale,
               Value value)
{
    const std::size_t terms = std::clamp<std::size_t>(hi - lo, 1, 4);
    double a[4][5] = {};
    for (std::size_t j = lo; j <= hi; ++j) {
        const double x = (times[j] - times[i]) / scale;
        const double powers[4] = {1, x, x * x, x * x * x};
        for (std::size_t r = 0; r < terms; ++r) {
            for (std::size_t q = 0; q < terms; ++q)
                a[r][q] += powers[r] * powers[q];
            a[r][terms] += powers[r] * value(j);
        }
    }
    for (std::size_t r = 0; r < terms; ++r) {
        for (std::size_t q = r + 1; q < terms; ++q) {
            const double f = a[q][r] / a[r][r];
            for (std::size_t m = r; m <= terms; ++m)
                a[q][m] -= f * a[r][m];
        }
    }
    double coef[4] = {};
    for (std::size_t r = terms; r-- > 0;) {
        double v = a[r][terms];
        for (std::size_t q = r + 1; q < terms; ++q)
            v -= a[r][q] * coef[q];
        coef[r] = v / a[r][r];
    }
    return coef[0];
}

// On four interleaved phasors, each turning by four ticks' step, so that four
// products are in flight rather than one waiting on the last: the analysis
// spends most of its time here.
cd dft(const std::vector<cd>& z, const std::vector<double>& w, double hz, double tickSeconds)
{
    const cd step = std::polar(1.0, -2 * M_PI * hz * tickSeconds);
    const cd step2 = mul(step, step), step4 = mul(step2, step2);
    const cd first = std::polar(1.0, -2 * M_PI * hz * tickSeconds * 0.5);
    cd rot[4] = {first, mul(first, step), mul(first, step2), mul(mul(first, step2), step)};
    cd acc[4] = {};
    const std::size_t n = z.size();
    std::size_t m = 0;
    for (; m + 4 <= n; m += 4) {
        for (std::size_t j = 0; j < 4; ++j) {
            acc[j] += w[m + j] * mul(z[m + j], rot[j]);
            rot[j] = mul(rot[j], step4);
        }
    }
    cd sum = acc[0] + acc[1] + acc[2] + acc[3], q = rot[0];
    for (; m < n; ++m) {
        sum += w[m] * mul(z[m], q);
        q = mul(q, step);
    }
    return sum;
}

} // namespace

HumFilter::HumFilter(HumMode mode_, int sampleRate, int channels_)
    : mode(mode_), rate(sampleRate), channels(channels_), tickFrames(std::max(1, sampleRate / kTicksPerSecond)),
      decimation(decimationFor(tickFrames))
{
    std::vector<int> nominals;
    if (mode == HumMode::Auto || mode == HumMode::Hz50)
        nominals.push_back(50);
    if (mode == HumMode::Auto || mode == HumMode::Hz60)
        nominals.push_back(60);
    const int maxHz = std::min(kMaxHarmonicHz, rate / (2 * decimation) - 100);
    for (int nominal : nominals) {
        Candidate c;
        c.nominal = nominal;
        const int harmonics = std::max(1, maxHz / nominal);
        c.step = std::polar(1.0, -2 * M_PI * nominal * decimation / double(rate));
        c.sum.assign(std::size_t(harmonics), 0);
        c.ticks.resize(std::size_t(harmonics));
        c.slotSums.assign(std::size_t(channels) * std::size_t(harmonics), 0);
        candidates.push_back(std::move(c));
    }
    channelSums.assign(std::size_t(channels), 0);
    slotFrames = qint64(kSlotTicks) * tickFrames;
}

void HumFilter::analyse(const double* data, qint64 frames)
{
    for (qint64 i = 0; i < frames;) {
        if (channels == 2 && decimCount == 0) {
            // Whole groups of a stereo track at a time, each channel summed
            // in the same order as frame by frame below, so that the sums do
            // not depend on how the track is cut into blocks.
            const qint64 groups = std::min(frames - i, qint64(tickFrames - tickFill)) / decimation;
            const double* x = data + 2 * i;
            for (qint64 g = 0; g < groups; ++g, x += std::ptrdiff_t(2) * decimation) {
                double l = 0, r = 0;
                for (std::ptrdiff_t m = 0; m < decimation; ++m) {
                    l += x[2 * m];
                    r += x[2 * m + 1];
                }
                decimated.push_back(l + r);
                decimatedChannels.push_back(l);
                decimatedChannels.push_back(r);
            }
            i += groups * decimation;
            tickFill += int(groups) * decimation;
        }
        if (i < frames && tickFill < tickFrames) {
            for (int c = 0; c < channels; ++c)
                channelSums[std::size_t(c)] += data[i * channels + c];
            ++i;
            ++tickFill;
            if (++decimCount == decimation) {
                double mono = 0;
                for (int c = 0; c < channels; ++c)
                    mono += channelSums[std::size_t(c)];
                decimated.push_back(mono);
                decimatedChannels.insert(decimatedChannels.end(), channelSums.begin(), channelSums.end());
                std::fill(channelSums.begin(), channelSums.end(), 0.0);
                decimCount = 0;
            }
        }
        if (tickFill == tickFrames) {
            ++ticksSeen;
            for (Candidate& c : candidates) {
                // Before sumTick(), which turns the oscillator on to the
                // next tick.
                sumChannels(c, decimatedChannels);
                if (ticksSeen % kSlotTicks == 0)
                    closeSlot(c);
                sumTick(c);
                analyseTick(c);
            }
            decimated.clear();
            decimatedChannels.clear();
            tickFill = 0;
        }
    }
}

// A tick's decimated samples against each harmonic of the candidate's
// nominal frequency, one harmonic at a time on four interleaved phasors, so
// that four products are in flight rather than one waiting on the last.
void HumFilter::sumTick(Candidate& c)
{
    const double* x = decimated.data();
    const std::size_t n = decimated.size();
    cd start = c.osc, step = c.step, end = c.osc;
    for (std::size_t k = 0; k < c.sum.size(); ++k) {
        const cd step2 = mul(step, step), step4 = mul(step2, step2);
        cd p[4] = {start, mul(start, step), mul(start, step2), mul(mul(start, step2), step)};
        cd acc[4] = {};
        std::size_t m = 0;
        for (; m + 4 <= n; m += 4) {
            for (int j = 0; j < 4; ++j) {
                acc[j] += x[m + j] * p[j];
                p[j] = mul(p[j], step4);
            }
        }
        cd q = p[0], sum = acc[0] + acc[1] + acc[2] + acc[3];
        for (; m < n; ++m) {
            sum += x[m] * q;
            q = mul(q, step);
        }
        c.sum[k] += sum;
        if (k == 0)
            end = q;
        start = mul(start, c.osc);
        step = mul(step, c.step);
    }
    c.osc = end;
}

void HumFilter::analyseTick(Candidate& c)
{
    c.osc /= std::abs(c.osc);
    for (std::size_t k = 0; k < c.sum.size(); ++k) {
        c.ticks[k].push_back(c.sum[k]);
        c.sum[k] = 0;
        if (c.ticks[k].size() > std::size_t(kWindowTicks))
            c.ticks[k].pop_front();
    }
    // The window ends with the tick just counted in ticksSeen: its centre,
    // at which its phase is measured, must be placed to the tick, or the
    // followed phase would lag the hum by the frequency times a tick.
    const qint64 seen = ticksSeen;
    if (seen >= kWindowTicks && (seen - kWindowTicks) % kHopTicks == 0)
        analyseWindow(c, false);
}

// One window: the frequency offset at which the harmonics, each weighed
// against its own neighbourhood, stand out most together; how far each stands
// out there, and its amplitude and phase at the window's centre.
void HumFilter::analyseWindow(Candidate& c, bool last)
{
    const std::size_t n = c.ticks.empty() ? 0 : c.ticks[0].size();
    if (n < std::size_t(kTicksPerSecond))
        return;
    // The last window of a track may overlap the previous one; a window of
    // its own is only worth it when it adds a second or more.
    const qint64 end = ticksSeen;
    if (last && !c.segments.empty()) {
        const double prevEnd = c.segments.back().centre + kWindowTicks / 2.0 / kTicksPerSecond;
        if (double(end) / kTicksPerSecond < prevEnd + 1.0)
            return;
    }
    const double tickSeconds = 1.0 / kTicksPerSecond;
    std::vector<double> w(n);
    for (std::size_t m = 0; m < n; ++m)
        w[m] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(m) + 0.5) / double(n));
    const std::size_t harmonics = c.ticks.size();
    std::vector<std::vector<cd>> z(harmonics);
    std::vector<double> noise(harmonics);
    for (std::size_t k = 0; k < harmonics; ++k) {
        z[k].assign(c.ticks[k].begin(), c.ticks[k].end());
        std::vector<double> around;
        const double h = double(k + 1);
        for (int i = 0; i < 5; ++i) {
            const double off = kSearchHz * h + 1.0 + 0.5 * i;
            around.push_back(std::norm(dft(z[k], w, off, tickSeconds)));
            around.push_back(std::norm(dft(z[k], w, -off, tickSeconds)));
        }
        std::nth_element(around.begin(), around.begin() + 5, around.end());
        noise[k] = std::max(around[5], 1e-30);
    }
    // Each harmonic's own peak in the search range, then the offset that the
    // harmonics standing out as lines agree on (their median, weighed by how
    // far they stand out: a note that happens to sit on one harmonic is
    // outvoted by the hum on the others), refined on those that agree.
    const int steps = int(std::lround(2 * kSearchHz / kSearchStepHz));
    auto power
        = [&](std::size_t k, double d) { return std::norm(dft(z[k], w, d * double(k + 1), tickSeconds)) / noise[k]; };
    std::vector<std::pair<double, double>> peaks; // offset, weight
    std::vector<std::size_t> peakHarmonic;
    for (std::size_t k = 0; k < harmonics; ++k) {
        std::vector<double> p(std::size_t(steps) + 1);
        for (int s = 0; s <= steps; ++s)
            p[std::size_t(s)] = power(k, -kSearchHz + s * kSearchStepHz);
        const int best = int(std::max_element(p.begin(), p.end()) - p.begin());
        if (p[std::size_t(best)] < kLineProminence || best == 0 || best == steps)
            continue;
        const auto at = std::size_t(best);
        const double l = p[at - 1], m = p[at], r = p[at + 1];
        const double den = l - 2 * m + r;
        const double d = -kSearchHz + (best + (den < 0 ? 0.5 * (l - r) / den : 0.0)) * kSearchStepHz;
        peaks.push_back({d, std::log(m)});
        peakHarmonic.push_back(k);
    }
    // Where two harmonics or more agreed on the frequency in a recent window,
    // the peaks far from it are a note's (the mains frequency moves by
    // hundredths of a hertz a second), unless no peak is near it at all.
    const double centre = (double(end) - double(n) / 2) / kTicksPerSecond;
    if (c.priorAt > -1e9) {
        const double reach = kMaxJumpHz + kMaxDriftHzPerS * (centre - c.priorAt);
        std::vector<std::pair<double, double>> near;
        std::vector<std::size_t> nearHarmonic;
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            if (std::abs(peaks[i].first - c.prior) <= reach) {
                near.push_back(peaks[i]);
                nearHarmonic.push_back(peakHarmonic[i]);
            }
        }
        if (!near.empty()) {
            peaks = std::move(near);
            peakHarmonic = std::move(nearHarmonic);
        }
    }
    advanceTracks(c, z, w, noise, centre);
    std::vector<std::size_t> order(peaks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    double d = 0;
    int agree = 0;
    bool fundamental = false;
    if (!peaks.empty()) {
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return peaks[a] < peaks[b]; });
        double total = 0, acc = 0;
        for (const auto& pk : peaks)
            total += pk.second;
        for (std::size_t i : order) {
            acc += peaks[i].second;
            if (acc >= total / 2) {
                d = peaks[i].first;
                break;
            }
        }
        double num = 0, den = 0;
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            if (std::abs(peaks[i].first - d) <= kAgreeHz) {
                num += peaks[i].first * peaks[i].second;
                den += peaks[i].second;
                ++agree;
                fundamental = fundamental || peakHarmonic[i] == 0;
            }
        }
        d = num / den;
    }
    if (agree >= 2) {
        c.prior = d;
        c.priorAt = centre;
    }
    Segment seg;
    seg.centre = centre;
    seg.offset = d;
    double strongest = 0;
    for (std::size_t k = 0; k < harmonics; ++k) {
        const double hz = d * double(k + 1);
        // The phase at the window's centre rather than at its start.
        const cd x = dft(z[k], w, hz, tickSeconds) * std::polar(1.0, M_PI * hz * double(n) * tickSeconds);
        seg.line.push_back(x);
        strongest = std::max(strongest, std::norm(x));
    }
    // Where there is nothing but hum, a harmonic's neighbourhood holds only
    // rounding and the other lines' leakage: it counts as 60 dB below the
    // strongest line, so that no harmonic weighs by its emptiness.
    for (std::size_t k = 0; k < harmonics; ++k) {
        seg.floor.push_back(std::max(noise[k], 1e-6 * strongest));
        seg.prominence.push_back(std::norm(seg.line[k]) / seg.floor[k]);
    }
    // Hum: two harmonics or more agree, or the fundamental stands out alone.
    seg.seen = agree >= 2 || fundamental;
    c.segments.push_back(std::move(seg));
}

// One window for each track of the bank: its phase and frequency predicted
// at the window's centre, every harmonic's line measured at the predicted
// frequency, and the loop corrected by the fundamental's phase against its
// running mean.
void HumFilter::advanceTracks(Candidate& c, const std::vector<std::vector<cd>>& z, const std::vector<double>& w,
                              const std::vector<double>& noise, double centre) const
{
    const std::size_t harmonics = z.size();
    const std::size_t n = z.front().size();
    const double tickSeconds = 1.0 / kTicksPerSecond;
    const bool first = c.centres.empty();
    const double dt = first ? 0.0 : centre - c.centres.back();
    c.centres.push_back(centre);
    if (first) {
        for (int j = 0; j < kStarts; ++j) {
            for (int loop = 0; loop < int(std::size(kLoops)); ++loop) {
                Track t;
                t.loop = loop;
                t.offset = -kSearchHz + 2 * kSearchHz * j / (kStarts - 1);
                t.still.assign(harmonics, 0);
                t.power.assign(harmonics, 0);
                t.floor.assign(harmonics, 0);
                c.tracks.push_back(std::move(t));
            }
        }
    }
    for (Track& t : c.tracks) {
        t.phase += 2 * M_PI * (t.offset * dt + t.drift * dt * dt / 2);
        t.offset += t.drift * dt;
        std::vector<cd> line(harmonics);
        double strongest = 0;
        for (std::size_t k = 0; k < harmonics; ++k) {
            const double hz = t.offset * double(k + 1);
            line[k] = dft(z[k], w, hz, tickSeconds) * std::polar(1.0, M_PI * hz * double(n) * tickSeconds);
            strongest = std::max(strongest, std::norm(line[k]));
        }
        // As in the windows' own estimate, an empty neighbourhood counts as
        // 60 dB below the strongest line.
        std::vector<double> floor(harmonics);
        for (std::size_t k = 0; k < harmonics; ++k)
            floor[k] = std::max(noise[k], 1e-6 * strongest);
        const cd still = line[0] * std::polar(1.0, -t.phase);
        // The phase measured is the prediction's nearest to the line's; the
        // loop is corrected by no more than a window's worth.
        double error = 0;
        if (first)
            t.mean = still;
        else
            error = std::arg(still * std::conj(t.mean));
        const double measured = t.phase + error;
        error = std::clamp(error, -kMaxCorrection, kMaxCorrection);
        t.measured.push_back(measured);
        t.mean = kTrackForget * t.mean + (1 - kTrackForget) * line[0] * std::polar(1.0, -measured);
        if (!first) {
            const LoopGains& g = kLoops[t.loop];
            t.phase += g.phase * error;
            t.offset = std::clamp(t.offset + g.frequency * error / (2 * M_PI * dt), -kSearchHz, kSearchHz);
            t.drift = std::clamp(t.drift + 2 * g.drift * error / (2 * M_PI * dt * dt), -kMaxTrackDriftHzPerS,
                                 kMaxTrackDriftHzPerS);
        }
        t.recentLines.push_back(std::move(line));
        t.recentFloors.push_back(std::move(floor));
        while (t.dropped + t.measured.size() > t.smoothed.size() + kSmoothWindows)
            smoothTrack(t, c.centres);
    }
}

// The next window's phase smoothed, once the windows after it that the fit
// needs are measured (or the track has ended), and its lines added up at it.
// Only those windows' lines are held, so the bank's memory stays small
// whatever the track's length.
void HumFilter::smoothTrack(Track& t, const std::vector<double>& centres)
{
    const std::size_t i = t.smoothed.size();
    const std::size_t lo = i >= kSmoothWindows ? i - kSmoothWindows : 0;
    const std::size_t hi = std::min(t.dropped + t.measured.size() - 1, i + kSmoothWindows);
    const double phase = cubicAt(centres, lo, hi, i, double(kSmoothWindows + 1),
                                 [&](std::size_t j) { return t.measured[j - t.dropped]; });
    t.smoothed.push_back(phase);
    const std::vector<cd>& line = t.recentLines.front();
    const std::vector<double>& floor = t.recentFloors.front();
    for (std::size_t k = 0; k < line.size(); ++k) {
        const cd still = line[k] * std::polar(1.0, -double(k + 1) * phase);
        t.still[k] += still;
        t.power[k] += std::norm(still);
        t.floor[k] += floor[k];
    }
    t.recentLines.pop_front();
    t.recentFloors.pop_front();
    // The next fit starts a window later.
    while (t.dropped + kSmoothWindows < i + 1) {
        t.measured.pop_front();
        ++t.dropped;
    }
}

// How far the fundamental's line, demodulated at the track's phase, stands
// in power above the strongest other line within a few hertz of it in its
// long-run spectrum.
double HumFilter::standsAlone(const Candidate& c, const Track& t) const
{
    const std::vector<double>& times = c.centres;
    const std::vector<double>& phases = t.smoothed;
    // The fundamental's groups are the channels' slots added up, the whole
    // ones.
    const std::size_t harmonics = c.sum.size(), stride = std::size_t(channels) * harmonics;
    const std::size_t count = std::min(std::size_t(ticksSeen / kSlotTicks), stride == 0 ? 0 : c.kept.size() / stride);
    if (phases.empty() || count == 0)
        return 0;
    // The track's phase between windows' centres on a line, and on the end
    // windows' slope beyond them.
    auto phaseAt = [&](double at) {
        if (phases.size() == 1)
            return phases[0];
        std::size_t i = std::size_t(std::upper_bound(times.begin(), times.end(), at) - times.begin());
        i = std::clamp<std::size_t>(i, 1, times.size() - 1) - 1;
        return phases[i] + (phases[i + 1] - phases[i]) * (at - times[i]) / (times[i + 1] - times[i]);
    };
    const double groupSeconds = double(kSlotTicks) / kTicksPerSecond;
    std::vector<cd> still(count);
    for (std::size_t g = 0; g < still.size(); ++g) {
        cd sum = 0;
        for (int ch = 0; ch < channels; ++ch) {
            const std::complex<float> v = c.kept[g * stride + std::size_t(ch) * harmonics];
            sum += cd(v.real(), v.imag());
        }
        still[g] = sum * std::polar(1.0, -phaseAt((double(g) + 0.5) * groupSeconds));
    }
    const std::size_t perStretch = std::size_t(kStretchSeconds / groupSeconds);
    const std::size_t stretches = std::max<std::size_t>(1, still.size() / perStretch);
    const std::size_t length = still.size() / stretches;
    const double seconds = double(length) * groupSeconds;
    const double step = 0.5 / seconds;
    // Bin b is at (b - bins) steps from the line.
    const auto bins = std::size_t(kOtherLinesToHz / step);
    std::vector<double> power(2 * bins + 1, 0.0);
    for (std::size_t s = 0; s < stretches; ++s) {
        const cd* x = still.data() + s * length;
        for (std::size_t b = 0; b < power.size(); ++b) {
            const cd turn = std::polar(1.0, -2 * M_PI * (double(b) - double(bins)) * step * groupSeconds);
            cd rot = 1, acc = 0;
            for (std::size_t m = 0; m < length; ++m) {
                acc += mul(x[m], rot);
                rot = mul(rot, turn);
            }
            power[b] += std::norm(acc);
        }
    }
    double line = 0, others = 0;
    for (std::size_t b = 0; b < power.size(); ++b) {
        const double hz = std::abs(double(b) - double(bins)) * step, p = power[b];
        if (hz <= 1.5 / seconds)
            line = std::max(line, p);
        else if (hz >= kOtherLinesFromHz)
            others = std::max(others, p);
    }
    return others > 0 ? line / others : 0;
}

// How far the fundamental's line, demodulated at the track's phase and
// averaged over the whole track, stands above its neighbourhood, in power.
double HumFilter::steadyLine(const Track& t)
{
    if (t.smoothed.empty() || t.floor.empty() || t.floor[0] <= 0)
        return 0;
    const double count = double(t.smoothed.size());
    return std::norm(t.still[0] / count) / (t.floor[0] / count);
}

void HumFilter::finishAnalysis()
{
    // The last slot takes the tick under way too, whole groups of it.
    const qint64 inLastSlot = (ticksSeen % kSlotTicks) * tickFrames + tickFill - decimCount;
    for (Candidate& c : candidates) {
        sumChannels(c, decimatedChannels);
        if (inLastSlot > 0)
            closeSlot(c);
    }
    for (Candidate& c : candidates) {
        analyseWindow(c, true);
        for (Track& t : c.tracks)
            while (t.smoothed.size() < t.dropped + t.measured.size())
                smoothTrack(t, c.centres);
    }

    const Candidate* chosen = nullptr;
    double bestShare = -1;
    for (const Candidate& c : candidates) {
        int seen = 0;
        for (const Segment& s : c.segments)
            seen += s.seen ? 1 : 0;
        const double share = c.segments.empty() ? 0.0 : double(seen) / double(c.segments.size());
        if (share > bestShare) {
            bestShare = share;
            chosen = &c;
        }
    }
    // Each nominal frequency's steadiest track, and of those that stand
    // alone, the steadiest.
    const Candidate* steadyCandidate = nullptr;
    const Track* steadiest = nullptr;
    double steadiness = 0;
    for (const Candidate& c : candidates) {
        const Track* best = nullptr;
        double value = 0;
        for (const Track& t : c.tracks) {
            const double v = steadyLine(t);
            if (v > value) {
                value = v;
                best = &t;
            }
        }
        const double alone = best && value >= kSteadyLine ? standsAlone(c, *best) : 0.0;
        if (alone >= kStandsAlone && value > steadiness) {
            steadiness = value;
            steadiest = best;
            steadyCandidate = &c;
        }
    }
    removed.clear();
    trackTimes.clear();
    trackPhases.clear();
    // Per harmonic, over the whole track: the line demodulated at the
    // followed phase, averaged; the neighbourhood's power; and the power of
    // the line's spread about its average.
    std::vector<cd> lines;
    std::vector<double> floors, spreads;
    auto fromWindows = [&](const Candidate& c) {
        followPhase(c);
        lines.clear();
        floors.clear();
        spreads.clear();
        const std::size_t count = c.segments.size();
        for (std::size_t k = 0; k < c.ticks.size() && count > 0; ++k) {
            std::vector<cd> still(count);
            cd line = 0;
            double floor = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const Segment& s = c.segments[i];
                still[i] = s.line[k] * std::polar(1.0, -double(k + 1) * trackPhases[i]);
                line += still[i];
                floor += s.floor[k];
            }
            line /= double(count);
            floor /= double(count);
            double unsteady = 0;
            for (const cd& v : still)
                unsteady += std::norm(v - line);
            lines.push_back(line);
            floors.push_back(floor);
            spreads.push_back(unsteady / double(count));
        }
    };
    auto fromTrack = [&](const Candidate& c, const Track& t) {
        trackTimes = c.centres;
        trackPhases = t.smoothed;
        correctCurvature();
        lines.clear();
        floors.clear();
        spreads.clear();
        const double count = double(t.smoothed.size());
        for (std::size_t k = 0; k < t.still.size(); ++k) {
            const cd line = t.still[k] / count;
            lines.push_back(line);
            floors.push_back(t.floor[k] / count);
            spreads.push_back(std::max(0.0, t.power[k] / count - std::norm(line)));
        }
    };
    // Hum is there where a track of the bank stands steady above the music
    // for the whole track, and alone. Where the windows agree on it as well,
    // at the same nominal frequency, their estimate is followed: it weighs
    // every harmonic, and on a short track or a fast swing it followed the
    // hum more closely (on 12 s of music with hum, the hum left after the
    // filter was -31.4 dB at the windows' phase and -24.6 dB at the bank's).
    // Where they do not agree, the music's own lines misled them, and the
    // steadiest track is followed. Asked for 50 or 60 Hz where no track
    // stands so, the windows' estimate is followed.
    std::size_t harmonics = 0;
    // The candidate whose slots the hum is measured in: the one at the
    // nominal frequency followed.
    const Candidate* measured = chosen;
    if (steadiest) {
        measured = steadyCandidate;
        chosenMains = steadyCandidate->nominal;
        harmonics = steadyCandidate->ticks.size();
        if (chosen == steadyCandidate && bestShare >= kHumShare)
            fromWindows(*chosen);
        else
            fromTrack(*steadyCandidate, *steadiest);
    } else if (chosen && mode != HumMode::Auto) {
        chosenMains = chosen->nominal;
        harmonics = chosen->ticks.size();
        fromWindows(*chosen);
    } else {
        chosenMains = 0;
        for (Candidate& c : candidates)
            std::vector<std::complex<float>>().swap(c.kept);
        return;
    }

    // The harmonics taken out are those whose line, demodulated at the
    // followed phase and averaged over the whole track, carries more than
    // the music that taking it out would cost. Asked for 50 or 60 Hz and
    // finding no line, the first three go.
    std::vector<int> worth;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double line = std::norm(lines[k]);
        if (line >= kWorthRemoving * floors[k] && line >= kWorthRemovingOwn * spreads[k])
            worth.push_back(int(k) + 1);
    }
    for (int k = 1; worth.empty() && k <= std::min<int>(3, int(harmonics)); ++k)
        worth.push_back(k);

    // Every harmonic with a trace of a line in the windows is measured (see
    // kWorthMeasuring); those whose estimate stands clear of its error go.
    // Where none does, those whose line in the windows was worth it.
    for (int k = 1; k <= int(harmonics); ++k) {
        const auto i = std::size_t(k - 1);
        // A track too short for a window has no lines: all are measured.
        if (i >= lines.size() || std::norm(lines[i]) >= kWorthMeasuring * floors[i]
            || std::find(worth.begin(), worth.end(), k) != worth.end())
            removed.push_back(k);
    }
    const std::vector<char> clear = estimate(*measured, ticksSeen * tickFrames + tickFill);
    std::vector<int> kept;
    for (std::size_t h = 0; h < removed.size(); ++h)
        if (clear[h])
            kept.push_back(removed[h]);
    if (kept.empty())
        kept = worth;
    keepHarmonics(kept);
    // The sums are not needed again; on an hour-long track they are 8 MB.
    for (Candidate& c : candidates)
        std::vector<std::complex<float>>().swap(c.kept);
}

// The hum's phase from window to window, as a phase-locked loop would follow
// it, but looking at all harmonics at once: each window's phase is predicted
// from the last one and the two windows' frequencies, and corrected by the
// phase at which the harmonics' lines best match their own running average
// (a maximum-likelihood phase for sinusoids of known amplitude in noise,
// each harmonic weighed by its power over its neighbourhood's). A phase
// rather than a frequency is followed because the average afterwards is long:
// a frequency a hundredth of a hertz off turns the fundamental by half a
// radian in 8 s, while the phase measured this way stays within a few
// hundredths of a radian under music.
void HumFilter::followPhase(const Candidate& cand)
{
    const std::vector<Segment>& segs = cand.segments;
    const std::size_t harmonics = cand.ticks.size();
    if (segs.empty()) {
        trackTimes.push_back(0);
        trackPhases.push_back(0);
        return;
    }
    // The frequency of a window where the hum was not seen (a loud note on
    // the fundamental) is the one of its neighbours that saw it, and each
    // seen one goes through a median of three against a stray window:
    // following a wrong frequency for one window slips the phase by a turn.
    std::vector<double> offsets(segs.size(), 0.0);
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < segs.size(); ++i)
        if (segs[i].seen)
            seen.push_back(i);
    for (std::size_t j = 0; j < seen.size(); ++j) {
        const double a = segs[seen[j > 0 ? j - 1 : j]].offset, b = segs[seen[j]].offset,
                     c = segs[seen[j + 1 < seen.size() ? j + 1 : j]].offset;
        offsets[seen[j]] = std::max(std::min(a, b), std::min(std::max(a, b), c));
    }
    for (std::size_t i = 0, j = 0; i < segs.size() && !seen.empty(); ++i) {
        while (j + 1 < seen.size() && seen[j + 1] <= i)
            ++j;
        if (segs[i].seen)
            continue;
        if (i < seen[j] || j + 1 == seen.size()) {
            offsets[i] = offsets[seen[j]];
        } else {
            const double f = double(i - seen[j]) / double(seen[j + 1] - seen[j]);
            offsets[i] = offsets[seen[j]] + f * (offsets[seen[j + 1]] - offsets[seen[j]]);
        }
    }
    // The loop starts at the first window where the hum was seen, whose
    // lines were measured at the hum's frequency; the windows before it get
    // their phases from the frequencies alone.
    const std::size_t first = seen.empty() ? 0 : seen.front();
    trackTimes.resize(segs.size());
    trackPhases.assign(segs.size(), 0.0);
    for (std::size_t i = 0; i < segs.size(); ++i)
        trackTimes[i] = segs[i].centre;
    for (std::size_t i = first; i-- > 0;)
        trackPhases[i]
            = trackPhases[i + 1] - M_PI * (offsets[i] + offsets[i + 1]) * (segs[i + 1].centre - segs[i].centre);
    std::vector<cd> mean(harmonics);
    std::vector<double> meanFloor(harmonics);
    for (std::size_t k = 0; k < harmonics; ++k) {
        mean[k] = segs[first].line[k];
        meanFloor[k] = segs[first].floor[k];
    }
    constexpr double kForget = 0.99;
    constexpr int kSteps = 120;
    constexpr double kRange = 1.2;
    // A window whose frequency is further from the last one believed than
    // the mains can move is reading a note, and the last one believed goes on.
    double accepted = segs[first].centre;
    // A harmonic whose line, in a window, is more than twice or less than
    // half as strong as its running average is not the hum's (a note sits on
    // it, or it is hidden): it has no say in that window. Only a line well
    // above its usual neighbourhood is judged so (a note raises the
    // neighbourhood too); a weak one weighs little anyway.
    constexpr double kSteadyRatio = 2.0;
    constexpr double kJudgedProminence = 4.0;
    double offset = offsets[first];
    std::vector<char> steady(harmonics);
    for (std::size_t i = first + 1; i < segs.size(); ++i) {
        const Segment& s = segs[i];
        const bool believable = std::abs(offsets[i] - offset) <= kMaxJumpHz + kMaxDriftHzPerS * (s.centre - accepted);
        const double next = believable ? offsets[i] : offset;
        if (believable)
            accepted = s.centre;
        const double predicted = trackPhases[i - 1] + M_PI * (offset + next) * (s.centre - segs[i - 1].centre);
        offset = next;
        std::vector<cd> r(harmonics);
        for (std::size_t k = 0; k < harmonics; ++k) {
            const double average = std::norm(mean[k]), here = std::norm(s.line[k]);
            steady[k] = static_cast<char>(
                average < kJudgedProminence * meanFloor[k]
                || (here <= kSteadyRatio * kSteadyRatio * average && here * kSteadyRatio * kSteadyRatio >= average));
            r[k] = steady[k] ? s.line[k] * std::conj(mean[k]) * std::polar(1.0, -double(k + 1) * predicted) / s.floor[k]
                             : cd(0);
        }
        auto fit = [&](double delta) {
            double f = 0;
            for (std::size_t k = 0; k < harmonics; ++k)
                f += (r[k] * std::polar(1.0, -double(k + 1) * delta)).real();
            return f;
        };
        int best = kSteps / 2;
        double bestFit = fit(0.0);
        for (int j = 0; j <= kSteps; ++j) {
            const double f = fit(-kRange + 2 * kRange * j / kSteps);
            if (f > bestFit) {
                bestFit = f;
                best = j;
            }
        }
        double delta = -kRange + 2 * kRange * best / kSteps;
        if (best > 0 && best < kSteps && bestFit > 0) {
            const double h = 2 * kRange / kSteps;
            const double l = fit(delta - h), m = bestFit, rr = fit(delta + h);
            const double den = l - 2 * m + rr;
            if (den < 0)
                delta += 0.5 * (l - rr) / den * h;
        }
        const double phase = predicted + delta;
        trackPhases[i] = phase;
        for (std::size_t k = 0; k < harmonics; ++k) {
            if (steady[k])
                mean[k] = kForget * mean[k] + (1 - kForget) * s.line[k] * std::polar(1.0, -double(k + 1) * phase);
            meanFloor[k] = kForget * meanFloor[k] + (1 - kForget) * s.floor[k];
        }
    }
    smoothPhases(trackTimes, trackPhases, kWindowSmoothWindows);
    correctCurvature();
}

// Each phase replaced by the cubic's fitted to the phases of the windows
// within reach either side (see kWindowSmoothWindows).
void HumFilter::smoothPhases(const std::vector<double>& times, std::vector<double>& phases, std::size_t reach)
{
    const std::size_t n = phases.size();
    std::vector<double> smoothed(n);
    for (std::size_t i = 0; i < n; ++i)
        smoothed[i] = cubicAt(times, i >= reach ? i - reach : 0, std::min(n - 1, i + reach), i, double(reach + 1),
                              [&](std::size_t j) { return phases[j]; });
    phases = std::move(smoothed);
}

void HumFilter::correctCurvature()
{
    // A window measures the phase averaged over its length, not the phase at
    // its centre: where the frequency bends, the two differ by the phase's
    // curvature times half the window's spread in time (its second moment,
    // T^2 (1/12 - 1/(2 pi^2)) for a Hann window of length T).
    const double window = double(kWindowTicks) / kTicksPerSecond;
    const double spread = window * window * (1.0 / 12 - 1.0 / (2 * M_PI * M_PI));
    std::vector<double> corrected = trackPhases;
    for (std::size_t i = 1; i + 1 < trackPhases.size(); ++i) {
        const double h0 = trackTimes[i] - trackTimes[i - 1], h1 = trackTimes[i + 1] - trackTimes[i];
        const double curvature
            = 2 * ((trackPhases[i + 1] - trackPhases[i]) / h1 - (trackPhases[i] - trackPhases[i - 1]) / h0) / (h0 + h1);
        corrected[i] -= curvature * spread / 2;
        // The ends, with their neighbour's curvature.
        if (i == 1)
            corrected[0] -= curvature * spread / 2;
        if (i + 2 == trackPhases.size())
            corrected[i + 1] -= curvature * spread / 2;
    }
    trackPhases = corrected;
}

// The hum's phase at the start of a tick: the nominal frequency's plus the
// followed offset.
double HumFilter::phaseAt(qint64 at) const
{
    const double t = double(at) * tickFrames / rate;
    return 2 * M_PI * chosenMains * t + offsetPhaseAt(t);
}

// The followed offset, between the windows' centres on a cubic (Catmull-Rom)
// so that its slope, the frequency, has no steps. At the track's ends, where
// the first and last windows' centres lie 2 s inside, on the parabola through
// the last three centres, so that a frequency that bends there goes on
// bending.
double HumFilter::offsetPhaseAt(double t) const
{
    const std::size_t n = trackTimes.size();
    if (n == 1)
        return trackPhases[0];
    auto parabola = [&](std::size_t i, double at) { // through i-1, i, i+1 (clamped to the track)
        const std::size_t a = std::min(i > 0 ? i - 1 : 0, n >= 3 ? n - 3 : 0);
        const double t0 = trackTimes[a], t1 = trackTimes[a + 1];
        const double p0 = trackPhases[a], p1 = trackPhases[a + 1];
        const double s01 = (p1 - p0) / (t1 - t0);
        if (n < 3)
            return std::pair{p0 + s01 * (at - t0), s01};
        const double t2 = trackTimes[a + 2], p2 = trackPhases[a + 2];
        const double c = ((p2 - p1) / (t2 - t1) - s01) / (t2 - t0);
        return std::pair{p0 + s01 * (at - t0) + c * (at - t0) * (at - t1), s01 + c * (2 * at - t0 - t1)};
    };
    if (t <= trackTimes.front())
        return parabola(0, t).first;
    if (t >= trackTimes.back())
        return parabola(n - 1, t).first;
    auto slope = [&](std::size_t i) { return parabola(i, trackTimes[i]).second; };
    const std::size_t i
        = std::size_t(std::upper_bound(trackTimes.begin(), trackTimes.end(), t) - trackTimes.begin()) - 1;
    const double h = trackTimes[i + 1] - trackTimes[i], u = (t - trackTimes[i]) / h;
    const double p0 = trackPhases[i], p1 = trackPhases[i + 1], m0 = slope(i) * h, m1 = slope(i + 1) * h;
    const double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
}

// A tick's decimated samples of each channel against each harmonic of the
// candidate's nominal frequency, added to the slot being filled. The phasor
// starts where sumTick() starts it, on the tick's first frame.
void HumFilter::sumChannels(Candidate& c, const std::vector<double>& x) const
{
    const std::size_t n = x.size() / std::size_t(channels), harmonics = c.sum.size();
    cd start = c.osc, step = c.step;
    for (std::size_t k = 0; k < harmonics; ++k) {
        if (channels == 2) {
            // Four phasors a group apart, each turning by four groups' step:
            // four products in flight rather than one waiting on the last.
            const cd step2 = mul(step, step), step4 = mul(step2, step2);
            cd p[4] = {start, mul(start, step), mul(start, step2), mul(mul(start, step2), step)};
            cd left[4] = {}, right[4] = {};
            std::size_t m = 0;
            for (; m + 4 <= n; m += 4) {
                for (std::size_t j = 0; j < 4; ++j) {
                    left[j] += x[2 * (m + j)] * p[j];
                    right[j] += x[2 * (m + j) + 1] * p[j];
                    p[j] = mul(p[j], step4);
                }
            }
            cd q = p[0], l = left[0] + left[1] + left[2] + left[3], r = right[0] + right[1] + right[2] + right[3];
            for (; m < n; ++m) {
                l += x[2 * m] * q;
                r += x[2 * m + 1] * q;
                q = mul(q, step);
            }
            c.slotSums[k] += l;
            c.slotSums[harmonics + k] += r;
        } else {
            cd q = start;
            for (std::size_t m = 0; m < n; ++m) {
                for (int ch = 0; ch < channels; ++ch)
                    c.slotSums[std::size_t(ch) * harmonics + k] += x[m * std::size_t(channels) + std::size_t(ch)] * q;
                q = mul(q, step);
            }
        }
        start = mul(start, c.osc);
        step = mul(step, c.step);
    }
}

void HumFilter::closeSlot(Candidate& c) const
{
    for (const cd& v : c.slotSums)
        c.kept.emplace_back(float(v.real()), float(v.imag()));
    std::fill(c.slotSums.begin(), c.slotSums.end(), cd(0));
}

// Each slot's sums turned into the hum's amplitude and phase against the
// followed phase, then averaged over a long stretch of slots.
//
// A slot sums, for each group of `decimation` frames, the group's sum times
// the nominal frequency's phasor at the group's first frame. Of a harmonic
// Re(A exp(i k phi(n))), with phi the nominal phase plus the followed offset
// psi, that gives A/2 exp(i k psi(t)) at the slot's centre t, times a group's
// gain (the sum of a sinusoid over d frames, sin(d w/2) / sin(w/2), turned by
// (d-1)/2 frames of the nominal frequency) and a slot's gain (the sum over
// its N groups of the offset's turn, sin(N k delta d/2) / sin(k delta d/2)
// for an offset of delta radians a frame). Both are known once psi is, so
// they are divided out, and what is left of each slot is the hum's A plus
// the music that happened to sit there.
//
// Demodulated at the hum's own followed phase, A stands still from slot to
// slot while the music turns, so the average can be long: three passes of a
// moving average of up to 120 s, centred, take a band a few hundredths of a
// hertz wide, and its side lobes fall as the cube of the distance. What the
// music loses to a harmonic is the music inside that band, less its steady
// lines, which are fitted and taken out first. Nothing of the sound is held
// for it: the slots were summed in the analysis pass, and the average is
// made once, before the sound comes through again. Returns, per harmonic,
// whether its estimate stands clear of its error (see kClearOfError).
std::vector<char> HumFilter::estimate(const Candidate& c, qint64 frames)
{
    const std::size_t harmonics = c.sum.size(), stride = std::size_t(channels) * harmonics;
    const std::size_t count = stride == 0 ? 0 : c.kept.size() / stride;
    const std::size_t nh = removed.size(), out = std::size_t(channels) * nh;
    amplitude.assign(count * out, std::complex<float>());
    if (count == 0)
        return std::vector<char>(nh, 1);
    const qint64 lastFrames = (frames - qint64(count - 1) * slotFrames) / decimation * decimation;
    const double w0 = 2 * M_PI * chosenMains / rate;
    // The slots' values and weights (the last slot counts by its length).
    std::vector<cd> value(count * out), toValue(count * nh);
    std::vector<double> weight(count, 1.0), slotTime(count);
    double lowHz = 0, highHz = 0; // how far the hum's frequency strays below and above the nominal
    for (std::size_t s = 0; s < count; ++s) {
        const qint64 length = s + 1 == count ? lastFrames : slotFrames;
        const qint64 groups = length / decimation;
        weight[s] = double(length) / double(slotFrames);
        const double centre = double(qint64(s) * slotFrames) + (double(groups * decimation) - 1) / 2;
        const double t = centre / rate;
        const double psi = offsetPhaseAt(t);
        constexpr double kHalfSpan = 0.01; // s
        const double delta = (offsetPhaseAt(t + kHalfSpan) - offsetPhaseAt(t - kHalfSpan)) / (2 * kHalfSpan * rate);
        slotTime[s] = t;
        lowHz = std::min(lowHz, delta * rate / (2 * M_PI));
        highHz = std::max(highHz, delta * rate / (2 * M_PI));
        for (std::size_t h = 0; h < nh; ++h) {
            const double k = removed[h];
            const double w = k * (w0 + delta), d = decimation;
            const double groupGain = std::abs(std::sin(w / 2)) < 1e-12 ? d : std::sin(d * w / 2) / std::sin(w / 2);
            const double turn = k * delta * d / 2;
            const double slotGain
                = std::abs(std::sin(turn)) < 1e-12 ? double(groups) : std::sin(double(groups) * turn) / std::sin(turn);
            const cd back = std::polar(2.0 / (groupGain * slotGain), -(k * w0 * (d - 1) / 2 + k * psi));
            toValue[s * nh + h] = back * weight[s];
            for (int ch = 0; ch < channels; ++ch) {
                const std::complex<float> v
                    = c.kept[s * stride + std::size_t(ch) * harmonics + std::size_t(removed[h] - 1)];
                value[s * out + std::size_t(ch) * nh + h] = mul(cd(v.real(), v.imag()), back) * weight[s];
            }
        }
    }
    // Three centred boxes, each a moving sum over prefix sums; the weights
    // go through the same boxes, so that at the track's ends, where a box
    // holds fewer slots, the average is over what there is. One channel and
    // harmonic at a time, so that what this holds beyond the slots' values
    // is a few of the track's slots long, not a few times all of them.
    const std::size_t boxSlots
        = std::size_t(std::clamp<qint64>(qint64(count), kShortestAverageSlots, kAverageSlots)) | 1;
    std::vector<cd> prefix(count + 1);
    auto box = [&](std::vector<cd>& v, std::size_t half) {
        for (std::size_t s = 0; s < count; ++s)
            prefix[s + 1] = prefix[s] + v[s];
        for (std::size_t s = 0; s < count; ++s)
            v[s] = prefix[std::min(count, s + half + 1)] - prefix[s >= half ? s - half : 0];
    };
    std::vector<double> wt(count * out);
    std::vector<cd> a(count * out), num(count), den(count), spread(count);
    std::vector<double> level(count);
    auto average = [&](std::size_t j) {
        for (std::size_t s = 0; s < count; ++s) {
            num[s] = value[s * out + j] * wt[s * out + j];
            den[s] = wt[s * out + j];
        }
        for (int pass = 0; pass < 3; ++pass) {
            box(num, boxSlots / 2);
            box(den, boxSlots / 2);
        }
        for (std::size_t s = 0; s < count; ++s)
            a[s * out + j] = den[s].real() > 1e-12 ? num[s] / den[s].real() : cd(0);
    };
    auto weigh = [&](std::size_t j) {
        for (std::size_t s = 0; s < count; ++s)
            wt[s * out + j] = weight[s];
        average(j);
        for (int round = 0; round < kWeighRounds; ++round) {
            for (std::size_t s = 0; s < count; ++s)
                spread[s] = std::norm(value[s * out + j] - a[s * out + j]);
            box(spread, kSpreadSlots / 2);
            for (std::size_t s = 0; s < count; ++s)
                level[s] = spread[s].real();
            std::nth_element(level.begin(), level.begin() + std::ptrdiff_t(count / 2), level.end());
            const double floor = kSpreadFloor * level[count / 2] + 1e-30;
            for (std::size_t s = 0; s < count; ++s)
                wt[s * out + j] = weight[s] / (spread[s].real() + floor);
            average(j);
        }
    };
    for (std::size_t j = 0; j < out; ++j)
        weigh(j);
    // The music's steady lines near each harmonic, found in the long-run
    // spectrum of what the average leaves, and taken from the slots' values
    // before the hum is measured in them (see kLineReachHz).
    auto smooth = [&](const std::vector<cd>& x, std::size_t j, std::vector<cd>& y) {
        for (std::size_t s = 0; s < count; ++s) {
            num[s] = x[s] * wt[s * out + j];
            den[s] = wt[s * out + j];
        }
        for (int pass = 0; pass < 3; ++pass) {
            box(num, boxSlots / 2);
            box(den, boxSlots / 2);
        }
        y.resize(count);
        for (std::size_t s = 0; s < count; ++s)
            y[s] = den[s].real() > 1e-12 ? num[s] / den[s].real() : cd(0);
    };
    const double slotSeconds = double(slotFrames) / rate;
    const double span = double(count) * slotSeconds, binHz = 1.0 / span;
    // The search's grid, in half bins of at most kLineSearchSeconds.
    const double gridHz = 0.5 / std::min(span, kLineSearchSeconds);
    const double middle = (slotTime.front() + slotTime.back()) / 2;
    std::vector<double> hann(count);
    for (std::size_t s = 0; s < count; ++s)
        hann[s] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(s) + 0.5) / double(count));
    std::vector<cd> r(count), original(count * std::size_t(channels));
    std::vector<std::vector<cd>> left;
    std::vector<std::pair<double, bool>> basis; // a line's frequency, and whether times the time
    for (std::size_t h = 0; h < nh && span >= kShortestLineFit; ++h) {
        const double k = removed[h];
        const double from = k * lowHz - kLineReachHz, to = k * highHz + kLineReachHz;
        const auto bins = std::size_t((to - from) / gridHz) + 1;
        std::vector<double> lines, power(bins);
        for (int ch = 0; ch < channels; ++ch)
            for (std::size_t s = 0; s < count; ++s)
                original[std::size_t(ch) * count + s] = value[s * out + std::size_t(ch) * nh + h];
        for (int round = 0; round < kLineRounds; ++round) {
            // The spectrum, both channels' power added up, at every half bin:
            // the slots' values less the average, turned back into sound at
            // the nominal frequency, where a line of the music stands still.
            std::fill(r.begin(), r.end(), cd(0));
            for (int ch = 0; ch < channels; ++ch) {
                const std::size_t j = std::size_t(ch) * nh + h;
                for (std::size_t s = 0; s < count; ++s) {
                    const cd m = toValue[s * nh + h];
                    r[s] += std::norm(m) > 1e-30 ? (value[s * out + j] - a[s * out + j]) / m : cd(0);
                }
            }
            for (std::size_t i = 0; i < bins; ++i)
                power[i] = std::norm(dft(r, hann, from + double(i) * gridHz, slotSeconds));
            std::vector<double> sorted = power;
            std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(bins / 2), sorted.end());
            const double bar = kLineOverMedian * sorted[bins / 2];
            std::vector<std::pair<double, double>> peaks; // power, Hz
            for (std::size_t i = 1; i + 1 < bins; ++i) {
                if (power[i] <= bar || power[i] <= power[i - 1] || power[i] < power[i + 1])
                    continue;
                const double l = std::log(power[i - 1]), m = std::log(power[i]), u = std::log(power[i + 1]);
                const double d = l - 2 * m + u;
                peaks.emplace_back(power[i], from + (double(i) + (d < 0 ? 0.5 * (l - u) / d : 0.0)) * gridHz);
            }
            std::sort(peaks.begin(), peaks.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
            int added = 0;
            for (const auto& peak : peaks) {
                if (added == kLinesPerRound)
                    break;
                if (std::any_of(lines.begin(), lines.end(),
                                [&](double f) { return std::abs(f - peak.second) <= 2 * binHz; }))
                    continue;
                // On a track longer than the grid's stretch, the peak is
                // found again on the track's own resolution, by golden
                // section within a step of the grid's.
                double f = peak.second;
                if (gridHz > binHz) {
                    auto at = [&](double hz) { return std::norm(dft(r, hann, hz, slotSeconds)); };
                    const double golden = (std::sqrt(5.0) - 1) / 2;
                    double lo = f - gridHz, hi = f + gridHz;
                    double x1 = hi - golden * (hi - lo), x2 = lo + golden * (hi - lo), p1 = at(x1), p2 = at(x2);
                    while (hi - lo > binHz / 8) {
                        if (p1 < p2) {
                            lo = x1;
                            x1 = x2;
                            p1 = p2;
                            x2 = lo + golden * (hi - lo);
                            p2 = at(x2);
                        } else {
                            hi = x2;
                            x2 = x1;
                            p2 = p1;
                            x1 = hi - golden * (hi - lo);
                            p1 = at(x1);
                        }
                    }
                    f = (lo + hi) / 2;
                }
                lines.push_back(f);
                ++added;
            }
            if (added == 0)
                break;
            // Each channel's lines, all found so far, fitted together by
            // least squares to what the average of the hum cannot follow: a
            // line's own slots less what the average would make of them. A
            // line the hum's average follows nearly whole (the hum stood on
            // its frequency most of the track) cannot be told from the hum
            // and stays. Each line comes with its product by time, which takes
            // up a frequency a little off and a line that fades.
            for (int ch = 0; ch < channels; ++ch) {
                const std::size_t j = std::size_t(ch) * nh + h;
                for (std::size_t s = 0; s < count; ++s)
                    value[s * out + j] = original[std::size_t(ch) * count + s];
                weigh(j);
                basis.clear();
                left.clear();
                auto line = [&](std::pair<double, bool> b, std::size_t s) {
                    const cd g = toValue[s * nh + h] * std::polar(1.0, 2 * M_PI * b.first * (slotTime[s] - middle));
                    return b.second ? g * ((slotTime[s] - middle) / span) : g;
                };
                for (double f : lines) {
                    std::vector<cd> g(count), g1(count), sg;
                    for (std::size_t s = 0; s < count; ++s) {
                        g[s] = toValue[s * nh + h] * std::polar(1.0, 2 * M_PI * f * (slotTime[s] - middle));
                        g1[s] = g[s] * ((slotTime[s] - middle) / span);
                    }
                    smooth(g, j, sg);
                    double whole = 0, apart = 0;
                    for (std::size_t s = 0; s < count; ++s) {
                        whole += wt[s * out + j] * std::norm(g[s]);
                        apart += wt[s * out + j] * std::norm(g[s] - sg[s]);
                    }
                    if (apart < kLineApart * whole)
                        continue;
                    for (std::vector<cd>* b : {&g, &g1}) {
                        smooth(*b, j, sg);
                        for (std::size_t s = 0; s < count; ++s)
                            sg[s] = (*b)[s] - sg[s];
                        basis.emplace_back(f, b == &g1);
                        left.push_back(std::move(sg));
                    }
                }
                const std::size_t nb = basis.size();
                if (nb == 0)
                    continue;
                // The normal equations, by elimination with partial pivoting.
                const std::size_t cols = nb + 1;
                std::vector<cd> m(nb * cols);
                for (std::size_t u = 0; u < nb; ++u) {
                    for (std::size_t v = u; v < nb; ++v) {
                        cd acc = 0;
                        for (std::size_t s = 0; s < count; ++s)
                            acc += wt[s * out + j] * mul(std::conj(left[u][s]), left[v][s]);
                        m[u * cols + v] = acc;
                        m[v * cols + u] = std::conj(acc);
                    }
                    cd acc = 0;
                    for (std::size_t s = 0; s < count; ++s)
                        acc += wt[s * out + j] * mul(std::conj(left[u][s]), value[s * out + j] - a[s * out + j]);
                    m[u * cols + nb] = acc;
                }
                for (std::size_t u = 0; u < nb; ++u) {
                    std::size_t pivot = u;
                    for (std::size_t v = u + 1; v < nb; ++v)
                        if (std::abs(m[v * cols + u]) > std::abs(m[pivot * cols + u]))
                            pivot = v;
                    for (std::size_t v = 0; v < cols; ++v)
                        std::swap(m[u * cols + v], m[pivot * cols + v]);
                    if (std::abs(m[u * cols + u]) < 1e-300)
                        continue;
                    for (std::size_t v = u + 1; v < nb; ++v) {
                        const cd f = m[v * cols + u] / m[u * cols + u];
                        for (std::size_t w = u; w < cols; ++w)
                            m[v * cols + w] -= f * m[u * cols + w];
                    }
                }
                std::vector<cd> coef(nb);
                for (std::size_t u = nb; u-- > 0;) {
                    cd v = m[u * cols + nb];
                    for (std::size_t w = u + 1; w < nb; ++w)
                        v -= m[u * cols + w] * coef[w];
                    coef[u] = std::abs(m[u * cols + u]) < 1e-300 ? cd(0) : v / m[u * cols + u];
                }
                for (std::size_t s = 0; s < count; ++s) {
                    cd sum = 0;
                    for (std::size_t u = 0; u < nb; ++u)
                        sum += mul(coef[u], line(basis[u], s));
                    value[s * out + j] -= sum;
                }
                weigh(j);
            }
        }
    }
    // The phase's own error, slot by slot: where the followed phase is off
    // by e, harmonic k's slot stands turned by k e from the average. The
    // estimate of e that weighs each harmonic and channel by what it tells
    // (its line's power over the music's there, times k^2) is smoothed over
    // a second or two, and the slots are turned back by it.
    correction.assign(count, 0.0);
    for (int round = 0; round < kPhaseRounds; ++round) {
        for (std::size_t s = 0; s < count; ++s) {
            double e = 0, info = 0;
            for (std::size_t j = 0; j < out; ++j) {
                const double k = removed[j % nh];
                const cd i = value[s * out + j] * std::conj(a[s * out + j]) * wt[s * out + j];
                e += k * i.imag();
                info += k * k * std::norm(a[s * out + j]) * wt[s * out + j];
            }
            num[s] = e;
            den[s] = info;
        }
        for (int pass = 0; pass < 3; ++pass) {
            const std::size_t reach = (span >= kShortestLineFit ? kPhaseSlots : kShortTrackPhaseSlots)[round] / 2;
            box(num, reach);
            box(den, reach);
        }
        for (std::size_t s = 0; s < count; ++s) {
            const double turn = den[s].real() > 1e-30 ? num[s].real() / den[s].real() : 0.0;
            correction[s] += turn;
            for (std::size_t j = 0; j < out; ++j)
                value[s * out + j] *= std::polar(1.0, -double(removed[j % nh]) * turn);
        }
        for (std::size_t j = 0; j < out; ++j)
            average(j);
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        amplitude[i] = std::complex<float>(float(a[i].real()), float(a[i].imag()));
    // Whether each harmonic's estimate stands clear of its own error: the
    // music that the average takes with it, measured as what the same
    // average gives at frequencies a little off the hum's, where there is
    // only music (the median of 32 of them, against a stray line). For a
    // mean with inverse-variance weights, a Hann-windowed sum at a frequency
    // off the hum has the power median / ln 2 (the power of a complex
    // Gaussian), and the mean's error is that over the sums of the window's
    // and the weights' squares; an average over boxes shorter than the track
    // has the more error the fewer slots it holds.
    std::vector<char> clear(nh, 0);
    const double shorter = std::max(1.0, double(count) / (kBoxLength * double(boxSlots)));
    std::vector<cd> rest(count);
    std::vector<double> windowed(count), probes;
    for (std::size_t h = 0; h < nh; ++h) {
        double signal = 0, error = 0;
        for (int ch = 0; ch < channels; ++ch) {
            const std::size_t j = std::size_t(ch) * nh + h;
            double sumWeights = 0, sumWindowed = 0;
            for (std::size_t s = 0; s < count; ++s) {
                rest[s] = value[s * out + j] - a[s * out + j];
                windowed[s] = hann[s] * wt[s * out + j];
                sumWeights += wt[s * out + j];
                sumWindowed += hann[s] * windowed[s];
                signal += std::norm(a[s * out + j]) / double(count);
            }
            probes.clear();
            constexpr int kSide = kErrorProbes / 2;
            for (int i = 0; i < kSide; ++i) {
                const double f = kProbeFromHz + (kProbeToHz - kProbeFromHz) * double(i) / double(kSide - 1);
                probes.push_back(std::norm(dft(rest, windowed, f, slotSeconds)));
                probes.push_back(std::norm(dft(rest, windowed, -f, slotSeconds)));
            }
            std::nth_element(probes.begin(), probes.begin() + std::ptrdiff_t(probes.size() / 2), probes.end());
            error += probes[probes.size() / 2] / (std::log(2.0) * sumWindowed * sumWeights) * shorter;
        }
        clear[h] = static_cast<char>(signal >= kClearOfError * error);
    }
    return clear;
}

// Only the harmonics given (a subset of those estimated, in order) go.
void HumFilter::keepHarmonics(const std::vector<int>& kept)
{
    const std::size_t nh = removed.size(), out = std::size_t(channels) * nh;
    const std::size_t count = out == 0 ? 0 : amplitude.size() / out, nk = kept.size();
    std::vector<std::complex<float>> fewer(count * std::size_t(channels) * nk);
    for (std::size_t s = 0; s < count; ++s) {
        for (int ch = 0; ch < channels; ++ch) {
            for (std::size_t i = 0; i < nk; ++i) {
                const auto h = std::size_t(std::find(removed.begin(), removed.end(), kept[i]) - removed.begin());
                fewer[(s * std::size_t(channels) + std::size_t(ch)) * nk + i]
                    = h < nh ? amplitude[s * out + std::size_t(ch) * nh + h] : std::complex<float>();
            }
        }
    }
    amplitude = std::move(fewer);
    removed = kept;
}

// Where a frame falls between the slots' centres: the slot before it, the
// one after, and how far on.
HumFilter::Between HumFilter::between(double frame, std::size_t count) const
{
    const double at = std::clamp((frame - (double(slotFrames) - 1) / 2) / double(slotFrames), 0.0, double(count - 1));
    const auto s = std::min(std::size_t(at), count - 1);
    return {s, std::min(s + 1, count - 1), at - double(s)};
}

double HumFilter::correctionAt(qint64 frame) const
{
    if (correction.empty())
        return 0;
    const Between b = between(double(frame), correction.size());
    return correction[b.before] * (1 - b.on) + correction[b.after] * b.on;
}

void HumFilter::estimateFrom(const double* data, qint64 frames)
{
    const Candidate* chosen = nullptr;
    for (const Candidate& c : candidates)
        if (c.nominal == chosenMains)
            chosen = &c;
    if (!chosen)
        return;
    Candidate c;
    c.nominal = chosen->nominal;
    c.step = chosen->step;
    c.sum.assign(chosen->sum.size(), 0);
    c.slotSums.assign(std::size_t(channels) * c.sum.size(), 0);
    std::vector<double> x, sums(std::size_t(channels), 0.0);
    int inGroup = 0, filled = 0;
    qint64 ticks = 0;
    for (qint64 i = 0; i < frames; ++i) {
        for (int ch = 0; ch < channels; ++ch)
            sums[std::size_t(ch)] += data[i * channels + ch];
        if (++inGroup == decimation) {
            x.insert(x.end(), sums.begin(), sums.end());
            std::fill(sums.begin(), sums.end(), 0.0);
            inGroup = 0;
        }
        if (++filled == tickFrames) {
            sumChannels(c, x);
            x.clear();
            filled = 0;
            if (++ticks % kSlotTicks == 0)
                closeSlot(c);
            // The oscillator on to the next tick, as sumTick() turns it.
            for (qint64 g = 0; g < tickFrames / decimation; ++g)
                c.osc = mul(c.osc, c.step);
            c.osc /= std::abs(c.osc);
        }
    }
    sumChannels(c, x);
    if ((ticks % kSlotTicks) * tickFrames + filled - inGroup > 0)
        closeSlot(c);
    estimate(c, frames);
}

// Each tick's phasors start on the followed phase itself, so that no error
// builds up over an hour, and turn at the tick's mean frequency; the hum's
// amplitude for the tick is the slots' average at the tick's centre, between
// the two slots around it.
void HumFilter::startTick()
{
    const double from = phaseAt(tick) + correctionAt(tick * tickFrames),
                 to = phaseAt(tick + 1) + correctionAt((tick + 1) * tickFrames);
    const std::size_t nh = removed.size(), out = std::size_t(channels) * nh;
    humPhasor.resize(nh);
    humStep.resize(nh);
    for (std::size_t h = 0; h < nh; ++h) {
        humPhasor[h] = std::polar(1.0, removed[h] * from);
        humStep[h] = std::polar(1.0, removed[h] * (to - from) / tickFrames);
    }
    tickAmplitude.assign(out, 0);
    const std::size_t count = out == 0 ? 0 : amplitude.size() / out;
    if (count == 0)
        return;
    const Between b = between((double(tick) + 0.5) * tickFrames - 0.5, count);
    for (std::size_t j = 0; j < out; ++j) {
        const std::complex<float> x = amplitude[b.before * out + j], y = amplitude[b.after * out + j];
        tickAmplitude[j] = cd(x.real(), x.imag()) * (1 - b.on) + cd(y.real(), y.imag()) * b.on;
    }
}

void HumFilter::process(const double* data, qint64 frames, std::vector<double>& out)
{
    if (chosenMains == 0) {
        out.insert(out.end(), data, data + frames * channels);
        return;
    }
    const std::size_t nh = removed.size();
    std::size_t at = out.size();
    out.resize(at + std::size_t(frames * channels));
    for (qint64 i = 0; i < frames; ++i) {
        if (inTick == 0)
            startTick();
        // Summed in a local rather than in a member, which the compiler
        // would have to store and load again on every term.
        for (int c = 0; c < channels; ++c) {
            const cd* ac = tickAmplitude.data() + std::size_t(c) * nh;
            double sum = 0;
            for (std::size_t h = 0; h < nh; ++h)
                sum += ac[h].real() * humPhasor[h].real() - ac[h].imag() * humPhasor[h].imag();
            out[at] = data[i * channels + c] - sum;
            ++at;
        }
        for (std::size_t h = 0; h < nh; ++h)
            humPhasor[h] = mul(humPhasor[h], humStep[h]);
        if (++inTick == tickFrames) {
            inTick = 0;
            ++tick;
        }
    }
}

void HumFilter::finish(std::vector<double>& out) { (void)out; }

} // namespace exporter
