// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/HumFilter.h"

#include <algorithm>
#include <cmath>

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
// The analysis hears the mono sum, averaged over groups of up to 4 samples:
// up to the highest harmonic taken out that changes nothing, and it quarters
// the work. Aliases fold near the average's nulls, so little music comes in.
// A tick must hold a whole number of groups: then a tick, exactly one period
// of 50 Hz, sums the other harmonics of the hum to nothing.
int decimationFor(int tickFrames)
{
    for (int d : {4, 2})
        if (tickFrames % d == 0)
            return d;
    return 1;
}
constexpr int kMaxHarmonicHz = 400;
// Windows of 4 s every 2 s: a Hann window of 4 s resolves lines 0.5 Hz apart,
// and the mains frequency moves little in 2 s.
constexpr int kWindowTicks = 4 * kTicksPerSecond;
constexpr int kHopTicks = 2 * kTicksPerSecond;
// How far the mains frequency is searched around its nominal value, and where
// a harmonic's neighbourhood (the music around it) is measured.
constexpr double kSearchHz = 0.6;
constexpr double kSearchStepHz = 0.02;
// A harmonic counts as a line when it stands this much above its
// neighbourhood in power (10 dB); hum is there when such lines are seen in at
// least half of the windows. A harmonic is taken out when it stands 6 dB
// above its neighbourhood in 30 % of the windows where hum was seen.
constexpr double kLineProminence = 10.0;
constexpr double kHumShare = 0.5;
constexpr double kAgreeHz = 0.05;
constexpr double kRemoveProminence = 4.0;
constexpr double kRemoveShare = 0.3;
// The phasor of each harmonic is smoothed over three passes of a 2 s moving
// average, centred: a band of about ±0.25 Hz around the line, with side lobes
// falling as the cube of the distance (−40 dB at 0.75 Hz). A bass note a
// hertz or two from a harmonic is tens of dB louder than the hum; with 1 s
// boxes enough of it came through to be taken out with the hum (on rendered
// piano and strings, 3 dB more of the music lost than with 2 s). Longer boxes
// keep still more of the music but no longer follow a mains frequency that
// drifts by 0.3 Hz within 20 s.
constexpr int kAverageTicks = 2 * kTicksPerSecond + 1;

cd dft(const std::vector<cd>& z, const std::vector<double>& w, double hz, double tickSeconds)
{
    const cd step = std::polar(1.0, -2 * M_PI * hz * tickSeconds);
    cd rot = std::polar(1.0, -2 * M_PI * hz * tickSeconds * 0.5);
    cd acc = 0;
    for (std::size_t m = 0; m < z.size(); ++m) {
        acc += w[m] * mul(z[m], rot);
        rot = mul(rot, step);
    }
    return acc;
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
        candidates.push_back(std::move(c));
    }
}

void HumFilter::analyse(const double* data, qint64 frames)
{
    for (qint64 i = 0; i < frames; ++i) {
        double mono = 0;
        for (int c = 0; c < channels; ++c)
            mono += data[i * channels + c];
        decimSum += mono;
        if (++decimCount == decimation) {
            for (Candidate& c : candidates) {
                cd p = c.osc;
                for (std::size_t k = 0; k < c.sum.size(); ++k) {
                    c.sum[k] += decimSum * p;
                    p = mul(p, c.osc);
                }
                c.osc = mul(c.osc, c.step);
            }
            decimSum = 0;
            decimCount = 0;
        }
        if (++tickFill == tickFrames) {
            for (Candidate& c : candidates)
                analyseTick(c);
            tickFill = 0;
            ++ticksSeen;
        }
    }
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
    const qint64 seen = ticksSeen + 1;
    if (seen >= kWindowTicks && (seen - kWindowTicks) % kHopTicks == 0)
        analyseWindow(c, false);
}

// One window: the frequency offset at which the harmonics, each weighed
// against its own neighbourhood, stand out most; and how far each stands out
// there.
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
    Segment seg;
    seg.centre = (double(end) - double(n) / 2) / kTicksPerSecond;
    seg.offset = d;
    // Hum: two harmonics or more agree, or the fundamental stands out alone.
    seg.seen = agree >= 2 || fundamental;
    for (std::size_t k = 0; k < harmonics; ++k)
        seg.prominence.push_back(std::norm(dft(z[k], w, d * double(k + 1), tickSeconds)) / noise[k]);
    c.segments.push_back(std::move(seg));
}

void HumFilter::finishAnalysis()
{
    for (Candidate& c : candidates)
        analyseWindow(c, true);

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
    removed.clear();
    trackTimes.clear();
    trackOffsets.clear();
    if (!chosen || (mode == HumMode::Auto && bestShare < kHumShare)) {
        chosenMains = 0;
        return;
    }
    chosenMains = chosen->nominal;
    // The harmonics taken out are the ones that stand out of the music in a
    // good share of the windows: one the music hides throughout is not heard
    // either, and each line taken out costs the music a little. Asked for 50
    // or 60 Hz and finding no line, the first three go.
    const std::size_t harmonics = chosen->ticks.size();
    for (std::size_t k = 0; k < harmonics; ++k) {
        int lines = 0, seen = 0;
        for (const Segment& s : chosen->segments) {
            lines += s.seen && s.prominence[k] >= kRemoveProminence ? 1 : 0;
            seen += s.seen ? 1 : 0;
        }
        if (seen > 0 && double(lines) >= kRemoveShare * double(seen))
            removed.push_back(int(k) + 1);
    }
    for (int k = 1; removed.empty() && k <= std::min<int>(3, int(harmonics)); ++k)
        removed.push_back(k);
    if (removed.empty())
        removed.push_back(1);

    // The followed frequency: each window's offset where the hum was seen,
    // through a median of three against a stray window.
    std::vector<std::pair<double, double>> points;
    for (const Segment& s : chosen->segments)
        if (s.seen)
            points.push_back({s.centre, s.offset});
    for (std::size_t i = 0; i < points.size(); ++i) {
        double a = points[i > 0 ? i - 1 : i].second, b = points[i].second,
               c = points[i + 1 < points.size() ? i + 1 : i].second;
        trackTimes.push_back(points[i].first);
        trackOffsets.push_back(std::max(std::min(a, b), std::min(std::max(a, b), c)));
    }
    if (trackTimes.empty()) {
        trackTimes.push_back(0);
        trackOffsets.push_back(0);
    }

    std::vector<double> box(kAverageTicks, 1.0);
    weights = box;
    for (int pass = 1; pass < 3; ++pass) {
        std::vector<double> next(weights.size() + box.size() - 1, 0.0);
        for (std::size_t i = 0; i < weights.size(); ++i)
            for (std::size_t j = 0; j < box.size(); ++j)
                next[i + j] += weights[i];
        weights = next;
    }
    hum.assign(std::size_t(channels), 0.0);
    // The input not yet out: the lag of half the smoothing, a tick, and what
    // was read but not yet dropped. Reserved once, it does not grow by
    // doubling to near twice that (4 MB a track, several tracks at once).
    pending.reserve(std::size_t(channels) * std::size_t(tickFrames) * (weights.size() / 2 + 3)
                    + (std::size_t(1) << 16));
    demod.assign(std::size_t(channels) * removed.size(), 0);
    lead.step = lag.step = oscStep(0);
}

double HumFilter::frequencyAt(double t) const
{
    const auto it = std::upper_bound(trackTimes.begin(), trackTimes.end(), t);
    if (it == trackTimes.begin())
        return chosenMains + trackOffsets.front();
    if (it == trackTimes.end())
        return chosenMains + trackOffsets.back();
    const std::size_t i = std::size_t(it - trackTimes.begin());
    const double f = (t - trackTimes[i - 1]) / (trackTimes[i] - trackTimes[i - 1]);
    return chosenMains + trackOffsets[i - 1] + f * (trackOffsets[i] - trackOffsets[i - 1]);
}

std::complex<double> HumFilter::oscStep(qint64 tick) const
{
    const double t = (double(tick) + 0.5) / kTicksPerSecond;
    return std::polar(1.0, 2 * M_PI * frequencyAt(t) / rate);
}

void HumFilter::process(const double* data, qint64 frames, std::vector<double>& out)
{
    if (chosenMains == 0) {
        out.insert(out.end(), data, data + frames * channels);
        return;
    }
    const std::size_t nh = removed.size();
    for (qint64 i = 0; i < frames; ++i) {
        const double* x = data + i * channels;
        pending.insert(pending.end(), x, x + channels);
        cd p = lead.phasor;
        std::size_t h = 0;
        for (int k = 1; h < nh; ++k) {
            if (removed[h] == k) {
                const cd q = std::conj(p);
                for (int c = 0; c < channels; ++c)
                    demod[std::size_t(c) * nh + h] += x[c] * q;
                ++h;
            }
            p = mul(p, lead.phasor);
        }
        lead.phasor = mul(lead.phasor, lead.step);
        if (++lead.inTick == tickFrames) {
            lead.inTick = 0;
            ++lead.tick;
            lead.phasor /= std::abs(lead.phasor);
            lead.step = oscStep(lead.tick);
            demodulateTick();
            while (synthTicks + qint64(weights.size() / 2) < demodTicks)
                synthesiseTick(out, false);
        }
    }
}

void HumFilter::demodulateTick()
{
    const double scale = 2.0 / std::max(1, demodFill > 0 ? demodFill : tickFrames);
    std::vector<cd> ph(demod.size());
    for (std::size_t i = 0; i < demod.size(); ++i) {
        ph[i] = demod[i] * scale;
        demod[i] = 0;
    }
    demodFill = 0;
    tickPhasors.push_back(std::move(ph));
    ++demodTicks;
}

void HumFilter::synthesiseTick(std::vector<double>& out, bool last)
{
    const qint64 m = synthTicks;
    const qint64 half = qint64(weights.size() / 2);
    const std::size_t nh = removed.size();
    std::vector<cd> a(demod.size(), 0);
    double wsum = 0;
    for (qint64 j = -half; j <= half; ++j) {
        const qint64 t = m + j;
        if (t < phasorStart || t >= demodTicks)
            continue;
        const double w = weights[std::size_t(j + half)];
        const std::vector<cd>& ph = tickPhasors[std::size_t(t - phasorStart)];
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] += w * ph[i];
        wsum += w;
    }
    for (cd& v : a)
        v /= wsum;

    const qint64 available = qint64(pending.size() - pendingRead) / channels;
    const qint64 count = last ? std::min<qint64>(tickFrames, available) : tickFrames;
    for (qint64 i = 0; i < count; ++i) {
        const double* x = pending.data() + pendingRead + std::size_t(i * channels);
        cd p = lag.phasor;
        std::size_t h = 0;
        std::fill(hum.begin(), hum.end(), 0.0);
        for (int k = 1; h < nh; ++k) {
            if (removed[h] == k) {
                for (int c = 0; c < channels; ++c)
                    hum[std::size_t(c)]
                        += a[std::size_t(c) * nh + h].real() * p.real() - a[std::size_t(c) * nh + h].imag() * p.imag();
                ++h;
            }
            p = mul(p, lag.phasor);
        }
        for (int c = 0; c < channels; ++c)
            out.push_back(x[c] - hum[std::size_t(c)]);
        lag.phasor = mul(lag.phasor, lag.step);
    }
    ++lag.tick;
    lag.phasor /= std::abs(lag.phasor);
    lag.step = oscStep(lag.tick);
    pendingRead += std::size_t(count * channels);
    if (pendingRead == pending.size() || pendingRead > (std::size_t(1) << 16)) {
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pendingRead));
        pendingRead = 0;
    }
    ++synthTicks;
    while (phasorStart < synthTicks - half && !tickPhasors.empty()) {
        tickPhasors.pop_front();
        ++phasorStart;
    }
}

void HumFilter::finish(std::vector<double>& out)
{
    if (chosenMains == 0)
        return;
    if (lead.inTick > 0) {
        demodFill = lead.inTick;
        demodulateTick();
    }
    while (pending.size() > pendingRead)
        synthesiseTick(out, true);
}

} // namespace exporter
