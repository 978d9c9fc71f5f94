// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recorded sides made up on the spot, deterministically from a seed, for
// testing and measuring the track finder: songs of harmonic notes with
// envelopes, drums, fades and quiet passages, with gaps between them, under
// tape hiss, mains hum or record crackle at the levels real players give.
// The true songs and gaps are known exactly, so what the finder marks can be
// scored. Sides are written straight to WAV files a second at a time, so a
// long side needs no more memory than a short one.

#include "core/waveform/MarkerRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace trackcorpus {

// ---------------------------------------------------------------------------
// Random numbers that are the same on every machine.

class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)
    {
        next();
        next();
    }
    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    bool chance(double p) { return uniform() < p; }
    int below(int n) { return int(uniform() * n); }
    // Close enough to a normal distribution, and cheap.
    double gaussian() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508; }
    // White noise of unit RMS, cheaper still: what hiss is made of.
    double white() { return (2.0 * uniform() - 1.0) * 1.7320508; }

private:
    std::uint64_t s_;
};

inline double fromDb(double db) { return std::pow(10.0, db / 20.0); }

// ---------------------------------------------------------------------------
// What a side is made of.

struct Song {
    double seconds = 30;
    double levelDb = -18;    // RMS of its loud parts, dB below full scale
    double fadeIn = 0;       // seconds of linear rise at its start
    double fadeOut = 0;      // seconds of fall to -50 dB at its end
    double quietAt = -1;     // a quiet passage from this second on ...
    double quietSeconds = 0; // ... this long ...
    double quietDb = 0;      // ... this many dB under the rest
    double restAt = -1;      // every instrument stops here ...
    double restSeconds = 0;  // ... for this long
};

struct Noise {
    double hissDb = -130; // RMS of tape hiss or surface noise
    double humDb = -130;  // RMS of mains hum (50 Hz and its harmonics)
    double humHz = 50;
    double clicksPerSecond = 0;
    double clickDb = -130; // peak of a typical click
    double crowdDb = -130; // RMS of an audience, always there (a live side)
    double dcOffset = 0;   // in 16-bit steps
};

struct SidePlan {
    std::string name;
    int rate = 8000;
    int channels = 2;
    int bits = 16;
    double leadIn = 2;  // noise alone before the first song
    double leadOut = 3; // and after the last
    std::vector<Song> songs;
    std::vector<double> gaps; // between songs; below 0 the songs overlap
    Noise noise;
    std::uint64_t seed = 1;
};

struct Span {
    double start = 0;
    double end = 0;
};

struct Truth {
    std::vector<Span> songs; // where each song's sound is
    std::vector<Span> gaps;  // the silences between songs (only real ones)
    double seconds = 0;      // the side's whole length
};

inline Truth truthOf(const SidePlan& plan)
{
    Truth t;
    double at = plan.leadIn;
    for (size_t k = 0; k < plan.songs.size(); ++k) {
        t.songs.push_back(Span{at, at + plan.songs[k].seconds});
        at += plan.songs[k].seconds;
        if (k + 1 < plan.songs.size()) {
            const double gap = plan.gaps[k];
            if (gap > 0)
                t.gaps.push_back(Span{at, at + gap});
            at += gap;
        }
    }
    t.seconds = at + plan.leadOut;
    return t;
}

// ---------------------------------------------------------------------------
// The synthesiser.

namespace detail {

constexpr int TableBits = 11;
constexpr int TableSize = 1 << TableBits;

// One cycle of a tone with the given harmonic amplitudes.
inline std::vector<float> waveTable(const std::vector<double>& harmonics)
{
    std::vector<float> t(TableSize);
    double peak = 0;
    for (int i = 0; i < TableSize; ++i) {
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(2 * M_PI * double(h + 1) * i / TableSize);
        t[size_t(i)] = float(v);
        peak = std::max(peak, std::fabs(v));
    }
    for (float& v : t)
        v = float(v / peak);
    return t;
}

enum Timbre { Bass, Pad, Lead, Sine, NoiseBurst, TimbreCount };

struct Note {
    double start = 0;  // seconds on the side
    double length = 0; // until the release begins
    double freq = 0;
    float amp = 0;
    int timbre = Sine;
    int song = 0;
    float attack = 0.01f, decay = 0.3f, sustain = 0.5f, release = 0.1f;
    float left = 1, right = 1;
};

// A song's own gain at time t (seconds from the song's start).
inline double songGain(const Song& s, double t)
{
    if (t < 0 || t >= s.seconds)
        return 0;
    double g = 1;
    if (s.fadeIn > 0 && t < s.fadeIn)
        g *= t / s.fadeIn;
    if (s.fadeOut > 0 && t > s.seconds - s.fadeOut)
        g *= fromDb(-50.0 * (t - (s.seconds - s.fadeOut)) / s.fadeOut);
    if (s.quietSeconds > 0 && t > s.quietAt - 0.5 && t < s.quietAt + s.quietSeconds + 0.5) {
        // Half a second down into the quiet passage and back up again.
        const double in = std::clamp((t - (s.quietAt - 0.5)) / 0.5, 0.0, 1.0);
        const double out = std::clamp((s.quietAt + s.quietSeconds + 0.5 - t) / 0.5, 0.0, 1.0);
        g *= fromDb(-s.quietDb * std::min(in, out));
    }
    return g;
}

// The notes of one song: bass on the beat, a chord pad every bar, a tune
// with rests, a kick and a hi-hat, each with its own envelope.
inline std::vector<Note> composeSong(const Song& song, int index, double start, Random& r)
{
    std::vector<Note> notes;
    const double beat = r.uniform(0.35, 0.6);
    const double root = 55.0 * std::pow(2.0, r.below(12) / 12.0);
    static const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    auto pitch = [&](int degree, int octave) {
        const int d = ((degree % 7) + 7) % 7;
        return root * std::pow(2.0, octave + (scale[d] + 12 * ((degree - d) / 7)) / 12.0);
    };
    auto inRest = [&](double t) {
        return song.restSeconds > 0 && t + 0.05 > song.restAt && t < song.restAt + song.restSeconds;
    };
    // Notes stop at a rest and at the song's end.
    auto cut = [&](double t, double length) {
        if (song.restSeconds > 0 && t < song.restAt && t + length > song.restAt)
            length = song.restAt - t;
        return std::min(length, song.seconds - t);
    };
    auto add = [&](Note n, double t, double length) {
        if (inRest(t) || t >= song.seconds)
            return;
        n.length = cut(t, length);
        if (n.length <= 0)
            return;
        n.start = start + t;
        n.song = index;
        notes.push_back(n);
    };

    const int bars = int(song.seconds / (4 * beat)) + 1;
    int degree = 0;
    for (int bar = 0; bar < bars; ++bar) {
        const double t0 = bar * 4 * beat;
        const int chord = r.below(7);
        for (int i = 0; i < 3; ++i) {
            Note pad;
            pad.timbre = Pad;
            pad.freq = pitch(chord + 2 * i, 2);
            pad.amp = 0.12f;
            pad.attack = 0.08f;
            pad.decay = 1.5f;
            pad.sustain = 0.6f;
            pad.release = 0.4f;
            pad.left = 0.7f + 0.15f * i;
            pad.right = 1.0f - 0.15f * i;
            add(pad, t0, 4 * beat);
        }
        for (int b = 0; b < 4; ++b) {
            const double t = t0 + b * beat;
            Note bass;
            bass.timbre = Bass;
            bass.freq = pitch(chord + (b == 2 ? 4 : 0), 0);
            bass.amp = 0.45f;
            bass.attack = 0.01f;
            bass.decay = 0.4f;
            bass.sustain = 0.4f;
            bass.release = 0.08f;
            add(bass, t, beat * 0.9);

            Note hat;
            hat.timbre = NoiseBurst;
            hat.amp = 0.12f;
            hat.attack = 0.002f;
            hat.decay = 0.03f;
            hat.sustain = 0;
            hat.release = 0.02f;
            hat.left = 0.8f;
            hat.right = 1.0f;
            add(hat, t + beat / 2, 0.06);
            if (b % 2 == 0) {
                Note kick;
                kick.timbre = Sine;
                kick.freq = 60;
                kick.amp = 0.6f;
                kick.attack = 0.003f;
                kick.decay = 0.12f;
                kick.sustain = 0;
                kick.release = 0.05f;
                add(kick, t, 0.15);
            }
        }
        // The tune: steps of half a beat to two beats, a rest now and then.
        double t = t0;
        while (t < t0 + 4 * beat - 0.01) {
            const double length = beat * (0.5 * (1 + r.below(4)));
            if (!r.chance(0.15)) {
                degree += r.below(5) - 2;
                degree = std::clamp(degree, -3, 10);
                Note lead;
                lead.timbre = Lead;
                lead.freq = pitch(degree, 3);
                lead.amp = 0.3f;
                lead.attack = float(r.uniform(0.005, 0.03));
                lead.decay = float(r.uniform(0.2, 0.8));
                lead.sustain = float(r.uniform(0.3, 0.7));
                lead.release = float(r.uniform(0.08, 0.3));
                lead.left = float(r.uniform(0.6, 1.0));
                lead.right = float(r.uniform(0.6, 1.0));
                add(lead, t, std::min(length, t0 + 4 * beat - t));
            }
            t += length;
        }
    }
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    return notes;
}

} // namespace detail

// Renders a side frame by frame, in order.
class SideSynth {
public:
    explicit SideSynth(const SidePlan& plan) : plan_(plan), truth_(truthOf(plan)), random_(plan.seed * 7 + 3)
    {
        using namespace detail;
        tables_.resize(TimbreCount);
        tables_[Bass] = waveTable({1, 0.6, 0.4, 0.25, 0.15, 0.1});
        tables_[Pad] = waveTable({1, 0.5, 0.3, 0.2});
        tables_[Lead] = waveTable({1, 0.3, 0.5, 0.15, 0.2, 0.05, 0.08});
        tables_[Sine] = waveTable({1});
        Random compose(plan.seed);
        for (size_t k = 0; k < plan.songs.size(); ++k) {
            std::vector<Note> songNotes = composeSong(plan.songs[k], int(k), truth_.songs[k].start, compose);
            scale_.push_back(calibrate(songNotes, plan.songs[k]));
            notes_.insert(notes_.end(), songNotes.begin(), songNotes.end());
        }
        std::stable_sort(notes_.begin(), notes_.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
        totalFrames_ = std::int64_t(std::llround(truth_.seconds * plan.rate));
        // Hum: the mains frequency with its second and third harmonics,
        // scaled to the RMS asked for.
        humTable_ = waveTable({1, 0.5, 0.3});
        double humPower = 0;
        for (float v : humTable_)
            humPower += double(v) * v;
        humStep_ = std::uint32_t(plan.noise.humHz / plan.rate * 4294967296.0);
        humScale_ = fromDb(plan.noise.humDb) / std::sqrt(humPower / humTable_.size());
        hissScale_ = fromDb(plan.noise.hissDb) / std::sqrt(1 + 0.6 * 0.6); // white noise less 0.6 of the last
        crowdScale_ = fromDb(plan.noise.crowdDb);
    }

    const Truth& truth() const { return truth_; }
    const SidePlan& plan() const { return plan_; }
    std::int64_t totalFrames() const { return totalFrames_; }

    // The next `frames` frames (fewer at the end), interleaved, full scale
    // at +-1. Returns how many were made.
    int render(std::vector<float>& out, int frames)
    {
        using namespace detail;
        frames = int(std::min<std::int64_t>(frames, totalFrames_ - done_));
        const int ch = plan_.channels;
        out.assign(size_t(frames) * 2, 0.0f); // left and right, mixed down below for mono
        const double rate = plan_.rate;
        const double t0 = double(done_) / rate;
        const double t1 = double(done_ + frames) / rate;

        // Take in the notes that start before this block ends.
        while (nextNote_ < notes_.size() && notes_[nextNote_].start < t1) {
            Playing p;
            p.note = notes_[nextNote_++];
            p.startFrame = std::int64_t(std::llround(p.note.start * rate));
            p.phaseStep = std::uint32_t(p.note.freq / rate * 4294967296.0);
            p.attackStep = 1.0 / std::max(1.0, double(p.note.attack) * rate);
            p.decayMul = std::exp(-1.0 / (double(p.note.decay) * rate));
            p.releaseMul = std::exp(-1.0 / (double(p.note.release) * rate));
            p.endFrame = p.startFrame + std::int64_t(p.note.length * rate);
            playing_.push_back(p);
        }
        for (Playing& p : playing_)
            play(p, out, frames);
        playing_.erase(std::remove_if(playing_.begin(), playing_.end(), [](const Playing& p) { return p.over; }),
                       playing_.end());

        // Each song's own gain and level, followed along in small steps.
        applySongGains(out, frames, t0);
        addNoise(out, frames);

        if (ch == 1)
            for (int i = 0; i < frames; ++i)
                out[size_t(i)] = 0.5f * (out[size_t(2 * i)] + out[size_t(2 * i + 1)]);
        out.resize(size_t(frames) * ch);
        done_ += frames;
        return frames;
    }

private:
    struct Playing {
        detail::Note note;
        std::int64_t startFrame = 0;
        std::int64_t endFrame = 0;
        std::uint32_t phase = 0;
        std::uint32_t phaseStep = 0;
        double env = 0;      // attack ramp, then the decay
        double decayed = 1;  // what is left of the decay
        double released = 1; // what is left after the release began
        double attackStep = 0;
        double decayMul = 1;
        double releaseMul = 1;
        double noiseState = 0;
        bool over = false;
    };

    void play(Playing& p, std::vector<float>& out, int frames)
    {
        using namespace detail;
        const detail::Note& n = p.note;
        const std::vector<float>* table = n.timbre == NoiseBurst ? nullptr : &tables_[size_t(n.timbre)];
        for (int i = int(std::max<std::int64_t>(0, p.startFrame - done_)); i < frames; ++i) {
            const std::int64_t f = done_ + i;
            double level;
            if (p.env < 1) {
                p.env = std::min(1.0, p.env + p.attackStep);
                level = p.env;
            } else {
                p.decayed *= p.decayMul;
                level = n.sustain + (1 - n.sustain) * p.decayed;
            }
            if (f >= p.endFrame) {
                p.released *= p.releaseMul;
                if (p.released < 1e-2) { // 40 dB down, lost under the rest
                    p.over = true;
                    return;
                }
            }
            level *= p.released * n.amp * scaleOf(n.song);
            double v;
            if (table) {
                v = (*table)[p.phase >> (32 - TableBits)];
                p.phase += p.phaseStep;
            } else {
                // A hi-hat: noise with the low end taken out.
                const double x = random_.white();
                v = 0.5 * (x - p.noiseState);
                p.noiseState = x;
            }
            out[size_t(2 * i)] += float(v * level * n.left);
            out[size_t(2 * i + 1)] += float(v * level * n.right);
        }
    }

    double scaleOf(int song) const { return scale_[size_t(song)]; }

    void applySongGains(std::vector<float>& out, int frames, double t0)
    {
        // The notes are already summed, so the gain of the song sounding at
        // each moment is applied to the mix: exact wherever songs do not
        // overlap, and where they do (a live side) the louder one's gain.
        const double rate = plan_.rate;
        constexpr int Step = 32;
        for (int i = 0; i < frames; i += Step) {
            const double t = t0 + double(i) / rate;
            double g = 0;
            for (size_t k = 0; k < plan_.songs.size(); ++k)
                g = std::max(g, detail::songGain(plan_.songs[k], t - truth_.songs[k].start));
            const int end = std::min(frames, i + Step);
            for (int j = i; j < end; ++j) {
                out[size_t(2 * j)] *= float(g);
                out[size_t(2 * j + 1)] *= float(g);
            }
        }
    }

    void addNoise(std::vector<float>& out, int frames)
    {
        const Noise& nz = plan_.noise;
        const bool hiss = nz.hissDb > -120, hum = nz.humDb > -120, crowd = nz.crowdDb > -120;
        const double clickChance = nz.clicksPerSecond / plan_.rate;
        const double clickPeak = fromDb(nz.clickDb);
        const double clickMul = std::exp(-1.0 / (0.0006 * plan_.rate));
        for (int i = 0; i < frames; ++i) {
            double l = 0, r = 0;
            if (hiss) {
                // White noise tilted towards the highs, as tape hiss is.
                const double a = random_.white(), b = random_.white();
                l += hissScale_ * (a - 0.6 * hissL_);
                r += hissScale_ * (b - 0.6 * hissR_);
                hissL_ = a;
                hissR_ = b;
            }
            if (hum) {
                const double v = humTable_[humPhase_ >> (32 - detail::TableBits)];
                humPhase_ += humStep_;
                l += humScale_ * v;
                r += humScale_ * v;
            }
            if (crowd) {
                // Murmur that swells and ebbs over a few seconds.
                swell_ += (random_.uniform(0.3, 1.7) - swell_) * (1.0 / plan_.rate);
                crowdL_ = 0.97 * crowdL_ + 0.03 * random_.white() * 5.7;
                l += crowdScale_ * swell_ * crowdL_;
                r += crowdScale_ * swell_ * crowdL_;
            }
            if (clickChance > 0 && random_.uniform() < clickChance) {
                // Most clicks are small, a few are loud pops.
                double peak = clickPeak * std::exp(random_.gaussian() * 0.6);
                if (random_.chance(0.05))
                    peak *= 3;
                click_ = (random_.chance(0.5) ? 1 : -1) * std::min(peak, 0.9);
            }
            if (click_ != 0) {
                l += click_;
                r += click_ * 0.8;
                click_ *= clickMul;
                if (std::fabs(click_) < 1e-5)
                    click_ = 0;
            }
            out[size_t(2 * i)] += float(l);
            out[size_t(2 * i + 1)] += float(r);
        }
    }

    // The gain that brings a song's loud parts to its level: the tones of
    // its first eight seconds, summed at a low rate without noise or drums,
    // measured after the first two.
    double calibrate(const std::vector<detail::Note>& notes, const Song& song) const
    {
        constexpr double Rate = 4000;
        const double seconds = std::min(song.seconds, 8.0);
        const double from = notes.empty() ? 0 : notes.front().start;
        std::vector<double> mix(size_t(seconds * Rate), 0.0);
        for (const detail::Note& n : notes) {
            const double t = n.start - from;
            if (t >= seconds)
                break;
            if (n.timbre == detail::NoiseBurst)
                continue;
            const std::vector<float>& table = tables_[size_t(n.timbre)];
            for (size_t i = size_t(t * Rate); i < mix.size(); ++i) {
                const double u = double(i) / Rate - t;
                if (u > n.length + 7 * n.release)
                    break;
                double level
                    = u < n.attack ? u / n.attack : n.sustain + (1 - n.sustain) * std::exp(-(u - n.attack) / n.decay);
                if (u > n.length)
                    level *= std::exp(-(u - n.length) / n.release);
                // u can fall a hair below 0 at the note's first sample; the
                // phase wraps into [0, 1) instead of indexing with a negative.
                double cycle = std::fmod(n.freq * u, 1.0);
                if (cycle < 0)
                    cycle += 1.0;
                mix[i] += level * n.amp * table[size_t(cycle * detail::TableSize) & (detail::TableSize - 1)] * 0.5
                          * (n.left + n.right);
            }
        }
        double sum = 0;
        size_t count = 0;
        for (size_t i = size_t(2 * Rate); i < mix.size(); ++i, ++count)
            sum += mix[i] * mix[i];
        const double rms = count ? std::sqrt(sum / double(count)) : 0.3;
        return fromDb(song.levelDb) / std::max(rms, 1e-3);
    }

    SidePlan plan_;
    Truth truth_;
    Random random_;
    std::vector<std::vector<float>> tables_;
    std::vector<detail::Note> notes_;
    std::vector<double> scale_;
    size_t nextNote_ = 0;
    std::vector<Playing> playing_;
    std::int64_t totalFrames_ = 0;
    std::int64_t done_ = 0;
    std::vector<float> humTable_;
    std::uint32_t humPhase_ = 0, humStep_ = 0;
    double humScale_ = 0, hissScale_ = 0, crowdScale_ = 0;
    double hissL_ = 0, hissR_ = 0, crowdL_ = 0, swell_ = 1, click_ = 0;
};

// Writes the side as a canonical PCM WAV file, a second at a time. Returns
// false when the file cannot be written.
inline bool writeSide(const std::string& path, const SidePlan& plan, Truth* truth = nullptr)
{
    SideSynth synth(plan);
    if (truth)
        *truth = synth.truth();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const int bytes = plan.bits / 8;
    const std::int64_t dataBytes = synth.totalFrames() * plan.channels * bytes;
    auto u32 = [&](std::uint32_t v) {
        const unsigned char b[4]
            = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](std::uint16_t v) {
        const unsigned char b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    u32(std::uint32_t(36 + dataBytes));
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(std::uint16_t(plan.channels));
    u32(std::uint32_t(plan.rate));
    u32(std::uint32_t(plan.rate * plan.channels * bytes));
    u16(std::uint16_t(plan.channels * bytes));
    u16(std::uint16_t(plan.bits));
    std::fwrite("data", 1, 4, f);
    u32(std::uint32_t(dataBytes));

    std::vector<float> block;
    std::vector<unsigned char> raw;
    const double dc = plan.noise.dcOffset;
    while (synth.render(block, plan.rate) > 0) {
        raw.resize(block.size() * size_t(bytes));
        for (size_t i = 0; i < block.size(); ++i) {
            const double v = double(block[i]) * 32767.0 + dc;
            if (bytes == 2) {
                const int s = int(std::clamp(std::lround(v), -32768L, 32767L));
                raw[2 * i] = std::uint8_t(s & 0xFF);
                raw[2 * i + 1] = std::uint8_t((s >> 8) & 0xFF);
            } else {
                raw[i] = std::uint8_t(std::clamp(std::lround(v / 256.0) + 128, 0L, 255L));
            }
        }
        if (std::fwrite(raw.data(), 1, raw.size(), f) != raw.size()) {
            std::fclose(f);
            return false;
        }
    }
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------------------
// Sides of each kind, with random songs and gaps.

enum class Kind {
    Cassette,      // tape hiss
    NoisyCassette, // loud hiss and mains hum, music recorded low
    Record,        // surface noise and crackle
    WornRecord,    // dense crackle and pops, and hum
    Clean,         // almost no noise
    Live,          // an audience throughout, songs run into each other
};

struct SideOptions {
    int rate = 8000;
    int channels = 2;
    int bits = 16;
    int songs = 6;
    double shortestSong = 20;
    double longestSong = 45;
    double shortestGap = 1.0;
    double longestGap = 4.0;
    double leadIn = 2;
    double leadOut = 4;
};

inline SidePlan randomSide(const std::string& name, Kind kind, std::uint64_t seed, const SideOptions& o)
{
    Random r(seed * 31 + 17);
    SidePlan p;
    p.name = name;
    p.rate = o.rate;
    p.channels = o.channels;
    p.bits = o.bits;
    p.leadIn = o.leadIn;
    p.leadOut = o.leadOut;
    p.seed = seed;
    double musicDb = -18;
    switch (kind) {
    case Kind::Cassette: p.noise.hissDb = r.uniform(-56, -50); break;
    case Kind::NoisyCassette:
        p.noise.hissDb = r.uniform(-48, -45);
        p.noise.humDb = r.uniform(-54, -50);
        musicDb = -20;
        break;
    case Kind::Record:
        p.noise.hissDb = r.uniform(-60, -55);
        p.noise.clicksPerSecond = r.uniform(3, 8);
        p.noise.clickDb = r.uniform(-26, -16);
        p.noise.humDb = -64;
        break;
    case Kind::WornRecord:
        p.noise.hissDb = r.uniform(-54, -50);
        p.noise.clicksPerSecond = r.uniform(15, 30);
        p.noise.clickDb = r.uniform(-20, -12);
        p.noise.humDb = r.uniform(-60, -55);
        p.noise.humHz = 60;
        break;
    case Kind::Clean: p.noise.hissDb = -88; break;
    case Kind::Live:
        p.noise.hissDb = -58;
        p.noise.crowdDb = -30;
        break;
    }
    for (int k = 0; k < o.songs; ++k) {
        Song s;
        s.seconds = r.uniform(o.shortestSong, o.longestSong);
        s.levelDb = musicDb + r.uniform(-3, 3);
        if (r.chance(0.3))
            s.fadeIn = r.uniform(1, 4);
        if (r.chance(0.5))
            s.fadeOut = r.uniform(3, 8);
        if (r.chance(0.5) && s.seconds > 25) {
            s.quietSeconds = r.uniform(4, std::min(10.0, s.seconds / 3));
            s.quietAt = r.uniform(s.fadeIn + 2, s.seconds - s.fadeOut - s.quietSeconds - 2);
            s.quietDb = r.uniform(10, 16);
        }
        if (r.chance(0.3) && s.seconds > 20) {
            s.restSeconds = r.uniform(0.2, 0.5);
            s.restAt = r.uniform(5, s.seconds - s.fadeOut - 5);
        }
        p.songs.push_back(s);
        if (k + 1 < o.songs)
            p.gaps.push_back(kind == Kind::Live ? -r.uniform(0.5, 2.0) : r.uniform(o.shortestGap, o.longestGap));
    }
    if (kind == Kind::Live) {
        // Songs run into each other under the audience's applause.
        for (Song& s : p.songs)
            s.fadeOut = std::max(s.fadeOut, 4.0);
    }
    return p;
}

// ---------------------------------------------------------------------------
// Scoring markers against the truth. A true gap counts as found when a
// marker boundary (a right edge before a break, a left edge after one) lies
// in the gap or within `slack` seconds of it; a break between two markers
// is right when one of its two boundaries finds a gap not already found.

struct Score {
    int gaps = 0; // true gaps
    int gapsFound = 0;
    int breaks = 0; // breaks between markers
    int breaksRight = 0;
    Score& operator+=(const Score& o)
    {
        gaps += o.gaps;
        gapsFound += o.gapsFound;
        breaks += o.breaks;
        breaksRight += o.breaksRight;
        return *this;
    }
    double recall() const { return gaps ? double(gapsFound) / gaps : 1.0; }
    double precision() const { return breaks ? double(breaksRight) / breaks : 1.0; }
};

inline Score scoreMarkers(const Truth& truth, std::vector<waveform::MarkerExtent> markers, double waveSeconds,
                          double scaleWidth, double slack = 0.5)
{
    Score s;
    s.gaps = int(truth.gaps.size());
    std::sort(markers.begin(), markers.end(),
              [](const waveform::MarkerExtent& a, const waveform::MarkerExtent& b) { return a.left < b.left; });
    auto seconds = [&](double twips) { return twips / scaleWidth * waveSeconds; };
    auto near = [&](double t, const Span& g) { return t >= g.start - slack && t <= g.end + slack; };
    std::vector<bool> found(truth.gaps.size(), false);
    for (size_t k = 0; k + 1 < markers.size(); ++k) {
        ++s.breaks;
        const double end = seconds(markers[k].left + markers[k].width);
        const double next = seconds(markers[k + 1].left);
        for (size_t g = 0; g < truth.gaps.size(); ++g) {
            if (found[g])
                continue;
            if (near(end, truth.gaps[g]) || near(next, truth.gaps[g])) {
                found[g] = true;
                ++s.breaksRight;
                break;
            }
        }
    }
    for (bool f : found)
        s.gapsFound += f;
    return s;
}

} // namespace trackcorpus
