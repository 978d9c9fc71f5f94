// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ClickRepair.h"

#include "exporter/core/ArKernel.h"

#include <algorithm>
#include <cmath>

namespace exporter {

namespace {

constexpr qint64 kHop = 4096;
constexpr qint64 kLookahead = 2048;
constexpr qint64 kKeep = 2048;       // frames kept before the hop: the models' and the repairs' context
constexpr qint64 kModelBlock = 1024; // one detection model per block, fitted over twice that around it
constexpr int kDetectOrder = 16;
// The repair's model: about three times the stretch's length in order, at
// least 24 and at most 160, fitted on 512 known frames on each side (on the
// rendered songs 1024 for every stretch repaired no better, at twice the
// cost; as a further try, kept where it fills known stretches nearby the
// better, it pays: see repair). Now that the
// repair also weighs the recording, a model that carries more of the music
// across the stretch pays: at most 80, 0.757 of the clicks cut by 10 dB; 120,
// 0.771; 160, 0.777; 200, 0.776 (and above, too few known samples are left
// for measuring the interpolation's error nearby).
constexpr int kRepairOrderMin = 24;
constexpr int kRepairOrderMax = 160;
constexpr qint64 kRepairContext = 512;
// The interpolation's error is measured on this many known stretches on
// each side of the stretch, each this many frames further out than the one
// before. It chooses between the repair's tries (see repair), and one
// stretch on each side measured too little of the music for that: on the
// rendered songs 0.824 of the clicks cut by 10 dB with one, 0.827 with two,
// 0.828 with three, 0.826 with four, at the same error away from them.
constexpr int kTrials = 3;
// The longer models are tried where the repair's error on the known
// stretches stands above a third of the burst's energy (see repair).
constexpr double kLongerTry = 3;
constexpr qint64 kTrialGap = 8;
// The repair from the recorded samples as well (see interpolate): the
// model's error power weighed this many times against the burst's variance
// (1 and 6 each repaired fewer of the rendered songs' clicks). On those
// songs: 0.45 of the clicks cut by 10 dB by the interpolation alone; 0.53
// with the burst's variance taken sample by sample from the departures, and
// the estimate made only for quiet clicks; 0.64 with the variance following
// the click's onset and decay, made for every click; 0.72 with the
// detection order and the other channel below.
constexpr double kBurstTrust = 3;
// The burst's decay: its time constant (in samples, of its power) between
// these, measured on what the departures hold above this share of the
// interpolation's own error. Below 3 samples, a loud short click's last
// samples were trusted too much (a time constant of 0.5 repaired 0.714 of
// the clicks, 3 repaired 0.720, 5 repaired 0.718).
constexpr double kDecayMin = 3;
constexpr double kDecayMax = 64;
constexpr double kOwnShare = 0.5;
// The most a repair may take out of the recording, against the energy of
// the burst its envelope holds (see interpolate).
constexpr double kBeyondBurst = 4;
// The filter that carries the other channel's music over, two-sided, this
// many taps each way, fitted with a ridge of this share of the other
// channel's power on the diagonal. Where the other channel's music holds
// little above a few kilohertz (strings), a filter fitted without one has
// taps of +-40 that cancel on the music and raise whatever the other
// channel holds up there: a quiet click of its own that the detector let
// pass left this channel's repair 32 dB worse than the click it repaired
// (6 dB with the ridge; such a repair is still chosen when it fills the
// known stretches nearby the better). A ridge of 1e-3 caps that gain; on
// the rendered songs it took the clicks cut by 10 dB from 0.808 to 0.812
// (1e-2, 0.812; 1e-1, 0.804).
constexpr qint64 kCrossReach = 8;
constexpr double kCrossRidge = 1e-3;
// The most the recording is trusted over the model, so that the system
// stays well conditioned where recording and estimate agree.
constexpr double kBurstWeightMax = 1e12;
constexpr qint64 kLevelBlock = 32; // the local error level: the median of these blocks' mean
constexpr int kLevelSpan = 8;      // ... over this many blocks on each side
constexpr qint64 kMergeGap = 12;
// The repair's stretch grows over samples after it whose error under the
// repair's model stands this many times above the model's error level, at
// most twice. Since the repair keeps the recording where a click's burst has
// died away, a stretch grown over music costs little: on the rendered songs
// a second growth took the clicks cut by 10 dB from 0.727 to 0.757 at the
// same error away from them, a third gave 0.002 more for 0.6 dB of that
// error. With Normal's bar at 8.5, this bar at 4.5 rather than 5 took them
// from 0.782 to 0.790 at the same error away from the clicks; at 4, 0.795
// but 1.6 dB more of that error at Normal's bar of 9. Once the stretch's
// ends took in what the side clear of the click flags, and a repair that
// takes out more than its burst is not made, lower bars pay: at 4.5, 0.812
// of the clicks and 63.6 dB away from them; 4, 0.817 and 63.5 dB; 3.5,
// 0.820 and 62.2 dB; 3, 0.823 and 61.5 dB; 2.5, 0.820 and 61.2 dB (with a
// third growth at 3.5, 0.820 and 60.4 dB). But from 3.5 down a stretch
// also grows over music after a click that ends sharply, and changes
// samples that no click touched (16 beyond a 50-sample click in the tests);
// 4 does not.
constexpr double kUnexplained = 4;
constexpr int kGrowRounds = 2;
// An attack: the 6 ms after the stretch hold ten times the power of the 6 ms
// before it.
constexpr qint64 kAttackWindow = 256;
constexpr double kAttackRatio = 10.0;
// Telling a musical attack from a click (see ClickRepair::attack).
constexpr qint64 kBurstModel = 512;  // the model that whitens each channel, fitted on the 12 ms before the stretch
constexpr qint64 kBurstLevel = 256;  // ... and its error level, over the 6 ms before the stretch
constexpr double kOneSided = 10.0;   // a burst ten times stronger on one channel than the other
constexpr double kEqualBurst = 4.0;  // bursts within 6 dB on both channels come from one sound
constexpr qint64 kBeforeFrom = 1024; // the sound before an attack: 23 to 6 ms before the stretch,
constexpr qint64 kBeforeTo = 256;    // before a drum's first few milliseconds
constexpr qint64 kAfter = 512;       // the sound after the stretch: 12 ms
constexpr qint64 kEnvelopeBlock = 64;
constexpr double kBrighterAfter = 2.5; // 4 dB more of the steps between samples
constexpr double kLouderAfter = 4.0;   // 6 dB more power
constexpr double kSharp = 3.2;         // a click's sharpest step: 5 dB above the music's steps around it
constexpr double kSharpBoth = 8.0;     // 9 dB, for a burst on both channels
constexpr qint64 kWiden = 3;
// A stretch reaches back over the samples before its first flag, and on
// over those after its last, whose error from the side clear of it alone
// stands above the bar, this far at most: the detection model's order, as
// far as a click's first or last sample can spoil the other side's error.
constexpr qint64 kSideReach = kDetectOrder;
constexpr qint64 kMargin = kSideReach + kWiden + 1; // a stretch found in the next hop reaches back at most this far
// Below this error a sample is not a click, whatever the local level: 2^-13
// of full scale, 4 steps of 16 bits, is below hearing in any music.
constexpr double kErrorFloor = 1.0 / 8192;

// The prediction-error filter a[0..p] (a[0] = 1) of the autocorrelation r[0..p],
// by the Levinson-Durbin recursion. A little is added to r[0] so that a
// silent or pure-tone stretch still gives a stable filter.
std::vector<double> levinson(std::vector<double> r, int p)
{
    std::vector<double> a(std::size_t(p) + 1, 0.0), tmp(a.size());
    a[0] = 1;
    r[0] = r[0] * (1 + 1e-9) + 1e-20;
    double err = r[0];
    for (int i = 1; i <= p; ++i) {
        double acc = r[std::size_t(i)];
        for (int j = 1; j < i; ++j)
            acc += a[std::size_t(j)] * r[std::size_t(i - j)];
        const double k = -acc / err;
        tmp = a;
        for (int j = 1; j < i; ++j)
            a[std::size_t(j)] = tmp[std::size_t(j)] + k * tmp[std::size_t(i - j)];
        a[std::size_t(i)] = k;
        err *= (1 - k * k);
        if (err <= 0)
            break;
    }
    return a;
}

// The prediction-error filter a[0..p] (a[0] = 1) of the known samples on
// both sides of a stretch, by Burg's method (J. P. Burg, "Maximum entropy
// spectral analysis", 1967; S. M. Kay, "Modern Spectral Estimation", 1988,
// ch. 7), the two sides' forward and backward errors summed in each
// reflection coefficient. Unlike the autocorrelation method it assumes
// nothing outside the samples it is given, so the tonal music that the
// repair must carry across the stretch keeps its sharp lines; the estimate
// stays stable (every |k| < 1). The model's prediction error power goes to
// *power: the samples' mean square, times (1 - k^2) at each order.
std::vector<double> burg(const double* x0, qint64 n0, const double* x1, qint64 n1, int p, double* power)
{
    // Each side's forward errors f[n] and backward errors b[n - 1], for the
    // n that the next order sums over, kept side by side: F[i] = f[m + i] and
    // B[i] = b[m - 1 + i] at order m. Order m's update is then one step per
    // element, and the next order reads F from one element on: plain ranges,
    // whose sums and updates the shared kernel runs in vector registers.
    struct Side {
        std::vector<double> f, b;
        qint64 n;
    };
    Side sides[2] = {{{}, {}, n0}, {{}, {}, n1}};
    const double* xs[2] = {x0, x1};
    double e = 0;
    for (int s = 0; s < 2; ++s) {
        const double* x = xs[s];
        const qint64 n = sides[s].n;
        for (qint64 i = 0; i < n; ++i)
            e += x[i] * x[i];
        if (n > 1) {
            sides[s].f.assign(x + 1, x + n);
            sides[s].b.assign(x, x + n - 1);
        }
    }
    e /= double(std::max<qint64>(1, n0 + n1));
    std::vector<double> a(std::size_t(p) + 1, 0.0), prev;
    a[0] = 1;
    for (int m = 1; m <= p; ++m) {
        // Four sums of every fourth product each, so that they run side by
        // side.
        double num[4] = {}, den[4] = {};
        for (Side& side : sides)
            if (side.n > m)
                ar::addBurgSums(side.f.data() + (m - 1), side.b.data(), side.n - m, num, den);
        const double k = -2 * ((num[0] + num[1]) + (num[2] + num[3])) / ((den[0] + den[1]) + (den[2] + den[3]) + 1e-30);
        e *= 1 - k * k;
        prev = a;
        for (int i = 1; i <= m; ++i)
            a[std::size_t(i)] = prev[std::size_t(i)] + k * prev[std::size_t(m - i)];
        for (Side& side : sides)
            if (side.n > m)
                ar::burgUpdate(side.f.data() + (m - 1), side.b.data(), side.n - m, k);
    }
    *power = e;
    return a;
}

// A symmetric positive definite band matrix of half-bandwidth p, held as
// band[i][j - i] for j in [i, i + p], factored as G G^T (Cholesky) with the
// lower factor g[i][i - j] for j in [i - p, i]; the band's diagonal can be
// raised by a vector at each factorisation.
class BandedCholesky {
public:
    BandedCholesky(const std::vector<double>& band_, qint64 k_, int p_)
        : band(band_), g(band_.size(), 0.0), k(k_), p(p_), bw(std::size_t(p_) + 1)
    {
    }

    bool factor(const std::vector<double>* diagonal = nullptr)
    {
        for (qint64 i = 0; i < k; ++i) {
            for (qint64 j = std::max<qint64>(0, i - p); j <= i; ++j) {
                double acc = band[std::size_t(j) * bw + std::size_t(i - j)];
                if (i == j && diagonal)
                    acc += (*diagonal)[std::size_t(i)];
                for (qint64 m = std::max<qint64>(0, i - p); m < j; ++m)
                    acc -= G(i, m) * G(j, m);
                if (i == j) {
                    if (acc <= 0)
                        return false;
                    G(i, i) = std::sqrt(acc);
                } else {
                    G(i, j) = acc / G(j, j);
                }
            }
        }
        return true;
    }

    void solve(const std::vector<double>& b, std::vector<double>& x)
    {
        x.assign(static_cast<std::size_t>(k), 0.0);
        for (qint64 i = 0; i < k; ++i) {
            double acc = b[std::size_t(i)];
            for (qint64 m = std::max<qint64>(0, i - p); m < i; ++m)
                acc -= G(i, m) * x[std::size_t(m)];
            x[std::size_t(i)] = acc / G(i, i);
        }
        for (qint64 i = k - 1; i >= 0; --i) {
            double acc = x[std::size_t(i)];
            for (qint64 m = i + 1; m <= std::min(k - 1, i + p); ++m)
                acc -= G(m, i) * x[std::size_t(m)];
            x[std::size_t(i)] = acc / G(i, i);
        }
    }

private:
    double& G(qint64 i, qint64 j) { return g[std::size_t(i) * bw + std::size_t(i - j)]; }

    const std::vector<double>& band;
    std::vector<double> g;
    qint64 k;
    int p;
    std::size_t bw;
};

} // namespace

ClickRepair::ClickRepair(ClickStrength strength, int sampleRate, int channels_)
    : channels(channels_), maxStretch(std::max(8, int(std::lround(sampleRate * 0.0025)))),
      buffer(std::size_t(channels_)), doneUntil(std::size_t(channels_), 0), hopFound(std::size_t(channels_))
{
    // Light repairs only the plain clicks; Strong also the small ones among
    // busy music, at a higher risk of touching a sound that is no click.
    // Normal's bar on the rendered songs: at 9.5, 0.720 of the clicks cut by
    // 10 dB and 74 dB of signal to error away from them; at 9, 0.727 and
    // 65 dB; at 8, 0.740 and 55 dB, from drum hits taken for clicks. With
    // the tail's bar at 4.5 (below), 8.5 cuts 0.790 at 62.5 dB, against
    // 0.785 at 62.6 dB for 9: the error away from the clicks there is one
    // drum hit on both channels, taken for a click at either bar.
    switch (strength) {
    case ClickStrength::Light: threshold = 13; break;
    case ClickStrength::Strong: threshold = 8; break;
    default: threshold = 8.5; break;
    }
}

void ClickRepair::process(const double* data, qint64 frames, std::vector<double>& out)
{
    for (int c = 0; c < channels; ++c) {
        std::vector<double>& b = buffer[std::size_t(c)];
        const std::size_t old = b.size();
        b.resize(old + std::size_t(frames));
        for (qint64 i = 0; i < frames; ++i)
            b[old + std::size_t(i)] = data[i * channels + c];
    }
    received += frames;
    while (received - analysed >= kHop + kLookahead) {
        runHop(analysed + kHop, false);
        release(analysed - kMargin, out);
    }
}

void ClickRepair::finish(std::vector<double>& out)
{
    while (analysed < received)
        runHop(std::min(analysed + kHop, received), true);
    release(received, out);
}

void ClickRepair::release(qint64 upTo, std::vector<double>& out)
{
    if (upTo <= emitted)
        return;
    const std::size_t old = out.size();
    out.resize(old + std::size_t((upTo - emitted) * channels));
    double* o = out.data() + old;
    for (qint64 f = emitted; f < upTo; ++f)
        for (int c = 0; c < channels; ++c)
            *o++ = at(c, f);
    emitted = upTo;
    // Keep what the next hop's models and repairs look back on.
    const qint64 keepFrom = std::min(emitted, std::max<qint64>(0, analysed - kKeep));
    if (keepFrom - bufferStart >= kHop) {
        for (std::vector<double>& b : buffer)
            b.erase(b.begin(), b.begin() + std::ptrdiff_t(keepFrom - bufferStart));
        bufferStart = keepFrom;
    }
}

void ClickRepair::runHop(qint64 hopEnd, bool last)
{
    struct Found {
        Stretch s;
        int channel;
    };
    std::vector<Found> all;
    // The hop sees as far ahead as its look-ahead, never further, so that the
    // output does not depend on how the track is cut into blocks.
    horizon = last ? received : std::min(received, hopEnd + kLookahead);
    // A drum's hit is one sound on both channels, but its two halves need
    // not pass the same tests: a stretch that overlaps an attack found on
    // either channel is left too.
    attacks.clear();
    // Every channel's stretches are found before any is repaired: the repair
    // of one channel leans on the other where that one has no damage of its
    // own.
    for (int c = 0; c < channels; ++c) {
        hopFound[std::size_t(c)].clear();
        detect(c, analysed, hopEnd, last, hopFound[std::size_t(c)]);
    }
    for (int c = 0; c < channels; ++c) {
        std::vector<Stretch>& found = hopFound[std::size_t(c)];
        for (Stretch& s : found) {
            const bool inAttack = std::any_of(attacks.begin(), attacks.end(),
                                              [&](const Stretch& a) { return a.start < s.end && s.start < a.end; });
            if (!inAttack && repair(c, s, last))
                all.push_back({s, c});
        }
    }
    // A click on both channels is one click.
    std::sort(all.begin(), all.end(), [](const Found& a, const Found& b) { return a.s.start < b.s.start; });
    for (const Found& f : all) {
        if (f.s.start < lastClickEnd)
            continue;
        clicks.insert(std::upper_bound(clicks.begin(), clicks.end(), f.s.start), f.s.start);
        lastClickEnd = f.s.end;
    }
    analysed = hopEnd;
}

void ClickRepair::detect(int channel, qint64 from, qint64 to, bool last, std::vector<Stretch>& found)
{
    const int p = kDetectOrder;
    const qint64 r0 = std::max(bufferStart, from - kLevelBlock * (kLevelSpan + 1) - p);
    const qint64 r1 = std::min(horizon, to + kLevelBlock * (kLevelSpan + 1) + maxStretch + p);
    if (r1 - r0 < 2 * qint64(p))
        return;
    const double* x = &at(channel, bufferStart);
    auto X = [&](qint64 f) { return x[f - bufferStart]; };

    // The smaller of the forward and the backward prediction error, sample by
    // sample, each block with its own model.
    std::vector<double> d(std::size_t(r1 - r0), 0.0);
    std::vector<double> win;
    const qint64 firstBlock = r0 / kModelBlock;
    std::vector<std::vector<double>> models; // each block's, kept for the stretches' ends
    for (qint64 b0 = firstBlock * kModelBlock; b0 < r1; b0 += kModelBlock) {
        models.emplace_back();
        const qint64 w0 = std::max(bufferStart, b0 - kModelBlock / 2);
        const qint64 w1 = std::min(horizon, b0 + kModelBlock + kModelBlock / 2);
        if (w1 - w0 <= p)
            continue;
        const std::size_t wn = std::size_t(w1 - w0);
        if (hann.size() != wn) {
            hann.resize(wn);
            for (std::size_t i = 0; i < wn; ++i)
                hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(wn));
        }
        win.resize(wn);
        for (std::size_t i = 0; i < wn; ++i)
            win[i] = X(w0 + qint64(i)) * hann[i];
        std::vector<double> r(std::size_t(p) + 1, 0.0);
        ar::addAutocorrelation(win.data(), w1 - w0, p, r.data());
        models.back() = levinson(r, p);
        const std::vector<double>& a = models.back();
        const double* c = a.data();
        const qint64 n0 = std::max(b0, r0), n1 = std::min(b0 + kModelBlock, r1);
        // Where both sides are there, all at once.
        const qint64 i0 = std::max(n0, bufferStart + p), i1 = std::min(n1, horizon - p);
        if (i1 > i0)
            ar::smallerPredictionError(x + (i0 - bufferStart), i1 - i0, c, p, &d[std::size_t(i0 - r0)]);
        for (qint64 n = n0; n < n1; ++n) {
            if (n >= i0 && n < i1)
                continue;
            const bool hasPast = n - p >= bufferStart;
            const bool hasFuture = n + p < horizon;
            double ef = X(n), eb = X(n);
            if (hasPast)
                for (int i = 1; i <= p; ++i)
                    ef += a[std::size_t(i)] * X(n - i);
            if (hasFuture)
                for (int i = 1; i <= p; ++i)
                    eb += a[std::size_t(i)] * X(n + i);
            double v = 0;
            if (hasPast && hasFuture)
                v = std::min(std::abs(ef), std::abs(eb));
            else if (hasPast && last)
                v = std::abs(ef); // the track's last samples: only the past can speak for them
            else if (hasFuture && n < p)
                v = std::abs(eb); // the track's first samples: only the future
            d[std::size_t(n - r0)] = v;
        }
    }

    // The local error level.
    const qint64 blocks = (r1 - r0 + kLevelBlock - 1) / kLevelBlock;
    std::vector<double> level(static_cast<std::size_t>(blocks)), sigma(static_cast<std::size_t>(blocks));
    for (qint64 j = 0; j < blocks; ++j) {
        const qint64 s0 = j * kLevelBlock, s1 = std::min(s0 + kLevelBlock, r1 - r0);
        double sum = 0;
        for (qint64 i = s0; i < s1; ++i)
            sum += d[std::size_t(i)];
        level[std::size_t(j)] = sum / double(s1 - s0);
    }
    ar::slidingMedian(level.data(), blocks, kLevelSpan, sigma.data());
    auto flagged = [&](qint64 n) {
        const double v = d[std::size_t(n - r0)];
        return v > kErrorFloor && v > threshold * sigma[std::size_t((n - r0) / kLevelBlock)];
    };

    // The smaller of the two errors misses a click's first samples when the
    // burst after them happens to predict them backwards, and its last ones
    // when the burst before them happens to predict them forwards. But
    // before the first flag the past is clear of the click, and after the
    // last the future is: there the error from that side alone is asked.
    auto sideFlagged = [&](qint64 n, bool forward) {
        const std::vector<double>& a = models[std::size_t(n / kModelBlock - firstBlock)];
        if (a.empty() || (forward ? n - p < bufferStart : n + p >= horizon))
            return false;
        double e = X(n);
        for (int i = 1; i <= p; ++i)
            e += a[std::size_t(i)] * X(forward ? n - i : n + i);
        return std::abs(e) > kErrorFloor && std::abs(e) > threshold * sigma[std::size_t((n - r0) / kLevelBlock)];
    };
    qint64& done = doneUntil[std::size_t(channel)];
    for (qint64 n = std::max({from, r0, done}); n < std::min(to, r1); ++n) {
        if (!flagged(n))
            continue;
        qint64 lastFlag = n;
        for (qint64 m = n + 1; m < r1 && m - lastFlag <= kMergeGap; ++m)
            if (flagged(m))
                lastFlag = m;
        const Stretch s{std::max({n - kWiden, emitted, qint64(0)}), std::min(lastFlag + 1 + kWiden, horizon), n};
        const qint64 before = done; // the end of the stretch before, and its gap
        done = std::max(done, lastFlag + 1 + kMergeGap);
        // The attack tests below look at the stretch as the detector found
        // it; the repair takes in its ends as well. (Tests on the widened
        // stretch took a sharper step for a click's, and left fewer drum
        // hits alone.)
        qint64 first = n, end = lastFlag + 1;
        for (qint64 m = n - 1; m >= std::max({n - kSideReach, before, r0, emitted + kWiden}); --m)
            if (sideFlagged(m, true))
                first = m;
        for (qint64 m = lastFlag + 1; m < std::min(r1, lastFlag + 1 + kSideReach); ++m)
            if (sideFlagged(m, false))
                end = m + 1;
        const Stretch wide{std::max({first - kWiden, emitted, qint64(0)}), std::min(end + kWiden, horizon), first};
        // Long damage is left as it was, and so is the rest of it, a
        // scratch's tail. A musical attack is left too, but what is flagged
        // after it is asked again: a drum's rattle fails the tests as the
        // hit did, while a click just after a hit is a click. (Leaving the
        // 6 ms after every attack unlooked at missed such clicks, and more
        // of them the lower the bar.)
        if (s.end - s.start > maxStretch) {
            done = std::max(done, s.end + kAttackWindow);
        } else if (attack(channel, s)) {
            attacks.push_back(s);
        } else {
            found.push_back(wide.end - wide.start <= maxStretch ? wide : s);
            done = std::max(done, found.back().end - kWiden + kMergeGap);
        }
        n = std::max(lastFlag + kMergeGap, done - 1);
    }
}

// An attack against a click. The detector's statistic cannot tell them apart:
// a drum's stick noise, a few milliseconds into the hit, is as unpredictable
// from both sides as a click. What tells them apart is the sound around the
// stretch and the other channel (on a record a click often hits one groove
// wall more than the other). The test follows the model of a click in
// S. J. Godsill and P. J. W. Rayner, "Digital Audio Restoration", Springer
// 1998, ch. 5 (a short burst added to music that goes on as before) and the
// cues of onset detection in J. P. Bello et al., "A Tutorial on Onset
// Detection in Music Signals", IEEE Trans. Speech and Audio Processing
// 13(5), 2005 (an onset raises the signal's energy and its high-frequency
// content, and the new sound keeps them up). On the bench's rendered drum, piano, guitar and
// string songs it took the frames changed in click-free music from 0.025%
// to 0.001%, and the error away from the clicks from -38 to -64 dB, for
// about the same share of clicks repaired.
//
// - The start of a much louder sound is an attack (louderAfter), unless the
//   burst is on one channel only while the sound grows on both: a click
//   just before a hit.
// - A stretch with no sharp step (its largest step between samples not well
//   above the steps of the music around it) is no click: a click is a sharp
//   broadband burst, and what the detector flags without one is the
//   unexpected turn of a plucked string or a new note.
// - A burst of about the same strength on both channels is one sound; it is
//   an attack when the sound after it is brighter (more of the steps between
//   samples) or louder than before the attack began, on either channel, or
//   when it is only moderately sharp. A click on both channels at the start
//   of a hit is left, rather than dulling every hit.
bool ClickRepair::attack(int channel, const Stretch& s)
{
    const bool room
        = s.start - std::max(kBurstModel + kDetectOrder, kBeforeFrom + 1) >= bufferStart && s.end + kAfter <= horizon;
    const bool stereo = channels == 2 && room;
    const int other = 1 - channel;
    if (louderAfter(channel, s))
        return !(stereo && louderAfter(other, s) && burst(channel, s) > kOneSided * burst(other, s));
    if (!room)
        return false;
    const double step = sharpestStep(channel, s);
    const double around
        = 0.5 * (envelope(channel, s.start - kAfter, s.start, true) + envelope(channel, s.end, s.end + kAfter, true));
    if (step < kSharp * around)
        return true;
    if (!stereo)
        return false;
    const double ratio = burst(channel, s) / burst(other, s);
    if (ratio > kEqualBurst || ratio < 1 / kEqualBurst)
        return false;
    if (step < kSharpBoth * around)
        return true;
    auto rise = [&](int c, bool steps) {
        return envelope(c, s.end, s.end + kAfter, steps)
               / envelope(c, s.start - kBeforeFrom, s.start - kBeforeTo, steps);
    };
    return rise(channel, true) > kBrighterAfter || rise(other, true) > kBrighterAfter
           || rise(channel, false) > kLouderAfter;
}

// The median over 64-frame blocks of the mean square of the samples, or of
// the steps between them: a click's tail or another click in the window
// does not move it, the sustained sound of a hit does.
double ClickRepair::envelope(int channel, qint64 from, qint64 to, bool steps)
{
    std::vector<double> blocks;
    for (qint64 b = from; b + kEnvelopeBlock <= to; b += kEnvelopeBlock) {
        double sum = 0;
        for (qint64 n = b; n < b + kEnvelopeBlock; ++n) {
            const double v = steps ? at(channel, n) - at(channel, n - 1) : at(channel, n);
            sum += v * v;
        }
        blocks.push_back(sum / double(kEnvelopeBlock));
    }
    std::nth_element(blocks.begin(), blocks.begin() + std::ptrdiff_t(blocks.size() / 2), blocks.end());
    return blocks[blocks.size() / 2] + 1e-24;
}

double ClickRepair::sharpestStep(int channel, const Stretch& s)
{
    double most = 0;
    for (qint64 n = s.start; n < s.end; ++n) {
        const double d = at(channel, n) - at(channel, n - 1);
        most = std::max(most, d * d);
    }
    return most;
}

// How far the stretch stands out of the channel: the largest squared error
// of a predictor fitted to the sound before it, against the mean over the
// 6 ms before it.
double ClickRepair::burst(int channel, const Stretch& s)
{
    const int p = kDetectOrder;
    static const std::vector<double> window = [] {
        std::vector<double> h(static_cast<std::size_t>(kBurstModel));
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(kBurstModel));
        return h;
    }();
    const qint64 w0 = s.start - kBurstModel;
    std::vector<double> w(static_cast<std::size_t>(kBurstModel));
    for (qint64 i = 0; i < kBurstModel; ++i)
        w[std::size_t(i)] = at(channel, w0 + i) * window[std::size_t(i)];
    std::vector<double> r(std::size_t(p) + 1, 0.0);
    ar::addAutocorrelation(w.data(), kBurstModel, p, r.data());
    const std::vector<double> a = levinson(r, p);
    auto error = [&](qint64 n) {
        double e = at(channel, n);
        for (int i = 1; i <= p; ++i)
            e += a[std::size_t(i)] * at(channel, n - i);
        return e * e;
    };
    double level = 0, peak = 0;
    for (qint64 n = s.start - kBurstLevel; n < s.start; ++n)
        level += error(n);
    for (qint64 n = s.start; n < s.end; ++n)
        peak = std::max(peak, error(n));
    return peak / (level / double(kBurstLevel) + 1e-24);
}

bool ClickRepair::louderAfter(int channel, const Stretch& s)
{
    const qint64 b0 = std::max(bufferStart, s.start - kAttackWindow), a1 = std::min(horizon, s.end + kAttackWindow);
    if (s.start - b0 < kAttackWindow / 4 || a1 - s.end < kAttackWindow / 4)
        return false; // the track's edge: no room to tell
    double before = 0, after = 0;
    for (qint64 i = b0; i < s.start; ++i)
        before += at(channel, i) * at(channel, i);
    for (qint64 i = s.end; i < a1; ++i)
        after += at(channel, i) * at(channel, i);
    return after / double(a1 - s.end) > kAttackRatio * before / double(s.start - b0);
}

// Most of what one channel of a stereo record holds is in the other channel
// too (an instrument in the middle, or panned, or its reverberation), so the
// other channel, through a short two-sided least-squares (Wiener) filter
// fitted on the known sound around the stretch, predicts much of the music
// the click hides. What that prediction leaves is then all the AR repair has
// to fill in. Written to reference over the repair's neighbourhood
// [s.start - kRepairContext, s.end + kRepairContext), cut to what the buffer
// holds; false where the other channel cannot be used: a mono track, too
// little sound around, or damage of its own within reach of the filter.
bool ClickRepair::otherChannel(int channel, const Stretch& s, std::vector<double>& reference)
{
    if (channels != 2)
        return false;
    const int other = 1 - channel;
    const qint64 q = kCrossReach;
    const qint64 l0 = std::max(bufferStart, s.start - kRepairContext);
    const qint64 r1 = std::min(horizon, s.end + kRepairContext);
    if (l0 - q < bufferStart || r1 + q > horizon)
        return false;
    for (const Stretch& o : hopFound[std::size_t(other)])
        if (o.start < s.end + q && s.start - q < o.end)
            return false;
    // The normal equations R h = c of the filter h[-q..q], over the known
    // frames whose filter input lies clear of the stretch, with the ridge
    // (which also keeps a silent channel's system solvable).
    constexpr int n = int(2 * kCrossReach + 1);
    double R[n][n] = {}, c[n] = {}, G[n][n] = {}, h[n];
    auto add = [&](qint64 from, qint64 to) {
        for (qint64 f = from; f < to; ++f) {
            const double* o = &at(other, f - q);
            const double x = at(channel, f);
            for (int j = 0; j < n; ++j) {
                c[j] += x * o[j];
                for (int l = j; l < n; ++l)
                    R[j][l] += o[j] * o[l];
            }
        }
    };
    add(l0, s.start - q);
    add(s.end + q, r1);
    double trace = 0;
    for (int j = 0; j < n; ++j)
        trace += R[j][j];
    for (int j = 0; j < n; ++j)
        R[j][j] += kCrossRidge * trace / n + 1e-30;
    // Cholesky, R = G G^T, then the two triangular solves.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double acc = R[j][i];
            for (int m = 0; m < j; ++m)
                acc -= G[i][m] * G[j][m];
            if (i == j) {
                if (acc <= 0)
                    return false;
                G[i][i] = std::sqrt(acc);
            } else {
                G[i][j] = acc / G[j][j];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        double acc = c[i];
        for (int m = 0; m < i; ++m)
            acc -= G[i][m] * h[m];
        h[i] = acc / G[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double acc = h[i];
        for (int m = i + 1; m < n; ++m)
            acc -= G[m][i] * h[m];
        h[i] = acc / G[i][i];
    }
    reference.assign(static_cast<std::size_t>(r1 - l0), 0.0);
    for (qint64 f = l0; f < r1; ++f) {
        const double* o = &at(other, f - q);
        double acc = 0;
        for (int j = 0; j < n; ++j)
            acc += h[j] * o[j];
        reference[std::size_t(f - l0)] = acc;
    }
    return true;
}

bool ClickRepair::repair(int channel, Stretch& s, bool last)
{
    // A click's tail can fade below the detector's bar while it still stands
    // far above what the music's model leaves unexplained; left among the
    // known samples, it drags the interpolation with it. So the stretch grows
    // over the samples after it that the repair's own model cannot explain,
    // and is filled in again from the sound as recorded, until the samples
    // after it are music.
    std::vector<double> y;
    double trialError = 1e300;
    for (int round = 0;; ++round) {
        qint64 unexplained = 0;
        if (!interpolate(channel, s, last, round, y, unexplained, nullptr, &trialError, 0, kRepairContext))
            return false;
        if (!grows(s, round, unexplained))
            break;
        s.end = std::min(unexplained + kWiden, horizon);
    }
    // Then the same with the other channel's prediction taken out first;
    // whichever of the two fills known stretches nearby the better repairs
    // this one (the other channel helps where it holds the same music, and
    // is no help where it holds different music, or the music's other part).
    const double ownBurst = burstEnergy;
    std::vector<double> reference, y2;
    double crossError = 0;
    qint64 unexplained = 0;
    if (otherChannel(channel, s, reference)
        && interpolate(channel, s, last, kGrowRounds, y2, unexplained, &reference, &crossError, 0, kRepairContext)
        && crossError < trialError) {
        y.swap(y2);
        trialError = crossError;
    }
    // The model that the stretch's length asks for is not always the one
    // that carries this music across it best: sustained tones (strings, an
    // organ's chord) hold lines that the longest model, and one fitted on
    // more of the sound around, carries further. So that model, on 512 and
    // on 1024 frames each side, is tried as well where the repair so far
    // leaves an error not far below the burst, and the try that fills the
    // known stretches nearby the best is kept, by the same measure as above.
    // (Where the burst is far above that error the repair cuts the click
    // well already, and the longer models, which cost several times the
    // short one, are not worth their time.) On the rendered songs the clicks
    // cut by 10 dB went from 0.817 to 0.826, at the same 63.5 dB of signal
    // to error away from them, and the whole clean-up ran at 213 times real
    // time against 238. Trying them on every stretch, and the short model on
    // 1024 frames too, gave 0.828 at 129 times real time; where the error is
    // above a tenth of the burst, 0.828 at 204; a fifth, 0.825 at 212; a
    // third, 0.825 at 215; the error itself, 0.823 at 219. The longest model
    // alone on 512 frames, on every stretch, gave 0.822, and with the other
    // channel's prediction taken out as well 0.821; a longest model of 120
    // or 240, 0.819 and 0.820.
    if (trialError * kLongerTry >= ownBurst) {
        const bool shortest
            = std::clamp<qint64>(3 * (s.end - s.start), kRepairOrderMin, kRepairOrderMax) < kRepairOrderMax;
        for (const qint64 context : {kRepairContext, 2 * kRepairContext}) {
            double error = 0;
            if ((shortest || context != kRepairContext)
                && interpolate(channel, s, last, kGrowRounds, y2, unexplained, nullptr, &error, kRepairOrderMax,
                               context)
                && error < trialError) {
                y.swap(y2);
                trialError = error;
            }
        }
    }
    for (std::size_t i = 0; i < y.size(); ++i)
        at(channel, s.start + qint64(i)) = y[i];
    return true;
}

bool ClickRepair::grows(const Stretch& s, int round, qint64 unexplained) const
{
    return unexplained > s.end && round < kGrowRounds
           && std::min(unexplained + kWiden, horizon) - s.start <= maxStretch;
}

bool ClickRepair::interpolate(int channel, const Stretch& s, bool last, int round, std::vector<double>& y,
                              qint64& unexplained, const std::vector<double>* reference, double* trialError, int order,
                              qint64 context)
{
    *trialError = 1e300;
    burstEnergy = 0;
    const qint64 k = s.end - s.start;
    const qint64 l0 = std::max(bufferStart, s.start - context);
    const qint64 r1 = std::min(horizon, s.end + context);
    const qint64 left = s.start - l0, right = r1 - s.end;
    if (!last && right < context)
        return false; // cannot happen with the look-ahead; kept for safety
    const int p = int(std::min<qint64>(order > 0 ? order : std::clamp<qint64>(3 * k, kRepairOrderMin, kRepairOrderMax),
                                       (left + right) / 4));
    if (p < 2 || std::max(left, right) < p)
        return false;

    std::vector<double> v(std::size_t(r1 - l0));
    for (qint64 i = l0; i < r1; ++i)
        v[std::size_t(i - l0)] = at(channel, i) - (reference ? (*reference)[std::size_t(i - l0)] : 0.0);
    // The model, from the sound on both sides of the stretch.
    double errorPower = 0;
    const std::vector<double> a = burg(v.data(), left, v.data() + left + k, right, p, &errorPower);

    // The neighbourhood, turned around when there is too little before the
    // stretch (the track's start): the backward predictor of a stationary
    // model has the forward one's coefficients.
    const bool reversed = left < p;
    if (reversed)
        std::reverse(v.begin(), v.end());
    const qint64 L = qint64(v.size());
    const qint64 u0 = reversed ? r1 - s.end : left;
    const qint64 u1 = u0 + k;
    const qint64 t1 = std::min(u1 + p, L); // the errors minimised: [u0, t1)
    auto A = [&](qint64 l) { return l >= 0 && l <= p ? a[std::size_t(l)] : 0.0; };

    // Normal equations, banded: band[i][j - i] for j in [i, i + p].
    const std::size_t bw = std::size_t(p) + 1;
    std::vector<double> band(std::size_t(k) * bw, 0.0);
    if (t1 == u1 + p) {
        std::vector<double> ra(bw, 0.0);
        for (std::size_t m = 0; m < bw; ++m) {
            for (std::size_t l = 0; l + m < bw; ++l)
                ra[m] += a[l] * a[l + m];
        }
        for (qint64 i = 0; i < k; ++i) {
            for (qint64 m = 0; m <= p && i + m < k; ++m)
                band[std::size_t(i) * bw + std::size_t(m)] = ra[std::size_t(m)];
        }
    } else {
        for (qint64 i = 0; i < k; ++i) {
            for (qint64 m = 0; m <= p && i + m < k; ++m) {
                double acc = 0;
                for (qint64 n = u0 + i + m; n <= std::min(u0 + i + p, t1 - 1); ++n)
                    acc += A(n - u0 - i) * A(n - u0 - i - m);
                band[std::size_t(i) * bw + std::size_t(m)] = acc;
            }
        }
    }
    // The right-hand side for the samples [h0, h0 + k) taken as unknown: the
    // prediction errors of the others alone.
    // The sums run over plain ranges of samples with the filter turned
    // around (ar[m] = a[p - m], so a[n - j] = ar[j - n + p]), which the
    // compiler can vectorise.
    const std::vector<double> ar(a.rbegin(), a.rend());
    const double* r = ar.data() + p;
    auto knownErrors = [&](qint64 h0, std::vector<double>& b) {
        const qint64 h1 = h0 + k;
        b.assign(static_cast<std::size_t>(k), 0.0);
        for (qint64 n = h0; n < std::min(h1 + p, L); ++n) {
            double e = 0;
            for (qint64 j = std::max<qint64>(0, n - p); j < std::min(h0, n + 1); ++j)
                e += r[j - n] * v[std::size_t(j)];
            for (qint64 j = std::max(h1, n - p); j <= n; ++j)
                e += r[j - n] * v[std::size_t(j)];
            for (qint64 i = std::max(h0, n - p); i < std::min(h1, n + 1); ++i)
                b[std::size_t(i - h0)] -= r[i - n] * e;
        }
    };
    std::vector<double> rhs;
    knownErrors(u0, rhs);

    BandedCholesky cholesky(band, k, p);
    if (!cholesky.factor())
        return false;
    cholesky.solve(rhs, y);
    // Whether the samples after the stretch are explained is asked of the
    // plain interpolation: the estimate below may follow a tail left out of
    // the stretch too closely to show it.
    const std::vector<double> plain = y;
    // The repair in the track's order and level, which is not made where it
    // would go beyond full scale.
    auto finished = [&] {
        if (reversed)
            std::reverse(y.begin(), y.end());
        for (qint64 i = 0; i < k; ++i) {
            double& yi = y[std::size_t(i)];
            if (reference)
                yi += (*reference)[std::size_t(left + i)];
            if (!std::isfinite(yi) || std::abs(yi) > 1.0)
                return false;
        }
        return true;
    };
    if (!reversed) {
        // The model's error level on the known sound before the stretch (after
        // it, a tail not yet taken in would raise it), and the last sample after
        // the stretch whose error, with the stretch filled in, stands far above
        // that level.
        std::vector<double> filled(v);
        std::copy(plain.begin(), plain.end(), filled.begin() + std::ptrdiff_t(u0));
        auto error = [&](qint64 n) {
            double e = 0;
            for (qint64 m = n - p; m <= n; ++m)
                e += r[m - n] * filled[std::size_t(m)];
            return e;
        };
        double power = 0;
        for (qint64 n = p; n < u0; ++n) {
            const double e = error(n);
            power += e * e;
        }
        const double bar = std::max(kErrorFloor, kUnexplained * std::sqrt(power / double(std::max<qint64>(1, u0 - p))));
        for (qint64 n = u1; n < std::min(L, u1 + std::max(k, kMergeGap)); ++n)
            if (std::abs(error(n)) > bar)
                unexplained = l0 + n + 1;
    }
    // A stretch that is to grow is filled in again; until then the plain
    // interpolation is all it needs.
    if (grows(s, round, unexplained))
        return finished();

    // How far the plain interpolation strays on this music, measured where
    // the answer is known: stretches of the same length among the known
    // samples on each side, from as far from the click as the model reaches
    // on out, filled in by the same equations (the same factor).
    double plainError = 0;
    int trials = 0;
    if (t1 == u1 + p) {
        std::vector<double> b, x;
        for (int j = 0; j < 2 * kTrials; ++j) {
            const qint64 out = qint64(j / 2) * (k + kTrialGap);
            const qint64 h0 = j % 2 == 0 ? u0 - p - k - out : u1 + p + out;
            if (h0 < p || h0 + k + 2 * qint64(p) > L)
                continue;
            knownErrors(h0, b);
            cholesky.solve(b, x);
            for (qint64 i = 0; i < k; ++i) {
                const double d = x[std::size_t(i)] - v[std::size_t(h0 + i)];
                plainError += d * d;
            }
            ++trials;
        }
    }
    if (trials == 0 || reversed)
        return finished(); // a track's edge: no room to measure, the interpolation stays
    *trialError = plainError / double(trials);

    // A click that is small beside that error (a quiet click over loud
    // music that the model carries badly, a low note's slow drift across
    // the stretch) is not repaired by the interpolation at all. But the
    // stretch's recorded samples are not lost: they are the music plus a
    // burst of noise, and where the burst is small they say more about the
    // music than the model. The estimate that weighs the two is the one of
    // Godsill and Rayner's Bayesian restoration (S. J. Godsill and P. J. W.
    // Rayner, "A Bayesian approach to the restoration of degraded audio
    // signals", IEEE Trans. Speech and Audio Processing 3(4), 1995; "Digital
    // Audio Restoration", 1998, ch. 9): with the burst's variance s_i^2 at
    // each sample and the model's error power s_e^2, the x that minimises
    //   |A x|^2 + sum_i (c s_e^2 / s_i^2) (x_i - y_i)^2,
    // that is (A_u^T A_u + W) x = -A_u^T A_k x_k + W y, W = diag(c s_e^2 / s_i^2).
    // The burst's variance is not known. A click is a sharp onset and a
    // decay, so it is taken as nothing before the onset and an exponential
    // decay from there, s_i^2 = B exp(-(i - i0) / tau), as the click model
    // of Godsill and Rayner (1998, ch. 5) has it: a burst's samples come
    // from one envelope, and no single sample of it sets its own variance.
    // The onset i0 is the sample with the largest departure of the
    // recording from the plain interpolation up to the first flagged one
    // (the interpolation is at its surest there, next to the known
    // samples), B that departure's square, and tau the mean distance from
    // the onset of what the later departures hold above the interpolation's
    // own error (the first moment of an exponential is its time constant).
    // So a loud click's burst keeps the recording out of its repair, however
    // much of it looks like music, and where the plain interpolation strays
    // far from the recording in the middle of a quiet click (loud, busy
    // music) the recording is what is kept.
    const double own = std::max(plainError / double(trials * k), 1e-24);
    std::vector<double> d2(static_cast<std::size_t>(k));
    for (qint64 i = 0; i < k; ++i) {
        const double d = v[std::size_t(u0 + i)] - plain[std::size_t(i)];
        d2[std::size_t(i)] = d * d;
    }
    qint64 i0 = 0;
    for (qint64 i = 1; i <= std::min(k - 1, s.onset - s.start); ++i)
        if (d2[std::size_t(i)] > d2[std::size_t(i0)])
            i0 = i;
    const double peak = d2[std::size_t(i0)];
    double held = 0, moment = 0;
    for (qint64 i = i0; i < k; ++i) {
        const double e = std::max(0.0, d2[std::size_t(i)] - kOwnShare * own);
        held += e;
        moment += e * double(i - i0);
    }
    const double tau = std::clamp(held > 0 ? moment / held : 0.0, kDecayMin, kDecayMax);
    std::vector<double> weight(static_cast<std::size_t>(k)), target(static_cast<std::size_t>(k));
    double decay = 1;
    const double step = std::exp(-1 / tau);
    double bursts = 0; // the burst's whole energy, as the envelope has it
    for (qint64 i = 0; i < k; ++i) {
        const double burst = i < i0 ? 0.0 : peak * decay;
        bursts += burst;
        if (i >= i0)
            decay *= step;
        // Where there is no burst, the recording is the estimate: it stays
        // as recorded.
        const double w = burst > 0 ? std::min(kBurstTrust * errorPower / burst, kBurstWeightMax) : kBurstWeightMax;
        weight[std::size_t(i)] = w;
        target[std::size_t(i)] = rhs[std::size_t(i)] + w * v[std::size_t(u0 + i)];
    }
    // The weights only raise a positive definite matrix's diagonal; should
    // rounding still defeat the factorisation, the plain interpolation
    // stands.
    if (cholesky.factor(&weight))
        cholesky.solve(target, y);
    else
        y = plain;
    // A repair that takes out far more than the burst its envelope allows is
    // one the model cannot make: the stretch holds a sound that is not there
    // on either side of it (a string plucked at the click), and the
    // estimate would put the model's guess in its place. That stretch is
    // left as recorded. (On the rendered songs one quiet click on a guitar's
    // pluck came out 10 dB worse than left alone; the share of clicks cut
    // by 10 dB stays 0.812 with the bar at 4, 8 or none, and drops to 0.810
    // at 2.)
    double removed = 0;
    for (qint64 i = 0; i < k; ++i) {
        const double d = y[std::size_t(i)] - v[std::size_t(u0 + i)];
        removed += d * d;
    }
    burstEnergy = bursts;
    if (removed > kBeyondBurst * bursts)
        return false;
    return finished();
}

} // namespace exporter
