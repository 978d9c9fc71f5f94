// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/Cleanup.h"

#include "exporter/core/ClickRepair.h"
#include "exporter/core/HumFilter.h"
#include "exporter/core/RumbleFilter.h"

#include <algorithm>
#include <memory>

// The clean-up runs its stages in this order: clicks first, on the sound as
// it came off the record, because the filters after would smear a click over
// many samples and the detector would no longer find it whole; then hum, then
// rumble.
namespace exporter {

// The stages are fed at most this many frames at a time, whatever the block
// the caller hands over: what each stage buffers for the next one then stays
// a few hundred kilobytes, however large the caller's blocks. A save runs
// several tracks at once, each with a cleaner of its own.
constexpr qint64 kPieceFrames = 4096;

struct TrackCleaner::State {
    CleanupSettings settings;
    int channels = 0;
    std::unique_ptr<ClickRepair> clicks;
    std::unique_ptr<HumFilter> hum;
    std::unique_ptr<RumbleFilter> rumble;
    std::vector<double> afterClicks; // only when hum follows the clicks
    std::vector<qint64> none;
    qint64 fed = 0, given = 0; // frames

    // The last stage (hum, else clicks) appends straight to `out`, and the
    // rumble filter works in place on what was appended: no stage's output
    // is copied again.
    void pass(const double* data, qint64 frames, std::vector<double>& out, bool last)
    {
        // At the end, what the stages still hold comes out at once (the
        // click repair's look-ahead): room for exactly that, rather than
        // growth by doubling that would hold it twice over.
        if (last)
            out.reserve(out.size() + std::size_t((fed - given) * channels));
        const std::size_t old = out.size();
        if (clicks && hum) {
            afterClicks.clear();
            if (last)
                clicks->finish(afterClicks);
            else
                clicks->process(data, frames, afterClicks);
            hum->process(afterClicks.data(), qint64(afterClicks.size()) / channels, out);
            if (last)
                hum->finish(out);
        } else if (hum) {
            if (last)
                hum->finish(out);
            else
                hum->process(data, frames, out);
        } else if (clicks) {
            if (last)
                clicks->finish(out);
            else
                clicks->process(data, frames, out);
        } else if (!last) {
            out.insert(out.end(), data, data + frames * channels);
        }
        const qint64 added = qint64(out.size() - old) / channels;
        if (rumble && added > 0)
            rumble->process(out.data() + old, added);
        fed += frames;
        given += added;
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
    for (qint64 at = 0; at < frames; at += kPieceFrames)
        state->pass(interleaved + at * state->channels, std::min(kPieceFrames, frames - at), out, false);
}

void TrackCleaner::finish(std::vector<double>& out) { state->pass(nullptr, 0, out, true); }

const std::vector<qint64>& TrackCleaner::repairedClicks() const
{
    return state->clicks ? state->clicks->repaired() : state->none;
}

} // namespace exporter
