// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Cleanup.h"

#include "exporter/core/ClickRepair.h"
#include "exporter/core/HumFilter.h"
#include "exporter/core/RumbleFilter.h"

#include <memory>

// The clean-up runs its stages in this order: clicks first, on the sound as
// it came off the record, because the filters after would smear a click over
// many samples and the detector would no longer find it whole; then hum, then
// rumble.
namespace exporter {

struct TrackCleaner::State {
    CleanupSettings settings;
    int channels = 0;
    std::unique_ptr<ClickRepair> clicks;
    std::unique_ptr<HumFilter> hum;
    std::unique_ptr<RumbleFilter> rumble;
    std::vector<double> afterClicks, afterHum;
    std::vector<qint64> none;

    void pass(const double* data, qint64 frames, std::vector<double>& out, bool last)
    {
        const double* d = data;
        qint64 n = frames;
        if (clicks) {
            afterClicks.clear();
            if (last)
                clicks->finish(afterClicks);
            else
                clicks->process(d, n, afterClicks);
            d = afterClicks.data();
            n = qint64(afterClicks.size()) / channels;
        }
        if (hum) {
            afterHum.clear();
            hum->process(d, n, afterHum);
            if (last)
                hum->finish(afterHum);
            d = afterHum.data();
            n = qint64(afterHum.size()) / channels;
        } else if (last && !clicks) {
            return;
        }
        const std::size_t old = out.size();
        out.insert(out.end(), d, d + n * channels);
        if (rumble)
            rumble->process(out.data() + old, n);
    }
};

TrackCleaner::TrackCleaner(const CleanupSettings& settings, int sampleRate, int channels) : state(new State)
{
    state->settings = settings;
    state->channels = channels;
    if (settings.clicks != ClickStrength::Off)
        state->clicks = std::make_unique<ClickRepair>(settings.clicks, sampleRate, channels);
    if (settings.hum != HumMode::Off)
        state->hum = std::make_unique<HumFilter>(settings.hum, sampleRate, channels);
    if (settings.rumble)
        state->rumble = std::make_unique<RumbleFilter>(sampleRate, channels);
}

TrackCleaner::~TrackCleaner() { delete state; }

bool TrackCleaner::needsAnalysis() const { return state->hum != nullptr; }

void TrackCleaner::analyse(const double* interleaved, qint64 frames)
{
    if (state->hum)
        state->hum->analyse(interleaved, frames);
}

void TrackCleaner::finishAnalysis()
{
    if (state->hum)
        state->hum->finishAnalysis();
}

void TrackCleaner::process(const double* interleaved, qint64 frames, std::vector<double>& out)
{
    if (frames > 0)
        state->pass(interleaved, frames, out, false);
}

void TrackCleaner::finish(std::vector<double>& out) { state->pass(nullptr, 0, out, true); }

const std::vector<qint64>& TrackCleaner::repairedClicks() const
{
    return state->clicks ? state->clicks->repaired() : state->none;
}

} // namespace exporter
