// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Loudness of the saved tracks for ReplayGain 2.0: EBU R128 integrated
// loudness against a reference of -18 LUFS, and the sample peak. It is
// measured from the very samples that are being encoded, and only ever
// written down as tags: the audio itself is never changed.
namespace exporter {

inline constexpr double kReplayGainReference = -18.0; // LUFS

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    bool valid() const { return state_ != nullptr; }
    // Interleaved frames, full scale as the audio library gives them.
    void add(const short* frames, long count);
    void add(const int* frames, long count);

    // Integrated loudness in LUFS; nothing for silence (or audio too short
    // to hold one 400 ms block above the gate), which has no loudness to
    // correct.
    std::optional<double> loudness() const;
    // The largest sample, 1.0 being full scale.
    double peak() const;

    // The loudness of all the meters' audio taken as one programme: what the
    // album gain is made from.
    static std::optional<double> albumLoudness(const std::vector<const LoudnessMeter*>& meters);

private:
    // The library's state; its type is an unnamed struct that cannot be
    // declared ahead, so it is held here without its type.
    void* state_ = nullptr;
    int channels_ = 0;
};

// "-3.21 dB": the gain that brings `loudness` to the reference.
QString replayGainText(double loudness);
// "0.988525": a peak as players read it.
QString replayPeakText(double peak);

} // namespace exporter
