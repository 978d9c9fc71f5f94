#include "exporter/core/Cleanup.h"

// For now a pass-through: the filters come next.
namespace exporter {

struct TrackCleaner::State {
    CleanupSettings settings;
    int sampleRate = 0;
    int channels = 0;
    std::vector<qint64> clicks;
};

TrackCleaner::TrackCleaner(const CleanupSettings& settings, int sampleRate, int channels)
    : state(new State{settings, sampleRate, channels, {}}) {}

TrackCleaner::~TrackCleaner() { delete state; }

bool TrackCleaner::needsAnalysis() const { return false; }
void TrackCleaner::analyse(const double*, qint64) {}
void TrackCleaner::finishAnalysis() {}

void TrackCleaner::process(const double* interleaved, qint64 frames, std::vector<double>& out) {
    out.insert(out.end(), interleaved, interleaved + frames * state->channels);
}

void TrackCleaner::finish(std::vector<double>&) {}

const std::vector<qint64>& TrackCleaner::repairedClicks() const { return state->clicks; }

} // namespace exporter
