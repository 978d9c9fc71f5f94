// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/RumbleFilter.h"

#include <cmath>
#include <cstring>

namespace exporter {

namespace {

constexpr int kOrder = 8;
constexpr double kCutoffHz = 17.0;
constexpr std::size_t kStereoSections = kOrder / 2;

// A stereo frame's two samples side by side in one SSE2 register. The
// compiler's vector types compute lane by lane exactly as on single doubles,
// so the two channels come out as each would alone.
typedef double Pair __attribute__((vector_size(16)));

inline Pair both(double a) { return Pair{a, a}; }

// One section's step, the same expression for a double and a pair. The
// feedback of the last output comes last, so that the chain from one sample
// to the next is one product and one sum: the rest is ready before it.
template <typename T, typename C>
inline T step(const C& b0, const C& b1, const C& b2, const C& a1, const C& a2, T x, T& x1, T& x2, T& y1, T& y2)
{
    const T y = b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

} // namespace

RumbleFilter::RumbleFilter(int sampleRate, int channels_) : channels(channels_)
{
    // Four second-order high-pass sections, each with the quality factor of
    // one pair of the Butterworth poles, made digital by the bilinear
    // transform with the cutoff pre-warped (the biquad recipes of R.
    // Bristow-Johnson's "Audio EQ Cookbook").
    const double w0 = 2 * M_PI * kCutoffHz / sampleRate;
    const double cw = std::cos(w0);
    for (int k = 0; k < kOrder / 2; ++k) {
        const double q = 1.0 / (2.0 * std::sin(M_PI * (2 * k + 1) / (2.0 * kOrder)));
        const double alpha = std::sin(w0) / (2 * q);
        const double a0 = 1 + alpha;
        sections.push_back({(1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0});
    }
    history.resize(std::size_t(channels) * sections.size());
}

void RumbleFilter::process(double* data, qint64 frames)
{
    if (frames <= 0)
        return;
    const std::size_t ns = sections.size();
    if (!primed) {
        // At rest on a constant input c the first section holds c as its past
        // input and zero as its past output (a high-pass passes no constant),
        // and the later sections hold nothing.
        for (int c = 0; c < channels; ++c) {
            History& h = history[std::size_t(c) * ns];
            h.x1 = h.x2 = data[c];
        }
        primed = true;
    }
    if (channels == 2 && ns == kStereoSections) {
        processStereo(data, frames);
        return;
    }
    // All the sections in one loop over the samples: each section's step
    // waits only for its own last output, so the processor runs the
    // sections of neighbouring samples at once.
    std::vector<History> h(ns);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t s = 0; s < ns; ++s)
            h[s] = history[std::size_t(c) * ns + s];
        double* p = data + c;
        for (qint64 i = 0; i < frames; ++i, p += channels) {
            double y = *p;
            for (std::size_t s = 0; s < ns; ++s) {
                const Section& f = sections[s];
                y = step(f.b0, f.b1, f.b2, f.a1, f.a2, y, h[s].x1, h[s].x2, h[s].y1, h[s].y2);
            }
            *p = y;
        }
        for (std::size_t s = 0; s < ns; ++s)
            history[std::size_t(c) * ns + s] = h[s];
    }
}

// The common case, a stereo track: both channels in one pass, their samples
// side by side, the four sections' histories held in registers.
void RumbleFilter::processStereo(double* data, qint64 frames)
{
    constexpr std::size_t kSections = kStereoSections;
    Pair b0[kSections], b1[kSections], b2[kSections], a1[kSections], a2[kSections];
    Pair x1[kSections], x2[kSections], y1[kSections], y2[kSections];
    for (std::size_t s = 0; s < kSections; ++s) {
        const Section& f = sections[s];
        b0[s] = both(f.b0);
        b1[s] = both(f.b1);
        b2[s] = both(f.b2);
        a1[s] = both(f.a1);
        a2[s] = both(f.a2);
        const History& l = history[s];
        const History& r = history[kSections + s];
        x1[s] = Pair{l.x1, r.x1};
        x2[s] = Pair{l.x2, r.x2};
        y1[s] = Pair{l.y1, r.y1};
        y2[s] = Pair{l.y2, r.y2};
    }
    for (qint64 i = 0; i < frames; ++i) {
        double* p = data + 2 * i;
        Pair y;
        std::memcpy(&y, p, sizeof y);
        for (std::size_t s = 0; s < kSections; ++s)
            y = step(b0[s], b1[s], b2[s], a1[s], a2[s], y, x1[s], x2[s], y1[s], y2[s]);
        std::memcpy(p, &y, sizeof y);
    }
    for (std::size_t s = 0; s < kSections; ++s) {
        history[s] = {x1[s][0], x2[s][0], y1[s][0], y2[s][0]};
        history[kSections + s] = {x1[s][1], x2[s][1], y1[s][1], y2[s][1]};
    }
}

} // namespace exporter
