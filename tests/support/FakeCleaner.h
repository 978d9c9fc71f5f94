// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/TrackExport.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

// A stand-in for the clean-up whose effect is known to the sample, so that a
// test sees the save clean, measure and check what the cleaner gave, whatever
// the real filters do: it scales every sample and hands its frames back
// `lag` frames late, as a filter that looks ahead does.
namespace fixtures {

// Shared by the cleaners of tracks saved side by side.
struct CleanerLog {
    std::atomic<qint64> analysed{0};
    std::atomic<qint64> processed{0};
    std::atomic<qint64> given{0};
    std::atomic<int> made{0};
};

struct CleanerOptions {
    double gain = 0.5;
    qint64 lag = 1000;
    bool analysis = true;
    qint64 failAt = -1;  // throws std::bad_alloc once this many frames went in (all its cleaners together)
    qint64 dropLast = 0; // frames it never gives back
};

class FakeCleaner final : public exporter::SampleCleaner {
public:
    using Options = CleanerOptions;

    FakeCleaner(int channels, Options options, CleanerLog* log) : channels_(channels), o_(options), log_(log) {}

    bool needsAnalysis() const override { return o_.analysis; }
    void analyse(const double*, qint64 frames) override { log_->analysed += frames; }
    void finishAnalysis() override {}
    void process(const double* in, qint64 frames, std::vector<double>& out) override
    {
        const qint64 seen = log_->processed += frames;
        if (o_.failAt >= 0 && seen >= o_.failAt)
            throw std::bad_alloc();
        for (qint64 i = 0; i < frames * channels_; ++i)
            held_.push_back(in[i] * o_.gain);
        const qint64 ready = qint64(held_.size()) / channels_ - o_.lag;
        if (ready > 0)
            give(ready, out);
    }
    void finish(std::vector<double>& out) override { give(qint64(held_.size()) / channels_ - o_.dropLast, out); }
    const std::vector<qint64>& repairedClicks() const override { return clicks_; }

    // The sample the save must hold for a source sample of `bits`.
    static int expected(int sample, int bits, double gain = 0.5)
    {
        const double full = std::ldexp(1.0, bits - 1);
        return int(std::fmin(std::nearbyint(sample * gain), full - 1));
    }

    static exporter::CleanerFactory factory(CleanerLog* log, Options options = {})
    {
        return [log, options](int, int channels) {
            ++log->made;
            return std::make_unique<FakeCleaner>(channels, options, log);
        };
    }

private:
    void give(qint64 frames, std::vector<double>& out)
    {
        if (frames <= 0)
            return;
        const auto n = std::ptrdiff_t(frames * channels_);
        out.insert(out.end(), held_.begin(), held_.begin() + n);
        held_.erase(held_.begin(), held_.begin() + n);
        log_->given += frames;
    }

    int channels_;
    Options o_;
    CleanerLog* log_;
    std::vector<double> held_;
    std::vector<qint64> clicks_;
};

} // namespace fixtures
