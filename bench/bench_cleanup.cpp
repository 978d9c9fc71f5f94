// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up's figures, on music no one here wrote: General MIDI songs that
// this program writes itself (drums and bass, solo piano, a plucked guitar,
// strings; four tempos, ten minutes in all), rendered by fluidsynth with the
// FluidR3 GM soundfont, whose instruments are sampled recordings with real
// drum, piano and guitar attacks. Copies get known damage, and the result is
// compared with the undamaged rendering. Prints
//   declick_clicks_removed_share: clicks whose error drops by 10 dB or more
//   declick_changed_share_clean_music: frames changed by more than one step
//     when there is no click
//   declick_snr_outside_clicks_db: original against result, away from clicks
//   the same three as declick_ffmpeg_t{2,3,5}_*: FFmpeg's adeclick (55 ms
//     window, overlap-save) at thresholds 2, 3 and 5, on the same files
//   dehum_reduction_db, dehum_music_snr_db, dehum_auto_changed_share_clean_music
//   rumble_reduction_db, rumble_passband_max_dev_db
//   cleanup_x_realtime: all three on, one core (the analysis pass included),
//     on the click-damaged copies with hum added as well, so that Auto finds
//     hum and the hum filter does all its work
//   cleanup_peak_rss_mb: the most memory a process streaming those copies
//     through all three ever held
#include "BenchCommon.h"

#include "exporter/core/Cleanup.h"
#include "exporter/core/HumFilter.h"
#include "exporter/core/RumbleFilter.h"

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using exporter::CleanupSettings;
using exporter::ClickStrength;
using exporter::HumMode;
using exporter::TrackCleaner;

namespace {

constexpr int kRate = 44100;
constexpr int kSongSeconds = 150;
constexpr int kRounds = 3;
const char* kSoundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// ---- General MIDI files, written here ----

struct Midi {
    struct Event {
        long tick;
        int order; // note-offs before note-ons at the same tick
        std::vector<unsigned char> bytes;
    };
    std::vector<Event> events;
    void program(int ch, int prog) { events.push_back({0, 0, {(unsigned char)(0xC0 | ch), (unsigned char)prog}}); }
    void note(int ch, long at, long length, int key, int velocity)
    {
        events.push_back({at, 1, {(unsigned char)(0x90 | ch), (unsigned char)key, (unsigned char)velocity}});
        events.push_back({at + length, 0, {(unsigned char)(0x80 | ch), (unsigned char)key, 0}});
    }
    bool write(const std::string& path, int bpm)
    {
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<unsigned char> track;
        auto varlen = [&](unsigned long v) {
            unsigned char buf[5];
            int n = 0;
            buf[n++] = v & 0x7F;
            while (v >>= 7)
                buf[n++] = (unsigned char)(0x80 | (v & 0x7F));
            while (n)
                track.push_back(buf[--n]);
        };
        const unsigned long tempo = 60000000UL / unsigned(bpm);
        varlen(0);
        track.insert(track.end(), {0xFF, 0x51, 0x03, (unsigned char)(tempo >> 16), (unsigned char)(tempo >> 8),
                                   (unsigned char)tempo});
        long last = 0;
        for (const Event& e : events) {
            varlen(unsigned(e.tick - last));
            last = e.tick;
            track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        }
        varlen(480);
        track.insert(track.end(), {0xFF, 0x2F, 0x00});
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const unsigned char header[]
            = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 480 >> 8, 480 & 0xFF, 'M', 'T', 'r', 'k'};
        std::fwrite(header, 1, sizeof header, f);
        const unsigned long n = track.size();
        const unsigned char len[]
            = {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n};
        std::fwrite(len, 1, 4, f);
        std::fwrite(track.data(), 1, n, f);
        return std::fclose(f) == 0;
    }
};

constexpr long kQuarter = 480;

// Drums and bass, 124 bpm: kick, snare, hi-hats, crashes and toms, a finger
// bass and organ-like chords.
void drumSong(Midi& m, std::mt19937& rng)
{
    const int bpm = 124, bars = kSongSeconds * bpm / 240;
    m.program(0, 33);
    m.program(1, 16);
    const int roots[] = {40, 45, 43, 38};
    std::uniform_int_distribution<int> vel(70, 120), coin(0, 3);
    for (int bar = 0; bar < bars; ++bar) {
        const long b = bar * 4 * kQuarter;
        const int root = roots[(bar / 2) % 4];
        for (int e = 0; e < 8; ++e) {
            const long t = b + e * kQuarter / 2;
            m.note(9, t, 60, e % 2 ? 42 : (coin(rng) ? 42 : 46), vel(rng) - 20);
            if (e == 0 || e == 4 || (e == 5 && coin(rng) == 0))
                m.note(9, t, 100, 36, vel(rng));
            if (e == 2 || e == 6)
                m.note(9, t, 100, 38, vel(rng));
            m.note(0, t, kQuarter / 2 - 20, root + (e == 7 ? 7 : 0), vel(rng) - 10);
        }
        if (bar % 8 == 0)
            m.note(9, b, 400, 49, 110);
        if (bar % 4 == 3)
            for (int k = 0; k < 4; ++k)
                m.note(9, b + 3 * kQuarter + k * kQuarter / 4, 80, 50 - 3 * k, 100);
        for (int k : {0, 4, 7})
            m.note(1, b, 4 * kQuarter - 40, root + 24 + k, 60);
    }
}

// Solo piano, 76 bpm: a left-hand arpeggio and right-hand melody with chords.
void pianoSong(Midi& m, std::mt19937& rng)
{
    const int bpm = 76, bars = kSongSeconds * bpm / 240;
    m.program(0, 0);
    const int chords[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    std::uniform_int_distribution<int> vel(50, 110), step(-2, 2);
    int melody = 72;
    for (int bar = 0; bar < bars; ++bar) {
        const long b = bar * 4 * kQuarter;
        const int* c = chords[bar % 4];
        for (int e = 0; e < 8; ++e)
            m.note(0, b + e * kQuarter / 2, kQuarter, c[e % 3] - (e % 4 == 0 ? 12 : 0), vel(rng) - 20);
        for (int q = 0; q < 4; ++q) {
            melody = std::clamp(melody + step(rng), 67, 84);
            m.note(0, b + q * kQuarter, kQuarter - 30, melody, vel(rng));
            if (q == 0)
                for (int k = 0; k < 3; ++k)
                    m.note(0, b, 2 * kQuarter, c[k] + 12, vel(rng) - 10);
        }
    }
}

// Nylon-string guitar, 100 bpm, fingerpicked: bass on the beat, plucked
// strings between.
void guitarSong(Midi& m, std::mt19937& rng)
{
    const int bpm = 100, bars = kSongSeconds * bpm / 240;
    m.program(0, 24);
    m.program(1, 25);
    const int chords[][4] = {{40, 52, 55, 59}, {45, 52, 57, 60}, {43, 50, 55, 59}, {38, 50, 54, 57}};
    std::uniform_int_distribution<int> vel(60, 115);
    for (int bar = 0; bar < bars; ++bar) {
        const long b = bar * 4 * kQuarter;
        const int* c = chords[bar % 4];
        for (int e = 0; e < 16; ++e) {
            const long t = b + e * kQuarter / 4;
            const int key = e % 4 == 0 ? c[0] : c[1 + (e % 3)] + (e % 8 > 5 ? 12 : 0);
            m.note(bar % 8 < 4 ? 0 : 1, t, kQuarter, key, vel(rng));
        }
    }
}

// Strings, 66 bpm: sustained chords with swells, pizzicato under them, and
// timpani strokes now and then.
void stringSong(Midi& m, std::mt19937& rng)
{
    const int bpm = 66, bars = kSongSeconds * bpm / 240;
    m.program(0, 48);
    m.program(1, 45);
    m.program(2, 47);
    const int chords[][4] = {{50, 57, 62, 65}, {46, 53, 58, 62}, {48, 55, 60, 64}, {45, 52, 57, 61}};
    std::uniform_int_distribution<int> vel(50, 100);
    for (int bar = 0; bar < bars; ++bar) {
        const long b = bar * 4 * kQuarter;
        const int* c = chords[bar % 4];
        for (int k = 0; k < 4; ++k)
            m.note(0, b, 4 * kQuarter - 10, c[k] + 12, vel(rng));
        for (int q = 0; q < 4; ++q)
            m.note(1, b + q * kQuarter, kQuarter / 2, c[q % 4], vel(rng));
        if (bar % 4 == 0)
            m.note(2, b, kQuarter, c[0] - 12, 110);
    }
}

// ---- Sound files ----

struct Sound {
    std::vector<double> x; // interleaved stereo, full scale 1.0
    qint64 frames() const { return qint64(x.size() / 2); }
};

bool readWav(const std::string& path, Sound& s)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f || info.channels != 2 || info.samplerate != kRate) {
        if (f)
            sf_close(f);
        return false;
    }
    std::vector<short> raw(std::size_t(info.frames) * 2);
    sf_readf_short(f, raw.data(), info.frames);
    sf_close(f);
    s.x.resize(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        s.x[i] = raw[i] / 32768.0;
    return true;
}

short toShort(double v) { return short(std::clamp(std::lround(v * 32768.0), -32768L, 32767L)); }

// Rounds to 16 bits, as a save does and as the file the other tool reads.
void quantise(Sound& s)
{
    for (double& v : s.x)
        v = toShort(v) / 32768.0;
}

bool writeWav(const std::string& path, const Sound& s)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> raw(s.x.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = toShort(s.x[i]);
    sf_writef_short(f, raw.data(), s.frames());
    return sf_close(f) == 0;
}

// ---- Damage ----

struct Click {
    qint64 at;
    int length;
    double peakDb;
};

std::vector<Click> addClicks(Sound& s, std::mt19937& rng)
{
    std::vector<Click> clicks;
    std::uniform_real_distribution<double> rate(2, 8), u(-1, 1), db(-34, -3), unit(0, 1);
    std::uniform_int_distribution<int> length(2, 60);
    const double perSecond = rate(rng);
    qint64 at = kRate / 10;
    while (true) {
        at += qint64(-std::log(1 - unit(rng)) / perSecond * kRate) + 100;
        const int len = length(rng);
        if (at + len >= s.frames())
            break;
        const double peakDb = db(rng);
        const double peak = std::pow(10.0, peakDb / 20) * (unit(rng) < 0.5 ? -1 : 1);
        const double r = unit(rng);
        const int which = r < 0.35 ? 0 : r < 0.7 ? 1 : 2; // left, right, both (unequal)
        for (int ch = 0; ch < 2; ++ch) {
            if (which != 2 && which != ch)
                continue;
            const double g = which == 2 && ch == 1 ? 0.3 + 0.7 * unit(rng) : 1.0;
            for (int i = 0; i < len; ++i) {
                const double v = i == 0 ? 1.0 : std::exp(-2.0 * i / len) * u(rng);
                s.x[std::size_t(2 * (at + i) + ch)]
                    = std::clamp(s.x[std::size_t(2 * (at + i) + ch)] + g * peak * v, -1.0, 1.0);
            }
        }
        clicks.push_back({at, len, peakDb});
    }
    return clicks;
}

// Mains hum: 50 Hz and four harmonics, the fundamental at -45 dBFS, each
// harmonic 6 dB below the one before; the frequency wanders by ±0.3 Hz.
std::vector<double> hum(qint64 frames, std::mt19937& rng)
{
    std::uniform_real_distribution<double> phase(0, 2 * M_PI), period(40, 90);
    const double p0 = phase(rng), per = period(rng);
    std::vector<double> h(std::size_t(frames) * 2);
    double ph = phase(rng);
    const double amp = std::pow(10.0, -45.0 / 20);
    for (qint64 i = 0; i < frames; ++i) {
        ph += 2 * M_PI * (50 + 0.3 * std::sin(2 * M_PI * double(i) / kRate / per + p0)) / kRate;
        double v = 0;
        for (int k = 1; k <= 5; ++k)
            v += amp * std::pow(0.5, k - 1) * std::sin(k * ph + k);
        h[std::size_t(2 * i)] = v;
        h[std::size_t(2 * i + 1)] = 0.8 * v;
    }
    return h;
}

// Rumble: five tones between 2 and 12 Hz, together peaking near -20 dBFS.
std::vector<double> rumble(qint64 frames, std::mt19937& rng)
{
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);
    const double hz[] = {2.0, 3.7, 5.5, 8.1, 11.5};
    double ph[5];
    for (double& p : ph)
        p = phase(rng);
    const double amp = std::pow(10.0, -20.0 / 20) / 5;
    std::vector<double> r(std::size_t(frames) * 2);
    for (qint64 i = 0; i < frames; ++i) {
        double v = 0;
        for (int k = 0; k < 5; ++k)
            v += amp * std::sin(2 * M_PI * hz[k] * double(i) / kRate + ph[k]);
        r[std::size_t(2 * i)] = v;
        r[std::size_t(2 * i + 1)] = v * 0.9;
    }
    return r;
}

// ---- Running the cleaner ----

Sound cleanWith(const CleanupSettings& s, const Sound& in, double* cpu = nullptr,
                std::vector<qint64>* repaired = nullptr)
{
    const double t0 = bench::processCpuSeconds();
    TrackCleaner c(s, kRate, 2);
    constexpr qint64 block = 4096;
    if (c.needsAnalysis()) {
        for (qint64 at = 0; at < in.frames(); at += block)
            c.analyse(in.x.data() + 2 * at, std::min(block, in.frames() - at));
        c.finishAnalysis();
    }
    Sound out;
    out.x.reserve(in.x.size());
    for (qint64 at = 0; at < in.frames(); at += block)
        c.process(in.x.data() + 2 * at, std::min(block, in.frames() - at), out.x);
    c.finish(out.x);
    if (repaired)
        *repaired = c.repairedClicks();
    if (cpu)
        *cpu = bench::processCpuSeconds() - t0;
    return out;
}

// A child process streams the files through all three, block by block, as a
// save does; its peak memory is the clean-up's own.
double peakRssMb(const std::vector<std::string>& files)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const CleanupSettings s{ClickStrength::Normal, HumMode::Auto, true};
        std::vector<double> block(2 * 4096), out;
        for (int pass = 0; pass < 6; ++pass) // 60 minutes
            for (const std::string& path : files) {
                SF_INFO info{};
                SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
                if (!f)
                    _exit(1);
                TrackCleaner c(s, kRate, 2);
                sf_count_t n;
                while ((n = sf_readf_double(f, block.data(), 4096)) > 0)
                    c.analyse(block.data(), n);
                c.finishAnalysis();
                sf_seek(f, 0, SEEK_SET);
                while ((n = sf_readf_double(f, block.data(), 4096)) > 0) {
                    out.clear();
                    c.process(block.data(), n, out);
                }
                out.clear();
                c.finish(out);
                sf_close(f);
            }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

// ---- Figures ----

struct ClickFigures {
    long clicks = 0, removed = 0;
    long byLevel[4][2] = {}; // clicks and removed, by peak level in four bands from -34 to -3 dBFS
    double signal = 0, error = 0;
    long frames = 0, changed = 0;
    void add(const Sound& orig, const Sound& damaged, const Sound& result, const std::vector<Click>& clicks_)
    {
        std::vector<char> near(std::size_t(orig.frames()), 0);
        for (const Click& c : clicks_) {
            double before = 0, after = 0;
            for (qint64 i = c.at - 8; i < c.at + c.length + 8; ++i)
                for (int ch = 0; ch < 2; ++ch) {
                    const std::size_t k = std::size_t(2 * i + ch);
                    before += (damaged.x[k] - orig.x[k]) * (damaged.x[k] - orig.x[k]);
                    after += (result.x[k] - orig.x[k]) * (result.x[k] - orig.x[k]);
                }
            ++clicks;
            removed += after * 10 <= before ? 1 : 0;
            const std::size_t bin = std::size_t(std::clamp((c.peakDb + 34) / 31 * 4, 0.0, 3.0));
            ++byLevel[bin][0];
            byLevel[bin][1] += after * 10 <= before ? 1 : 0;
            for (qint64 i = std::max<qint64>(0, c.at - 64); i < std::min(orig.frames(), c.at + c.length + 64); ++i)
                near[std::size_t(i)] = 1;
        }
        for (qint64 i = 0; i < orig.frames(); ++i)
            if (!near[std::size_t(i)])
                for (int ch = 0; ch < 2; ++ch) {
                    const std::size_t k = std::size_t(2 * i + ch);
                    signal += orig.x[k] * orig.x[k];
                    error += (result.x[k] - orig.x[k]) * (result.x[k] - orig.x[k]);
                }
    }
    void addClean(const Sound& orig, const Sound& result)
    {
        for (qint64 i = 0; i < orig.frames(); ++i) {
            bool c = false;
            for (int ch = 0; ch < 2; ++ch) {
                const std::size_t k = std::size_t(2 * i + ch);
                c = c || std::abs(int(toShort(result.x[k])) - int(toShort(orig.x[k]))) > 1;
            }
            changed += c ? 1 : 0;
        }
        frames += orig.frames();
    }
    void print(const std::string& prefix) const
    {
        std::fprintf(stderr, "bench_cleanup: %s removed by peak level:", prefix.c_str());
        for (int b = 0; b < 4; ++b)
            std::fprintf(stderr, " %.0f..%.0f dBFS %ld/%ld", -34 + b * 7.75, -34 + (b + 1) * 7.75, byLevel[b][1],
                         byLevel[b][0]);
        std::fprintf(stderr, "\n");
        std::printf("%s_clicks_removed_share: %.3f\n", prefix.c_str(), double(removed) / double(std::max(1L, clicks)));
        std::printf("%s_changed_share_clean_music: %.5f\n", prefix.c_str(),
                    double(changed) / double(std::max(1L, frames)));
        std::printf("%s_snr_outside_clicks_db: %.1f\n", prefix.c_str(),
                    10 * std::log10(signal / std::max(error, 1e-30)));
    }
};

// SPOOLWRIGHT_BENCH_WHY=1: why each click not cut by 10 dB failed, by its
// length and peak level. "missed": no sample of it changed; "channel": a
// channel it hit was left as it was; "head" or "tail": the samples left
// unchanged before or after the repaired ones hold more than a tenth of the
// click's energy, so the stretch did not reach over it; "repair": the
// stretch covered it, and the repair's own error is what is left.
void printWhyMissed(const std::string& song, const Sound& orig, const Sound& damaged, const Sound& result,
                    const std::vector<Click>& clicks)
{
    const char* kinds[] = {"missed", "channel", "head", "tail", "repair"};
    constexpr int kKinds = 5;
    long byLength[kKinds][4] = {}, byLevel[kKinds][4] = {};
    long total[kKinds] = {};
    double repairLeftDb[4] = {}; // mean of after/before in dB for "repair", by length
    for (const Click& c : clicks) {
        const qint64 from = c.at - 8, to = c.at + c.length + 8;
        auto err = [&](const Sound& s, qint64 f, int ch) {
            const std::size_t k = std::size_t(2 * f + ch);
            return (s.x[k] - orig.x[k]) * (s.x[k] - orig.x[k]);
        };
        double before = 0, after = 0, head = 0, tail = 0, lostChannel = 0;
        bool anyChanged = false;
        for (int ch = 0; ch < 2; ++ch) {
            qint64 first = -1, last = -1;
            double chBefore = 0;
            for (qint64 f = from; f < to; ++f) {
                chBefore += err(damaged, f, ch);
                if (result.x[std::size_t(2 * f + ch)] != damaged.x[std::size_t(2 * f + ch)]) {
                    first = first < 0 ? f : first;
                    last = f;
                }
            }
            before += chBefore;
            for (qint64 f = from; f < to; ++f)
                after += err(result, f, ch);
            if (first < 0) {
                lostChannel += chBefore;
                continue;
            }
            anyChanged = true;
            for (qint64 f = from; f < first; ++f)
                head += err(damaged, f, ch);
            for (qint64 f = last + 1; f < to; ++f)
                tail += err(damaged, f, ch);
        }
        if (after * 10 <= before)
            continue;
        int kind = 4;
        if (!anyChanged)
            kind = 0;
        else if (lostChannel * 10 > before)
            kind = 1;
        else if (tail >= head && tail * 10 > before)
            kind = 3;
        else if (head * 10 > before)
            kind = 2;
        const std::size_t lb = std::size_t(std::clamp((c.length - 2) / 15, 0, 3));
        const std::size_t vb = std::size_t(std::clamp((c.peakDb + 34) / 31 * 4, 0.0, 3.0));
        ++total[kind];
        ++byLength[kind][lb];
        ++byLevel[kind][vb];
        if (kind == 4)
            repairLeftDb[lb] += 10 * std::log10(after / before);
    }
    for (int k = 0; k < kKinds; ++k) {
        std::fprintf(stderr,
                     "bench_cleanup: %s: %-7s %4ld; by length 2-16 %ld, 17-31 %ld, 32-46 %ld, 47-60 %ld; "
                     "by level %ld %ld %ld %ld",
                     song.c_str(), kinds[k], total[k], byLength[k][0], byLength[k][1], byLength[k][2], byLength[k][3],
                     byLevel[k][0], byLevel[k][1], byLevel[k][2], byLevel[k][3]);
        if (k == 4)
            for (int b = 0; b < 4; ++b)
                std::fprintf(stderr, "%s%.1f", b ? " " : "; mean dB left by length ",
                             repairLeftDb[b] / double(std::max(1L, byLength[4][b])));
        std::fprintf(stderr, "\n");
    }
}

// SPOOLWRIGHT_BENCH_WORST=N: the N changed stretches away from the clicks
// (as the SNR figure counts them) that cost the most, with where they are
// and how loud the music is before and after them, for finding what the
// detector takes for clicks.
void printWorstOutside(const std::string& song, const Sound& orig, const Sound& damaged, const Sound& result,
                       const std::vector<Click>& clicks, int count)
{
    std::vector<char> near(std::size_t(orig.frames()), 0);
    for (const Click& c : clicks)
        for (qint64 i = std::max<qint64>(0, c.at - 64); i < std::min(orig.frames(), c.at + c.length + 64); ++i)
            near[std::size_t(i)] = 1;
    struct Stretch {
        qint64 at, length;
        int channel;
        double error;
    };
    std::vector<Stretch> all;
    for (int ch = 0; ch < 2; ++ch)
        for (qint64 f = 0; f < orig.frames(); ++f) {
            auto changed = [&](qint64 g) {
                return g < orig.frames() && !near[std::size_t(g)]
                       && result.x[std::size_t(2 * g + ch)] != damaged.x[std::size_t(2 * g + ch)];
            };
            if (!changed(f))
                continue;
            Stretch s{f, 0, ch, 0};
            for (; changed(f) || changed(f + 1); ++f) {
                const double d = result.x[std::size_t(2 * f + ch)] - orig.x[std::size_t(2 * f + ch)];
                s.error += d * d;
            }
            s.length = f - s.at;
            all.push_back(s);
        }
    std::sort(all.begin(), all.end(), [](const Stretch& a, const Stretch& b) { return a.error > b.error; });
    double signal = 0, error = 0;
    for (qint64 f = 0; f < orig.frames(); ++f)
        for (int ch = 0; ch < 2; ++ch)
            if (!near[std::size_t(f)]) {
                const std::size_t k = std::size_t(2 * f + ch);
                signal += orig.x[k] * orig.x[k];
                error += (result.x[k] - orig.x[k]) * (result.x[k] - orig.x[k]);
            }
    std::fprintf(stderr, "bench_cleanup: %s: snr outside clicks %.1f dB, %zu changed stretches outside clicks\n",
                 song.c_str(), 10 * std::log10(signal / std::max(error, 1e-30)), all.size());
    auto levelDb = [&](int ch, qint64 from, qint64 to) {
        from = std::max<qint64>(0, from);
        to = std::min(to, orig.frames());
        double e = 0;
        for (qint64 f = from; f < to; ++f)
            e += orig.x[std::size_t(2 * f + ch)] * orig.x[std::size_t(2 * f + ch)];
        return 10 * std::log10(e / double(std::max<qint64>(1, to - from)) + 1e-30);
    };
    for (std::size_t i = 0; i < std::min(all.size(), std::size_t(count)); ++i) {
        const Stretch& s = all[i];
        std::fprintf(stderr,
                     "bench_cleanup: %s worst outside clicks: %.4f s, channel %d, %lld frames, error %.1f dB; "
                     "music %.1f dBFS in the 6 ms before, %.1f dBFS after\n",
                     song.c_str(), double(s.at) / kRate, s.channel, static_cast<long long>(s.length),
                     10 * std::log10(s.error + 1e-30), levelDb(s.channel, s.at - 256, s.at),
                     levelDb(s.channel, s.at + s.length, s.at + s.length + 256));
    }
}

double energy(const std::vector<double>& a, const std::vector<double>* b = nullptr)
{
    double e = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = b ? a[i] - (*b)[i] : a[i];
        e += d * d;
    }
    return e;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

} // namespace

int main()
{
    char dirTemplate[] = "/tmp/spoolwright-bench-cleanup-XXXXXX";
    const char* made = mkdtemp(dirTemplate);
    if (!made) {
        std::fprintf(stderr, "bench_cleanup: no temporary folder\n");
        return 1;
    }
    const std::string dir = made;
    std::mt19937 rng(2024);
    // SPOOLWRIGHT_BENCH_QUICK=1 leaves FFmpeg out, for a quicker look at ours;
    // SPOOLWRIGHT_BENCH_WORST=N prints where the declicker changed music.
    const bool quick = std::getenv("SPOOLWRIGHT_BENCH_QUICK") != nullptr;
    // SPOOLWRIGHT_BENCH_CLICKS=1 gives only our click figures, in a quarter
    // of the time, for trying out a change to the click repair.
    const bool clicksOnly = std::getenv("SPOOLWRIGHT_BENCH_CLICKS") != nullptr;

    // The corpus.
    std::vector<std::string> names = {"drums", "piano", "guitar", "strings"};
    const int tempos[] = {124, 76, 100, 66};
    std::vector<std::string> wavs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Midi m;
        void (*song[])(Midi&, std::mt19937&) = {drumSong, pianoSong, guitarSong, stringSong};
        song[i](m, rng);
        const std::string mid = dir + "/" + names[i] + ".mid", wav = dir + "/" + names[i] + ".wav";
        if (!m.write(mid, tempos[i])
            || !run("fluidsynth -ni -q -g 0.7 -r 44100 -F " + wav + " " + kSoundfont + " " + mid
                    + " >/dev/null 2>&1")) {
            std::fprintf(stderr, "bench_cleanup: fluidsynth could not render %s\n", mid.c_str());
            return 1;
        }
        wavs.push_back(wav);
    }
    std::fprintf(stderr, "bench_cleanup: rendered %zu songs of %d s\n", wavs.size(), kSongSeconds);

    // Damaged copies, on disk for the other tool and for the memory figure.
    std::vector<std::string> damagedWavs;
    std::vector<std::vector<Click>> allClicks;
    for (std::size_t i = 0; i < wavs.size(); ++i) {
        Sound s;
        if (!readWav(wavs[i], s))
            return 1;
        std::vector<Click> clicks = addClicks(s, rng);
        quantise(s);
        const std::string path = dir + "/" + names[i] + "-clicks.wav";
        if (!writeWav(path, s))
            return 1;
        damagedWavs.push_back(path);
        allClicks.push_back(std::move(clicks));
    }

    // Clicks and hum on one copy, for the speed and memory figures: on the
    // click-damaged copies alone Auto finds no hum, and the hum filter then
    // neither holds nor does what it does on a record that hums. A generator
    // of their own, so that the copies for the other figures stay as they were.
    std::vector<std::string> allWavs;
    std::mt19937 allRng(2027);
    for (std::size_t i = 0; i < wavs.size(); ++i) {
        Sound s;
        if (!readWav(damagedWavs[i], s))
            return 1;
        const std::vector<double> h = hum(s.frames(), allRng);
        for (std::size_t k = 0; k < h.size(); ++k)
            s.x[k] += h[k];
        quantise(s);
        const std::string path = dir + "/" + names[i] + "-clicks-hum.wav";
        if (!writeWav(path, s))
            return 1;
        allWavs.push_back(path);
    }
    const double rss = clicksOnly ? 0 : peakRssMb(allWavs);

    ClickFigures ours;
    ClickFigures theirs[3];
    const int thresholds[] = {2, 3, 5};
    double dehumIn = 0, dehumErr = 0, dehumMusic = 0, autoChanged = 0, autoFrames = 0;
    double rumbleIn = 0, rumbleOut = 0;
    double audioSeconds = 0;
    std::vector<double> cpuRounds(kRounds, 0.0);
    double ffmpegCpu = 0;
    for (std::size_t i = 0; i < wavs.size(); ++i) {
        Sound orig, damaged;
        readWav(wavs[i], orig);
        readWav(damagedWavs[i], damaged);
        const std::vector<Click>& clicks = allClicks[i];

        // Clicks: ours, at the default strength.
        std::vector<qint64> repaired;
        const Sound declicked = cleanWith({ClickStrength::Normal, HumMode::Off, false}, damaged, nullptr, &repaired);
        ours.add(orig, damaged, declicked, clicks);
        if (const char* worst = std::getenv("SPOOLWRIGHT_BENCH_WORST"))
            printWorstOutside(names[i], orig, damaged, declicked, clicks, std::atoi(worst));
        if (std::getenv("SPOOLWRIGHT_BENCH_WHY"))
            printWhyMissed(names[i], orig, damaged, declicked, clicks);
        {
            // Of the clicks not cut by 10 dB, how many were found at all.
            long missed = 0, missedButRepaired = 0;
            for (const Click& c : clicks) {
                double before = 0, after = 0;
                for (qint64 f = c.at - 8; f < c.at + c.length + 8; ++f)
                    for (int ch = 0; ch < 2; ++ch) {
                        const std::size_t k = std::size_t(2 * f + ch);
                        before += (damaged.x[k] - orig.x[k]) * (damaged.x[k] - orig.x[k]);
                        after += (declicked.x[k] - orig.x[k]) * (declicked.x[k] - orig.x[k]);
                    }
                if (after * 10 <= before)
                    continue;
                ++missed;
                const auto it = std::lower_bound(repaired.begin(), repaired.end(), c.at - 8);
                missedButRepaired += it != repaired.end() && *it < c.at + c.length ? 1 : 0;
            }
            std::fprintf(stderr, "bench_cleanup: %s: %zu clicks, %ld not cut by 10 dB, of which %ld were repaired\n",
                         names[i].c_str(), clicks.size(), missed, missedButRepaired);
        }
        ours.addClean(orig, cleanWith({ClickStrength::Normal, HumMode::Off, false}, orig));
        if (clicksOnly)
            continue;

        // Clicks: FFmpeg's adeclick on the same files.
        for (int t = 0; t < (quick ? 0 : 3); ++t) {
            const std::string filter = "adeclick=w=55:o=75:m=s:t=" + std::to_string(thresholds[t]);
            const std::string outDamaged = dir + "/ff-damaged.wav", outClean = dir + "/ff-clean.wav";
            const double c0 = bench::childrenCpuSeconds();
            if (!run("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + damagedWavs[i] + " -af " + filter
                     + " -c:a pcm_s16le " + outDamaged)
                || !run("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + wavs[i] + " -af " + filter
                        + " -c:a pcm_s16le " + outClean)) {
                std::fprintf(stderr, "bench_cleanup: ffmpeg failed\n");
                return 1;
            }
            if (t == 0)
                ffmpegCpu += (bench::childrenCpuSeconds() - c0) / 2;
            Sound a, b;
            readWav(outDamaged, a);
            readWav(outClean, b);
            theirs[t].add(orig, damaged, a, clicks);
            theirs[t].addClean(orig, b);
        }

        // Hum.
        {
            const std::vector<double> h = hum(orig.frames(), rng);
            Sound withHum = orig;
            for (std::size_t k = 0; k < h.size(); ++k)
                withHum.x[k] += h[k];
            const Sound y = cleanWith({ClickStrength::Off, HumMode::Auto, false}, withHum);
            {
                exporter::HumFilter probe(HumMode::Auto, kRate, 2);
                probe.analyse(withHum.x.data(), withHum.frames());
                probe.finishAnalysis();
                std::fprintf(stderr, "bench_cleanup: %s: hum found at %d Hz, %zu harmonics\n", names[i].c_str(),
                             probe.mains(), probe.harmonics().size());
                // With the phase and harmonics found, the amplitudes
                // estimated from the hum alone and taken from the hum alone
                // show what is left of the hum; from the music alone, what
                // the music loses. Only roughly the two parts of the error:
                // the slots' weights and the phase's refinement are drawn
                // from the sound too.
                if (probe.mains() != 0) {
                    auto through = [&](const std::vector<double>& x) {
                        exporter::HumFilter f = probe;
                        f.estimateFrom(x.data(), qint64(x.size() / 2));
                        std::vector<double> out;
                        f.process(x.data(), qint64(x.size() / 2), out);
                        f.finish(out);
                        return out;
                    };
                    const std::vector<double> left = through(h), kept = through(orig.x);
                    std::fprintf(stderr, "bench_cleanup: %s: hum left %.1f dB, music lost %.1f dB (against the hum)\n",
                                 names[i].c_str(), 10 * std::log10(energy(left) / energy(h)),
                                 10 * std::log10(energy(kept, &orig.x) / energy(h)));
                }
            }
            const double in = energy(h), err = energy(y.x, &orig.x), music = energy(orig.x);
            std::fprintf(stderr, "bench_cleanup: %s: hum reduced by %.1f dB, music SNR %.1f dB\n", names[i].c_str(),
                         10 * std::log10(in / err), 10 * std::log10(music / err));
            dehumIn += in;
            dehumErr += err;
            dehumMusic += music;
            const Sound a = cleanWith({ClickStrength::Off, HumMode::Auto, false}, orig);
            for (qint64 f = 0; f < orig.frames(); ++f)
                autoChanged
                    += (std::abs(int(toShort(a.x[std::size_t(2 * f)])) - int(toShort(orig.x[std::size_t(2 * f)]))) > 1
                        || std::abs(int(toShort(a.x[std::size_t(2 * f + 1)]))
                                    - int(toShort(orig.x[std::size_t(2 * f + 1)])))
                               > 1)
                           ? 1
                           : 0;
            autoFrames += double(orig.frames());
        }

        // Rumble: the filter is linear, so what is left of the rumble is the
        // filter's answer to the rumble alone.
        {
            std::vector<double> r = rumble(orig.frames(), rng);
            rumbleIn += energy(r);
            exporter::RumbleFilter f(kRate, 2);
            f.process(r.data(), qint64(r.size() / 2));
            rumbleOut += energy(r);
        }

        {
            double c1 = 0, c2 = 0, c3 = 0;
            cleanWith({ClickStrength::Normal, HumMode::Off, false}, damaged, &c1);
            cleanWith({ClickStrength::Off, HumMode::Hz50, false}, damaged, &c2);
            cleanWith({ClickStrength::Off, HumMode::Off, true}, damaged, &c3);
            const double secs = double(orig.frames()) / kRate;
            std::fprintf(stderr, "bench_cleanup: %s: x real time: clicks %.0f, hum %.0f, rumble %.0f\n",
                         names[i].c_str(), secs / c1, secs / c2, secs / c3);
        }
        // Speed: all three on the copy with clicks and hum.
        Sound both;
        readWav(allWavs[i], both);
        for (int round = 0; round < kRounds; ++round) {
            double cpu = 0;
            cleanWith({ClickStrength::Normal, HumMode::Auto, true}, both, &cpu);
            cpuRounds[std::size_t(round)] += cpu;
        }
        audioSeconds += double(orig.frames()) / kRate;
        std::fprintf(stderr, "bench_cleanup: %s done\n", names[i].c_str());
    }

    // The rumble filter's pass band, on sines from 30 Hz up.
    double maxDev = 0;
    for (double hz = 30; hz < 20000; hz *= 1.25) {
        const qint64 n = 4 * kRate;
        std::vector<double> x(std::size_t(n) * 2);
        for (qint64 i = 0; i < n; ++i)
            x[std::size_t(2 * i)] = x[std::size_t(2 * i + 1)] = 0.5 * std::sin(2 * M_PI * hz * double(i) / kRate);
        std::vector<double> y = x;
        exporter::RumbleFilter f(kRate, 2);
        f.process(y.data(), n);
        double ex = 0, ey = 0;
        for (qint64 i = n / 2; i < n; ++i) {
            ex += x[std::size_t(2 * i)] * x[std::size_t(2 * i)];
            ey += y[std::size_t(2 * i)] * y[std::size_t(2 * i)];
        }
        maxDev = std::max(maxDev, std::abs(10 * std::log10(ey / ex)));
    }

    ours.print("declick");
    if (clicksOnly) {
        run("rm -rf " + dir);
        return 0;
    }
    for (int t = 0; t < (quick ? 0 : 3); ++t)
        theirs[t].print("declick_ffmpeg_t" + std::to_string(thresholds[t]));
    std::printf("dehum_reduction_db: %.1f\n", 10 * std::log10(dehumIn / dehumErr));
    std::printf("dehum_music_snr_db: %.1f\n", 10 * std::log10(dehumMusic / dehumErr));
    std::printf("dehum_auto_changed_share_clean_music: %.5f\n", autoChanged / autoFrames);
    std::printf("rumble_reduction_db: %.1f\n", 10 * std::log10(rumbleIn / rumbleOut));
    std::printf("rumble_passband_max_dev_db: %.3f\n", maxDev);
    std::printf("cleanup_x_realtime: %.0f\n", audioSeconds / bench::median(cpuRounds));
    if (!quick)
        std::printf("declick_ffmpeg_t2_x_realtime: %.0f\n", audioSeconds / ffmpegCpu);
    std::printf("cleanup_peak_rss_mb: %.1f\n", rss);
    run("rm -rf " + dir);
    return 0;
}
