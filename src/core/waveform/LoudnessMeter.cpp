// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/LoudnessMeter.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))                              \
    && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
#define SPOOLWRIGHT_SIMD_LEVELS 1
#include <immintrin.h>
#endif

namespace waveform {

using namespace findtracks;

namespace {

// ---------------------------------------------------------------------------
// Loudness of one window: the mean distance of its samples from their own
// mean. Measuring around the window's own mean takes out any DC offset the
// sound card adds, at once, right where the music stops; an offset followed
// slowly would still be off by the swing of the last bass notes and make a
// short silence look louder than it is.
//
// The samples are taken in runs of 32, every other run: half of each window,
// spread evenly through it, which tells its loudness as well as all of it
// would, while the processor reads half as much memory. Every sum is one of
// whole numbers, which the vector units add sixteen samples at a time, so
// the time to analyse a recording stays close to the time it takes to read
// it.

constexpr std::int64_t SampledRun = SampledRuns::RunLength, RunSpacing = 64;
// Windows of fewer samples (low rates, one channel) are measured whole: half
// of them would be too few to tell a tone's level well, and they cost little.
constexpr std::int64_t SampledWindow = 256;

std::int64_t spacingFor(std::int64_t samples) { return samples >= SampledWindow ? RunSpacing : SampledRun; }

} // namespace

// Where the measured runs of a window of `samples` samples lie. Worked out
// once for the usual window, not for each one.
SampledRuns SampledRuns::of(std::int64_t samples)
{
    SampledRuns r;
    r.spacing = spacingFor(samples);
    r.fullRuns = samples >= SampledRun ? (samples - SampledRun) / r.spacing + 1 : 0;
    r.tailFirst = r.fullRuns * r.spacing;
    r.tailCount = std::max<std::int64_t>(0, samples - r.tailFirst); // fewer than a run
    return r;
}

namespace {

// Calls `run(first, count)` for each run of samples measured in a window.
template <typename Run>
void forSampledRuns(const SampledRuns& runs, Run run)
{
    for (std::int64_t k = 0; k < runs.fullRuns; ++k)
        run(k * runs.spacing, SampledRun);
    if (runs.tailCount > 0)
        run(runs.tailFirst, runs.tailCount);
}

// sum / count to the nearest whole number, halves away from zero, in
// integers: the same mean as rounding the exact quotient, for less than a
// floating-point division and two conversions. Sums of a usual window fit
// 32 bits, whose division is the quicker.
inline int nearestQuotient(std::int64_t sum, std::int64_t count)
{
    const std::uint64_t magnitude = std::uint64_t(sum < 0 ? -sum : sum);
    const std::uint64_t q = count < 32768
                                ? std::uint32_t(2 * magnitude + std::uint64_t(count)) / std::uint32_t(2 * count)
                                : (2 * magnitude + std::uint64_t(count)) / std::uint64_t(2 * count);
    return sum < 0 ? -int(q) : int(q);
}

// |v - mean|, exactly: both lie on the 16-bit scale, so it is at most 65535.
inline int distance(int v, int mean) { return v < mean ? mean - v : v - mean; }

inline int sample16(const unsigned char* p) { return std::int16_t(std::uint16_t(p[0] | (p[1] << 8))); }

// A sample as a number on the 16-bit scale: 8-bit samples are unsigned
// around 128 and are scaled up, so that levels mean the same whatever the
// recording's format.
inline int sampleAt(const unsigned char* p, int bits) { return bits == 8 ? (int(p[0]) - 128) * 256 : sample16(p); }

// The sum of the measured samples.
std::int64_t sum16Scalar(const unsigned char* p, std::int64_t first, std::int64_t count)
{
    std::int64_t s = 0;
    for (std::int64_t i = first; i < first + count; ++i)
        s += sample16(p + 2 * i);
    return s;
}

#ifdef SPOOLWRIGHT_SIMD_LEVELS
// The vector code does without a distance per sample. As max(x, m) +
// min(x, m) = x + m, the distances from the mean m add up to
//   sum |x - m| = 2 sum max(x, m) - sum x - n m,
// so the second look at the window costs one comparison per sample, and
// every partial sum is one of samples still on the 16-bit scale, which
// the vector units add sixteen at a time.
std::int64_t sumAtLeast16Scalar(const unsigned char* p, std::int64_t first, std::int64_t count, int floor)
{
    std::int64_t s = 0;
    for (std::int64_t i = first; i < first + count; ++i)
        s += std::max(sample16(p + 2 * i), floor);
    return s;
}

inline std::int64_t spreadFrom(std::int64_t sumAtLeastMean, std::int64_t sum, std::int64_t measured, int mean)
{
    return 2 * sumAtLeastMean - sum - measured * mean;
}

// A 32-bit lane takes at most 4 x 32768 per run, so the lanes are emptied
// into 64-bit sums well before they could overflow. The runs are walked by
// hand here rather than through forSampledRuns: a lambda would not take on
// the instruction set of the function it is written in. Both sums of a
// window are taken in one call: the second reads the window again from the
// processor's nearest cache.
constexpr std::int64_t LaneFlushRuns = 8192;

// The four 32-bit lanes added in 64 bits, in registers: this runs twice
// for every window.
inline std::int64_t addLanes(__m128i lanes)
{
    const __m128i sign = _mm_srai_epi32(lanes, 31);
    const __m128i wide = _mm_add_epi64(_mm_unpacklo_epi32(lanes, sign), _mm_unpackhi_epi32(lanes, sign));
    return _mm_cvtsi128_si64(_mm_add_epi64(wide, _mm_unpackhi_epi64(wide, wide)));
}

inline __m128i load128(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The samples of `runs` runs, `step` bytes apart, summed in four 32-bit
// lanes; with `atLeast`, each sample counts as no less than `floor`.
inline __m128i sumRunsSse2(const unsigned char* run, std::int64_t runs, std::int64_t step, __m128i floor, bool atLeast)
{
    const __m128i ones = _mm_set1_epi16(1);
    __m128i a = _mm_setzero_si128(), b = a;
    for (std::int64_t k = 0; k < runs; ++k, run += step) {
        for (std::ptrdiff_t j = 0; j < 4; j += 2) {
            __m128i x = load128(run + 16 * j), y = load128(run + 16 * j + 16);
            if (atLeast) {
                x = _mm_max_epi16(x, floor);
                y = _mm_max_epi16(y, floor);
            }
            a = _mm_add_epi32(a, _mm_madd_epi16(x, ones));
            b = _mm_add_epi32(b, _mm_madd_epi16(y, ones));
        }
    }
    return _mm_add_epi32(a, b);
}

std::int64_t spread16Sse2(const unsigned char* p, const SampledRuns& runs)
{
    const std::int64_t step = 2 * runs.spacing;
    const __m128i none = _mm_setzero_si128();
    std::int64_t sum = sum16Scalar(p, runs.tailFirst, runs.tailCount);
    for (std::int64_t k0 = 0; k0 < runs.fullRuns; k0 += LaneFlushRuns)
        sum += addLanes(sumRunsSse2(p + k0 * step, std::min(LaneFlushRuns, runs.fullRuns - k0), step, none, false));
    const std::int64_t measured = runs.measured();
    const int mean = nearestQuotient(sum, measured);
    const __m128i floor = _mm_set1_epi16(std::int16_t(mean));
    std::int64_t atLeast = sumAtLeast16Scalar(p, runs.tailFirst, runs.tailCount, mean);
    for (std::int64_t k0 = 0; k0 < runs.fullRuns; k0 += LaneFlushRuns)
        atLeast += addLanes(sumRunsSse2(p + k0 * step, std::min(LaneFlushRuns, runs.fullRuns - k0), step, floor, true));
    return spreadFrom(atLeast, sum, measured, mean);
}

__attribute__((target("avx2"))) inline std::int64_t addLanes(__m256i lanes)
{
    const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)),
                                          _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)));
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return _mm_cvtsi128_si64(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half)));
}

__attribute__((target("avx2"))) inline __m256i load256(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The eight 32-bit lanes added together, in 32 bits.
__attribute__((target("avx2"))) inline std::int32_t addLanes32(__m256i lanes)
{
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    x = _mm_add_epi32(x, _mm_unpackhi_epi64(x, x));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 1));
    return _mm_cvtsi128_si32(x);
}

// Windows of up to this many runs (every usual one: 14 at 44.1 kHz in
// stereo) are summed in 32 bits without a care: eight lanes of at most
// 4 x 32768 a run stay under 2^31 between them.
constexpr std::int64_t ShortWindowRuns = 1024;

// The samples of `runs` runs, `step` bytes apart, summed in eight 32-bit
// lanes; with `atLeast`, each sample counts as no less than `floor`. Each
// run's 32 samples take a pair of registers, added into two sums that do
// not wait on each other.
__attribute__((target("avx2"))) inline __m256i sumRunsAvx2(const unsigned char* run, std::int64_t runs,
                                                           std::int64_t step, __m256i floor, bool atLeast)
{
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i a = _mm256_setzero_si256(), b = a;
#pragma GCC unroll 2
    for (std::int64_t k = 0; k < runs; ++k, run += step) {
        __m256i x = load256(run), y = load256(run + 32);
        if (atLeast) {
            x = _mm256_max_epi16(x, floor);
            y = _mm256_max_epi16(y, floor);
        }
        a = _mm256_add_epi32(a, _mm256_madd_epi16(x, ones));
        b = _mm256_add_epi32(b, _mm256_madd_epi16(y, ones));
    }
    return _mm256_add_epi32(a, b);
}

// A window of `Runs` runs `Spacing` samples apart and no tail, the whole of
// it in straight-line code.
template <std::int64_t Runs, std::int64_t Spacing>
__attribute__((target("avx2"))) std::int64_t spreadFixedAvx2(const unsigned char* p)
{
    constexpr std::int64_t measured = Runs * SampledRun;
    const __m256i none = _mm256_setzero_si256();
    const std::int64_t sum = addLanes32(sumRunsAvx2(p, Runs, 2 * Spacing, none, false));
    const int mean = nearestQuotient(sum, measured);
    const std::int64_t atLeast
        = addLanes32(sumRunsAvx2(p, Runs, 2 * Spacing, _mm256_set1_epi16(std::int16_t(mean)), true));
    return spreadFrom(atLeast, sum, measured, mean);
}

__attribute__((target("avx2"))) std::int64_t spread16Avx2(const unsigned char* p, const SampledRuns& runs)
{
    const std::int64_t step = 2 * runs.spacing;
    const std::int64_t measured = runs.measured();
    const __m256i none = _mm256_setzero_si256();
    if (runs.fullRuns <= ShortWindowRuns && runs.tailCount == 0) {
        const std::int64_t sum = addLanes32(sumRunsAvx2(p, runs.fullRuns, step, none, false));
        const int mean = nearestQuotient(sum, measured);
        const std::int64_t atLeast
            = addLanes32(sumRunsAvx2(p, runs.fullRuns, step, _mm256_set1_epi16(std::int16_t(mean)), true));
        return spreadFrom(atLeast, sum, measured, mean);
    }
    // Long windows (many channels) and windows with a tail: in slices
    // whose 32-bit lanes cannot overflow, added up in 64 bits.
    std::int64_t sum = sum16Scalar(p, runs.tailFirst, runs.tailCount);
    for (std::int64_t k0 = 0; k0 < runs.fullRuns; k0 += LaneFlushRuns) {
        const std::int64_t k1 = std::min(runs.fullRuns, k0 + LaneFlushRuns);
        sum += addLanes(sumRunsAvx2(p + k0 * step, k1 - k0, step, none, false));
    }
    const int mean = nearestQuotient(sum, measured);
    const __m256i floor = _mm256_set1_epi16(std::int16_t(mean));
    std::int64_t atLeast = sumAtLeast16Scalar(p, runs.tailFirst, runs.tailCount, mean);
    for (std::int64_t k0 = 0; k0 < runs.fullRuns; k0 += LaneFlushRuns) {
        const std::int64_t k1 = std::min(runs.fullRuns, k0 + LaneFlushRuns);
        atLeast += addLanes(sumRunsAvx2(p + k0 * step, k1 - k0, step, floor, true));
    }
    return spreadFrom(atLeast, sum, measured, mean);
}

const bool HaveAvx2 = __builtin_cpu_supports("avx2");

// The distances of a window's measured samples from their mean, summed.
std::int64_t spread16(const unsigned char* p, const SampledRuns& runs)
{
    return HaveAvx2 ? spread16Avx2(p, runs) : spread16Sse2(p, runs);
}

// Many whole windows of `Runs` runs in a row, one after the other, with
// the measuring inlined into the loop.
template <std::int64_t Runs>
__attribute__((target("avx2"))) void spreadsFixedAvx2(const unsigned char* p, std::int64_t windows,
                                                      std::int64_t windowBytes, std::int64_t* spreads)
{
    for (std::int64_t w = 0; w < windows; ++w, p += windowBytes)
        spreads[w] = spreadFixedAvx2<Runs, RunSpacing>(p);
}

using SpreadsOfWindows = void (*)(const unsigned char*, std::int64_t, std::int64_t, std::int64_t*);

// The usual windows of 16-bit sound (10 ms of 44.1 or 48 kHz, stereo or
// mono, and of 22.05 kHz stereo) have a measurer of their own with the runs
// laid out in the code; any other window is measured by the general one.
SpreadsOfWindows spreadsOfWindows(const SampledRuns& runs)
{
    if (!HaveAvx2 || runs.tailCount != 0 || runs.spacing != RunSpacing)
        return nullptr;
    switch (runs.fullRuns) {
    case 7: return spreadsFixedAvx2<7>;
    case 8: return spreadsFixedAvx2<8>;
    case 14: return spreadsFixedAvx2<14>;
    case 15: return spreadsFixedAvx2<15>;
    default: return nullptr;
    }
}
#else
std::int64_t spread16(const unsigned char* p, const SampledRuns& runs)
{
    std::int64_t sum = 0;
    forSampledRuns(runs, [&](std::int64_t i, std::int64_t count) { sum += sum16Scalar(p, i, count); });
    const int mean = nearestQuotient(sum, runs.measured());
    std::int64_t s = 0;
    forSampledRuns(runs, [&](std::int64_t i, std::int64_t count) {
        for (std::int64_t k = i; k < i + count; ++k)
            s += distance(sample16(p + 2 * k), mean);
    });
    return s;
}

using SpreadsOfWindows = void (*)(const unsigned char*, std::int64_t, std::int64_t, std::int64_t*);

SpreadsOfWindows spreadsOfWindows(const SampledRuns&) { return nullptr; }
#endif

// log2 of a positive number to within 1e-4, several times faster than the
// library's logarithm; a window's level needs a twentieth of a decibel at
// best, and the logarithm is taken once per window.
inline float quickLog2(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const float exponent = float(int((bits >> 23) & 0xFF) - 127);
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u); // 1 <= m < 2
    // Interpolates log2 at the five Chebyshev points of [1, 2].
    const float fraction = -2.4983531f + (4.0292114f + (-2.0783352f + (0.62603218f - 0.078440676f * m) * m) * m) * m;
    return exponent + fraction;
}

// The nearest whole number (halves away from zero), without the library call
// that rounding functions make where they may set errno: this runs twice for
// every window.
inline int nearest(double x) { return int(x < 0 ? x - 0.5 : x + 0.5); }

// Tenths of a decibel in a doubling of the level: 200 log10(2).
constexpr float TenthsOfDbPerOctave = 60.20600f;

// The level of a window whose `measured` samples lie `spread` from their
// mean in all.
inline Level levelFor(std::int64_t spread, std::int64_t measured)
{
    const double average = double(spread) / double(measured);
    if (!(average > 0))
        return SilentLevel;
    return Level(std::clamp(nearest(TenthsOfDbPerOctave * (quickLog2(float(average)) - 15.0f)), int(SilentLevel), 0));
}

// Rates beyond this come from no sound card; a header that claims one would
// make a window of many megabytes.
constexpr int HighestRate = 768000;

bool usable(const PcmFormat& f)
{
    return f.channels >= 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.sampleRate > 0
           && f.sampleRate <= HighestRate && f.blockAlign >= f.channels * (f.bitsPerSample / 8);
}

} // namespace

bool measurableFormat(const PcmFormat& f) { return usable(f); }

// ---------------------------------------------------------------------------

LoudnessMeter::LoudnessMeter(const PcmFormat& format) : format_(format)
{
    if (!usable(format_))
        format_ = PcmFormat{};
    packed_ = format_.blockAlign == format_.channels * (format_.bitsPerSample / 8);
    windowFrames_ = std::max(1, int(std::lround(format_.sampleRate * WindowSeconds)));
    windowBytes_ = std::int64_t(windowFrames_) * format_.blockAlign;
    windowRuns_ = SampledRuns::of(std::int64_t(windowFrames_) * format_.channels);
    if (packed_ && format_.bitsPerSample == 16)
        usualSpreads_ = spreadsOfWindows(windowRuns_);
}

void LoudnessMeter::expect(std::int64_t bytes)
{
    levels_.reserve(size_t(std::max<std::int64_t>(0, bytes) / windowBytes_ + 1));
}

void LoudnessMeter::feed(const char* bytes, std::int64_t count)
{
    auto p = reinterpret_cast<const unsigned char*>(bytes);
    while (count > 0) {
        // Whole windows are measured where they lie; one cut by the end of a
        // piece is gathered first.
        if (pending_.empty() && count >= windowBytes_) {
            if (usualSpreads_) {
                // A batch at a time: the windows measured in one tight loop,
                // then their levels worked out in another.
                constexpr std::int64_t Batch = 256;
                std::int64_t spreads[Batch];
                const std::int64_t windows = std::min(Batch, count / windowBytes_);
                usualSpreads_(p, windows, windowBytes_, spreads);
                const size_t first = levels_.size();
                levels_.resize(first + size_t(windows));
                const std::int64_t measured = windowRuns_.measured();
                for (std::int64_t w = 0; w < windows; ++w)
                    levels_[first + size_t(w)] = levelFor(spreads[w], measured);
                p += windows * windowBytes_;
                count -= windows * windowBytes_;
            } else {
                measure(p, windowFrames_);
                p += windowBytes_;
                count -= windowBytes_;
            }
            continue;
        }
        const std::int64_t take = std::min<std::int64_t>(count, windowBytes_ - std::int64_t(pending_.size()));
        pending_.insert(pending_.end(), p, p + take);
        p += take;
        count -= take;
        if (std::int64_t(pending_.size()) == windowBytes_) {
            measure(pending_.data(), windowFrames_);
            pending_.clear();
        }
    }
}

void LoudnessMeter::finish()
{
    const std::int64_t frames = std::int64_t(pending_.size()) / format_.blockAlign;
    if (frames > 0)
        measure(pending_.data(), frames);
    pending_.clear();
}

void LoudnessMeter::measure(const unsigned char* p, std::int64_t frames)
{
    if (usualSpreads_ && frames == windowFrames_) {
        std::int64_t spread = 0;
        usualSpreads_(p, 1, windowBytes_, &spread);
        levels_.push_back(levelFor(spread, windowRuns_.measured()));
        return;
    }
    const int channels = format_.channels;
    const int bits = format_.bitsPerSample;
    const std::int64_t samples = frames * channels;
    const SampledRuns runs = frames == windowFrames_ ? windowRuns_ : SampledRuns::of(samples);
    const std::int64_t measured = runs.measured();
    std::int64_t spread = 0;
    if (packed_ && bits == 16) {
        spread = spread16(p, runs);
    } else {
        // 8-bit samples and frames with padding: small and rare, taken one
        // sample at a time, the same samples as above.
        const int sampleBytes = bits / 8;
        auto at = [&](std::int64_t i) {
            return sampleAt(p + (i / channels) * format_.blockAlign + (i % channels) * sampleBytes, bits);
        };
        std::int64_t sum = 0;
        forSampledRuns(runs, [&](std::int64_t first, std::int64_t count) {
            for (std::int64_t i = first; i < first + count; ++i)
                sum += at(i);
        });
        const int mean = nearestQuotient(sum, measured);
        forSampledRuns(runs, [&](std::int64_t first, std::int64_t count) {
            for (std::int64_t i = first; i < first + count; ++i)
                spread += distance(at(i), mean);
        });
    }
    levels_.push_back(levelFor(spread, measured));
}

} // namespace waveform
