// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace exporter {

namespace {
ebur128_state* st(void* p) { return static_cast<ebur128_state*>(p); }
} // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate) : channels_(channels)
{
    if (channels > 0 && sampleRate > 0)
        state_ = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate),
                              EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state_) {
        ebur128_state* s = st(state_);
        ebur128_destroy(&s);
    }
}

void LoudnessMeter::add(const short* frames, long count)
{
    if (state_ && count > 0)
        ebur128_add_frames_short(st(state_), frames, static_cast<size_t>(count));
}

void LoudnessMeter::add(const int* frames, long count)
{
    if (state_ && count > 0)
        ebur128_add_frames_int(st(state_), frames, static_cast<size_t>(count));
}

std::optional<double> LoudnessMeter::loudness() const
{
    double lufs = 0;
    if (!state_ || ebur128_loudness_global(st(state_), &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double LoudnessMeter::peak() const
{
    double most = 0;
    for (int c = 0; state_ && c < channels_; ++c) {
        double p = 0;
        if (ebur128_sample_peak(st(state_), unsigned(c), &p) == EBUR128_SUCCESS)
            most = std::max(most, p);
    }
    return most;
}

std::optional<double> LoudnessMeter::albumLoudness(const std::vector<const LoudnessMeter*>& meters)
{
    std::vector<ebur128_state*> states;
    for (const LoudnessMeter* m : meters) {
        if (m && m->state_)
            states.push_back(st(m->state_));
    }
    double lufs = 0;
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS
        || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

QString replayGainText(double loudness)
{
    const double gain = kReplayGainReference - loudness;
    // "-0.00 dB" reads oddly in a player's tag view.
    return QStringLiteral("%1 dB").arg(std::abs(gain) < 0.005 ? 0.0 : gain, 0, 'f', 2);
}

QString replayPeakText(double peak) { return QString::number(peak, 'f', 6); }

} // namespace exporter
