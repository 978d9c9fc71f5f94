// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/RumbleFilter.h"

#include <cmath>

namespace exporter {

namespace {

constexpr int kOrder = 8;
constexpr double kCutoffHz = 17.0;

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
    for (int c = 0; c < channels; ++c) {
        for (std::size_t s = 0; s < ns; ++s) {
            const Section f = sections[s];
            History h = history[std::size_t(c) * ns + s];
            double* p = data + c;
            for (qint64 i = 0; i < frames; ++i, p += channels) {
                const double x = *p;
                const double y = f.b0 * x + f.b1 * h.x1 + f.b2 * h.x2 - f.a1 * h.y1 - f.a2 * h.y2;
                h.x2 = h.x1;
                h.x1 = x;
                h.y2 = h.y1;
                h.y1 = y;
                *p = y;
            }
            history[std::size_t(c) * ns + s] = h;
        }
    }
}

} // namespace exporter
