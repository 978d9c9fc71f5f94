#include "waveform/TrackFinder.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) \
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

std::int64_t spacingFor(std::int64_t samples)
{
    return samples >= SampledWindow ? RunSpacing : SampledRun;
}

} // namespace

// Where the measured runs of a window of `samples` samples lie. Worked out
// once for the usual window, not for each one.
SampledRuns SampledRuns::of(std::int64_t samples)
{
    SampledRuns r;
    r.spacing = spacingFor(samples);
    r.fullRuns = samples >= SampledRun ? (samples - SampledRun) / r.spacing + 1 : 0;
    r.tailFirst = r.fullRuns * r.spacing;
    r.tailCount = std::max<std::int64_t>(0, samples - r.tailFirst);   // fewer than a run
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
inline int distance(int v, int mean)
{
    return v < mean ? mean - v : v - mean;
}

inline int sample16(const unsigned char* p)
{
    return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

// A sample as a number on the 16-bit scale: 8-bit samples are unsigned
// around 128 and are scaled up, so that levels mean the same whatever the
// recording's format.
inline int sampleAt(const unsigned char* p, int bits)
{
    return bits == 8 ? (int(p[0]) - 128) * 256 : sample16(p);
}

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

inline __m128i load128(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

std::int64_t spread16Sse2(const unsigned char* p, const SampledRuns& runs)
{
    const __m128i ones = _mm_set1_epi16(1);
    const std::int64_t step = 2 * runs.spacing;
    std::int64_t sum = sum16Scalar(p, runs.tailFirst, runs.tailCount);
    for (std::int64_t k0 = 0; k0 < runs.fullRuns; k0 += LaneFlushRuns) {
        const unsigned char* const end = p + std::min(runs.fullRuns, k0 + LaneFlushRuns) * step;
        __m128i a = _mm_setzero_si128(), b = a;
        for (const unsigned char* run = p + k0 * step; run != end; run += step) {
            a = _mm_add_epi32(a, _mm_add_epi32(_mm_madd_epi16(load128(run), ones),
                                               _mm_madd_epi16(load128(run + 16), ones)));
            b = _mm_add_epi32(b, _mm_add_epi32(_mm_madd_epi16(load128(run + 32), ones),
                                               _mm_madd_epi16(load128(run + 48), ones)));
        }
        sum += addLanes(_mm_add_epi32(a, b));
    }
    const std::int64_t measured = runs.measured();
    const int mean = nearestQuotient(sum, measured);
    const __m128i floor = _mm_set1_epi16(std::int16_t(mean));
    std::int64_t atLeast = sumAtLeast16Scalar(p, runs.tailFirst, runs.tailCount, mean);
    for (std::int64_t k0 = 0; k0 < runs.fullRuns; k0 += LaneFlushRuns) {
        const unsigned char* const end = p + std::min(runs.fullRuns, k0 + LaneFlushRuns) * step;
        __m128i a = _mm_setzero_si128(), b = a;
        for (const unsigned char* run = p + k0 * step; run != end; run += step) {
            a = _mm_add_epi32(a, _mm_add_epi32(_mm_madd_epi16(_mm_max_epi16(load128(run), floor), ones),
                                               _mm_madd_epi16(_mm_max_epi16(load128(run + 16), floor), ones)));
            b = _mm_add_epi32(b, _mm_add_epi32(_mm_madd_epi16(_mm_max_epi16(load128(run + 32), floor), ones),
                                               _mm_madd_epi16(_mm_max_epi16(load128(run + 48), floor), ones)));
        }
        atLeast += addLanes(_mm_add_epi32(a, b));
    }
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
    const std::int64_t atLeast =
        addLanes32(sumRunsAvx2(p, Runs, 2 * Spacing, _mm256_set1_epi16(std::int16_t(mean)), true));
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
        const std::int64_t atLeast =
            addLanes32(sumRunsAvx2(p, runs.fullRuns, step, _mm256_set1_epi16(std::int16_t(mean)), true));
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

SpreadsOfWindows spreadsOfWindows(const SampledRuns&)
{
    return nullptr;
}
#endif

// log2 of a positive number to within 1e-4, several times faster than the
// library's logarithm; a window's level needs a twentieth of a decibel at
// best, and the logarithm is taken once per window.
inline float quickLog2(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const float exponent = float(int((bits >> 23) & 0xFF) - 127);
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);   // 1 <= m < 2
    // Interpolates log2 at the five Chebyshev points of [1, 2].
    const float fraction =
        -2.4983531f + (4.0292114f + (-2.0783352f + (0.62603218f - 0.078440676f * m) * m) * m) * m;
    return exponent + fraction;
}

// The nearest whole number (halves away from zero), without the library call
// that rounding functions make where they may set errno: this runs twice for
// every window.
inline int nearest(double x)
{
    return int(x < 0 ? x - 0.5 : x + 0.5);
}

// Tenths of a decibel in a doubling of the level: 200 log10(2).
constexpr float TenthsOfDbPerOctave = 60.20600f;

// The level of a window whose `measured` samples lie `spread` from their
// mean in all.
inline Level levelFor(std::int64_t spread, std::int64_t measured)
{
    const double average = double(spread) / double(measured);
    if (!(average > 0))
        return SilentLevel;
    return Level(std::clamp(nearest(TenthsOfDbPerOctave * (quickLog2(float(average)) - 15.0f)),
                            int(SilentLevel), 0));
}

int windowsFor(double seconds, double windowSeconds)
{
    return std::max(1, int(std::lround(seconds / windowSeconds)));
}

// Rates beyond this come from no sound card; a header that claims one would
// make a window of many megabytes.
constexpr int HighestRate = 768000;

bool usable(const PcmFormat& f)
{
    return f.channels >= 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.sampleRate > 0
        && f.sampleRate <= HighestRate && f.blockAlign >= f.channels * (f.bitsPerSample / 8);
}

// ---------------------------------------------------------------------------
// The loudness curve, smoothed and summed up.

constexpr int LevelBins = 1001;   // -1000 .. 0 tenths of a dB

int binOf(Level v)
{
    return std::clamp(int(v) - SilentLevel, 0, LevelBins - 1);
}

Level levelOf(int bin)
{
    return Level(bin + SilentLevel);
}

// Running median over 2 * half + 1 windows (fewer at the ends). The levels
// are small integers, so a histogram with a moving middle does it in one
// pass whatever the window.
std::vector<Level> runningMedian(const std::vector<Level>& in, int half)
{
    const int n = int(in.size());
    std::vector<Level> out(in.size());
    // Each level's bin, worked out once: every level enters the histogram
    // and leaves it again.
    std::vector<std::uint16_t> bins(in.size());
    std::transform(in.begin(), in.end(), bins.begin(), [](Level v) { return std::uint16_t(binOf(v)); });
    std::vector<int> hist(LevelBins, 0);
    int count = 0, middle = 0, below = 0;   // below: values in bins under `middle`
    auto add = [&](int b) {
        ++hist[size_t(b)];
        ++count;
        if (b < middle)
            ++below;
    };
    auto remove = [&](int b) {
        --hist[size_t(b)];
        --count;
        if (b < middle)
            --below;
    };
    // Window i spans [i - half, i + half], cut to the curve: each step adds
    // the level entering at its right and drops the one leaving at its left.
    for (int k = 0; k < std::min(n, half); ++k)
        add(bins[size_t(k)]);
    for (int i = 0; i < n; ++i) {
        if (i + half < n)
            add(bins[size_t(i + half)]);
        if (i - half - 1 >= 0)
            remove(bins[size_t(i - half - 1)]);
        const int rank = (count - 1) / 2;
        while (below > rank) {
            --middle;
            below -= hist[size_t(middle)];
        }
        while (below + hist[size_t(middle)] <= rank) {
            below += hist[size_t(middle)];
            ++middle;
        }
        out[size_t(i)] = levelOf(middle);
    }
    return out;
}

// The lowest level that the curve stays at or under for `hold` windows on
// end, within [from, to).
Level quietestHeld(const std::vector<Level>& s, int from, int to, int hold)
{
    if (to - from <= hold)
        return *std::min_element(s.begin() + from, s.begin() + to);
    // The loudest of each stretch of `hold` windows, from the loudest so far
    // within blocks of `hold` windows, forwards and backwards: a stretch
    // spans the end of one block and the start of the next, whatever the
    // hold, in three plain passes.
    const Level* level = s.data() + from;
    const int n = to - from;
    std::vector<Level> forward(static_cast<size_t>(n)), backward(static_cast<size_t>(n));
    for (int block = 0; block < n; block += hold) {
        const int end = std::min(n, block + hold);
        forward[size_t(block)] = level[block];
        for (int i = block + 1; i < end; ++i)
            forward[size_t(i)] = std::max(forward[size_t(i - 1)], level[i]);
        backward[size_t(end - 1)] = level[end - 1];
        for (int i = end - 2; i >= block; --i)
            backward[size_t(i)] = std::max(backward[size_t(i + 1)], level[i]);
    }
    Level lowest = 0;
    for (int i = 0; i + hold <= n; ++i)
        lowest = std::min(lowest, std::max(backward[size_t(i)], forward[size_t(i + hold - 1)]));
    return lowest;
}

struct Run {
    int a = 0;   // first window
    int b = 0;   // one past the last
    int length() const { return b - a; }
};

// The stretches of [from, to) where the curve lies at or under `limit`,
// with loud stretches of at most `blip` windows between two quiet ones
// counted as quiet too.
std::vector<Run> quietRuns(const std::vector<Level>& s, int from, int to, int blip, Level limit)
{
    const Level* level = s.data();
    std::vector<Run> runs;
    int i = from;
    while (i < to) {
        while (i < to && level[i] > limit)
            ++i;
        if (i == to)
            break;
        int j = i;
        while (j < to && level[j] <= limit)
            ++j;
        if (!runs.empty() && i - runs.back().b <= blip)
            runs.back().b = j;
        else
            runs.push_back(Run{i, j});
        i = j;
    }
    return runs;
}

// What the curve says about the recording as a whole.
struct Summary {
    Level music = SilentLevel;   // the typical level of the music
    Level floor = SilentLevel;   // the noise floor between songs
    Level threshold = 0;         // silence lies at or under this
    Level candidate = 0;         // possible breaks lie at or under this
    bool silence = false;        // the floor lies far enough under the music
};

// Level at which `share` of the counted windows lie at or under it.
Level percentile(const std::vector<int>& hist, int total, double share)
{
    const int rank = std::clamp(int(share * (total - 1)), 0, std::max(0, total - 1));
    int seen = 0;
    for (int b = 0; b < LevelBins; ++b) {
        seen += hist[size_t(b)];
        if (seen > rank)
            return levelOf(b);
    }
    return levelOf(LevelBins - 1);
}

Summary summarise(const std::vector<Level>& s, double windowSeconds)
{
    Summary out;
    const int n = int(s.size());
    std::vector<int> hist(LevelBins, 0);
    for (Level v : s)
        ++hist[size_t(binOf(v))];
    // The loud tenth of the recording is music, however much silence there
    // is around it; the music's typical level is the middle of everything
    // within 20 dB of that.
    const Level loud = percentile(hist, n, 0.9);
    std::vector<int> musicHist(LevelBins, 0);
    int musicCount = 0;
    for (int b = binOf(Level(loud - 200)); b < LevelBins; ++b) {
        musicHist[size_t(b)] = hist[size_t(b)];
        musicCount += hist[size_t(b)];
    }
    out.music = percentile(musicHist, musicCount, 0.5);

    // The floor is looked for only between the first and the last loud
    // music: the sound card's own hush before the tape starts or after it
    // stops lies far below the hiss between the songs.
    int first = 0, last = n - 1;
    const Level loudish = Level(out.music - 100);
    while (first < n && s[size_t(first)] < loudish)
        ++first;
    while (last > first && s[size_t(last)] < loudish)
        --last;
    if (first >= n) {
        first = 0;
        last = n - 1;
    }
    out.floor = quietestHeld(s, first, last + 1, windowsFor(FloorHoldSeconds, windowSeconds));

    const int range = out.music - out.floor;
    out.silence = range >= MinGapDepthDb * 10;
    const int rise = std::max(int(FloorRiseDb * 10), int(std::lround(ThresholdFraction * range)));
    out.threshold = Level(std::min<int>(out.floor + rise, 0));
    out.candidate = Level(out.floor + int(std::lround(CandidateFraction * range)));
    return out;
}

struct Break {
    Run gap;              // the silence itself
    double clarity = 0;   // dB below the music, less the penalty for shortness
    bool automatic = false;
};

// The songs between `breaks` (sorted, inside [start, end)).
std::vector<Run> songsBetween(int start, int end, const std::vector<Break>& breaks)
{
    std::vector<Run> songs;
    int from = start;
    for (const Break& b : breaks) {
        songs.push_back(Run{from, b.gap.a});
        from = b.gap.b;
    }
    songs.push_back(Run{from, end});
    return songs;
}

// Which break to give up so that piece `k` of `pieces` joins a neighbour: the
// less clear of the breaks either side of it, the one before it when they
// are equally clear (break i lies after piece i). The first and the last
// piece have a break on one side only.
template <typename Clarity>
size_t breakToJoin(size_t k, size_t pieces, Clarity clarityAfter)
{
    if (k + 1 == pieces || (k > 0 && clarityAfter(k - 1) <= clarityAfter(k)))
        return k - 1;
    return k;
}

} // namespace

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

// ---------------------------------------------------------------------------

FoundSongs findSongs(const std::vector<Level>& levels, double windowSeconds, int knownCount)
{
    FoundSongs found;
    const int n = int(levels.size());
    const double seconds = n * windowSeconds;
    if (n == 0 || windowSeconds <= 0) {
        found.songs.push_back(SongSpan{0, std::max(0.0, seconds)});
        found.music = false;
        return found;
    }

    const std::vector<Level> s = runningMedian(levels, windowsFor(SmoothingSeconds, windowSeconds) / 2);
    const Summary sum = summarise(s, windowSeconds);
    // Digital silence throughout, or next to it: there is nothing to find.
    if (sum.music <= -900) {
        found.songs.push_back(SongSpan{0, seconds});
        found.music = false;
        return found;
    }

    const int blip = windowsFor(BlipSeconds, windowSeconds);
    const int minGap = windowsFor(MinGapSeconds, windowSeconds);
    const int minSilentGap = windowsFor(MinSilentGapSeconds, windowSeconds);
    const Level nearFloor = Level(sum.floor + int(FloorRiseDb * 10));
    const int minTrack = windowsFor(MinTrackSeconds, windowSeconds);

    // Where the music starts and ends: the silence before the first song and
    // after the last belongs to no track.
    int start = 0, end = n;
    if (sum.silence) {
        const std::vector<Run> quiet =
            quietRuns(s, 0, n, blip, sum.threshold);
        if (!quiet.empty() && quiet.front().a == 0)
            start = quiet.front().b;
        if (!quiet.empty() && quiet.back().b == n)
            end = std::max(start, quiet.back().a);
        if (start >= end) {
            found.songs.push_back(SongSpan{0, seconds});
            found.music = false;
            return found;
        }
    }

    // Every dip below half way between floor and music is a possible break.
    // Its gap is where it lies near its own bottom, and its clarity is how
    // deep that bottom lies under the music, less a penalty when it is short.
    std::vector<Break> candidates;
    for (const Run& dip :
         quietRuns(s, start, end, blip, sum.candidate)) {
        if (dip.a <= start || dip.b >= end)
            continue;
        const Level bottom = *std::min_element(s.begin() + dip.a, s.begin() + dip.b);
        const Level edge = std::max<Level>(sum.threshold, Level(bottom + int(FloorRiseDb * 10)));
        Run gap;
        for (const Run& r : quietRuns(s, dip.a, dip.b, blip, edge))
            if (r.length() > gap.length())
                gap = r;
        Break b;
        b.gap = gap;
        const double depth = (sum.music - bottom) / 10.0;
        const double shortness = std::max(0.0, std::log2(double(minGap) / std::max(1, gap.length())));
        b.clarity = depth - ShortGapPenaltyDb * shortness;
        int silent = 0;
        for (const Run& r : quietRuns(s, gap.a, gap.b, blip, nearFloor))
            silent = std::max(silent, r.length());
        b.automatic = sum.silence && bottom <= sum.threshold && depth >= MinGapDepthDb
                   && (gap.length() >= minGap || silent >= minSilentGap);
        candidates.push_back(b);
    }

    std::vector<Break> chosen;
    if (knownCount <= 0) {
        for (const Break& b : candidates)
            if (b.automatic)
                chosen.push_back(b);
        // A "song" shorter than a track is a stray sound between two gaps,
        // or the start of the side cut off; it goes with the neighbour across
        // the less clear of its breaks.
        for (;;) {
            const std::vector<Run> songs = songsBetween(start, end, chosen);
            int shortest = -1;
            for (int k = 0; k < int(songs.size()); ++k)
                if (songs[size_t(k)].length() < minTrack
                    && (shortest < 0 || songs[size_t(k)].length() < songs[size_t(shortest)].length()))
                    shortest = k;
            if (shortest < 0 || chosen.empty())
                break;
            const size_t drop = breakToJoin(size_t(shortest), chosen.size() + 1,
                                            [&](size_t i) { return chosen[i].clarity; });
            chosen.erase(chosen.begin() + std::ptrdiff_t(drop));
        }
    } else {
        // The clearest breaks first; one that would leave a song shorter
        // than a track is passed over for the next.
        std::vector<size_t> order(candidates.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return candidates[x].clarity > candidates[y].clarity; });
        for (size_t i : order) {
            if (int(chosen.size()) >= knownCount - 1)
                break;
            const Break& b = candidates[i];
            auto after = std::lower_bound(chosen.begin(), chosen.end(), b,
                                          [](const Break& x, const Break& y) { return x.gap.a < y.gap.a; });
            const int before = after == chosen.begin() ? start : std::prev(after)->gap.b;
            const int next = after == chosen.end() ? end : after->gap.a;
            if (b.gap.a - before < minTrack || next - b.gap.b < minTrack)
                continue;
            chosen.insert(after, b);
        }
    }

    for (const Run& song : songsBetween(start, end, chosen))
        found.songs.push_back(SongSpan{song.a * windowSeconds, song.b * windowSeconds});
    for (const Break& b : chosen)
        found.breakClarity.push_back(b.clarity);
    return found;
}

TrackSearch findTracksInFile(const QString& path, std::int64_t dataOffset, std::int64_t dataBytes,
                             const PcmFormat& format, int knownCount,
                             const std::function<void(double)>& progress)
{
    TrackSearch result;
    if (!usable(format)) {
        result.error = QStringLiteral("The recording's sample format is not one this program records.");
        return result;
    }
    // Unbuffered: the pieces are large, and a second copy through the file
    // object's own buffer would only cost time.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = file.errorString();
        return result;
    }
    if (dataOffset < 0 || !file.seek(dataOffset)) {
        result.error = file.errorString();
        return result;
    }
    const std::int64_t available = std::max<std::int64_t>(0, file.size() - dataOffset);
    const std::int64_t total = std::min(std::max<std::int64_t>(0, dataBytes), available);

    LoudnessMeter meter(format);
    meter.expect(total);
    // An eighth of a megabyte at a time: large enough that reading costs
    // few calls, small enough to stay in the processor's cache while it is
    // measured.
    constexpr std::int64_t Piece = 128 << 10;
    std::vector<char> buffer(static_cast<size_t>(Piece));
    std::int64_t done = 0;
    std::int64_t reported = 0;
    while (done < total) {
        const std::int64_t want = std::min(Piece, total - done);
        const qint64 got = file.read(buffer.data(), want);
        if (got < 0) {
            result.error = file.errorString();
            return result;
        }
        if (got == 0)
            break;   // the file ended sooner than it said
        meter.feed(buffer.data(), got);
        done += got;
        if (progress && (done - reported >= (32 << 20) || done == total)) {
            reported = done;
            progress(double(done) / double(total));
        }
    }
    meter.finish();
    result.found = findSongs(meter.levels(), meter.windowSeconds(), knownCount);
    return result;
}

// ---------------------------------------------------------------------------

namespace {

struct Group {
    double start = 0;        // twips
    double end = 0;
    double clarityAfter = 0;
};

struct Span {
    double left = 0;
    double right = 0;
};

// Places one marker per group. Every marker keeps the margin to the next;
// some may still be narrower than the least width, which the caller mends.
std::vector<Span> place(const std::vector<Group>& groups, double lead, double tail, double margin,
                        double leastWidth, double minLeft, double maxRight)
{
    const size_t n = groups.size();
    std::vector<Span> spans(n);
    for (size_t k = 0; k < n; ++k)
        spans[k] = Span{std::round(groups[k].start - lead), std::round(groups[k].end + tail)};
    spans.front().left = std::max(spans.front().left, minLeft);
    spans.back().right = std::min(spans.back().right, maxRight);

    for (size_t k = 0; k + 1 < n; ++k) {
        Span& a = spans[k];
        Span& b = spans[k + 1];
        if (a.right + margin <= b.left)
            continue;
        const double silence = groups[k + 1].start - groups[k].end;
        if (silence >= margin) {
            // The room between the markers fits in the silence: what is left
            // of it goes to the tail and the lead in their own proportion.
            const double spare = silence - margin;
            const double tailShare = lead + tail > 0 ? tail / (lead + tail) : 0.5;
            a.right = std::floor(groups[k].end + spare * tailShare);
            b.left = a.right + margin;
        } else {
            // It does not: the later song keeps its start, with as much lead
            // as the silence gives, and the earlier one ends a margin before.
            b.left = std::round(std::max(groups[k].end, groups[k + 1].start - lead));
            a.right = b.left - margin;
        }
    }
    spans.front().left = std::max(spans.front().left, minLeft);
    spans.back().right = std::min(spans.back().right, maxRight);

    // A marker narrower than the least width may take up the silence next
    // to it, up to the margin before its neighbours: after it first, then
    // before it.
    for (size_t k = 0; k < n; ++k) {
        Span& m = spans[k];
        double need = leastWidth - (m.right - m.left);
        if (need <= 0)
            continue;
        const double rightLimit = k + 1 < n ? spans[k + 1].left - margin : maxRight;
        const double moreRight = std::clamp(rightLimit - m.right, 0.0, need);
        m.right += moreRight;
        need -= moreRight;
        const double leftLimit = k > 0 ? spans[k - 1].right + margin : minLeft;
        const double moreLeft = std::clamp(m.left - leftLimit, 0.0, need);
        m.left -= moreLeft;
    }
    return spans;
}

} // namespace

std::vector<MarkerExtent> layOutMarkers(const FoundSongs& found, const MarkerCanvas& canvas)
{
    std::vector<MarkerExtent> out;
    const double width = std::floor(canvas.scaleWidth);
    if (width < 2 || !(canvas.waveSeconds > 0))
        return out;
    // Markers are laid in whole twips: the left edge never at 0, the right
    // one at most at the canvas's end, each wider than the tab and a margin
    // or more from the next.
    const double minLeft = 1;
    const double maxRight = width;
    const double leastWidth = std::min(std::floor(canvas.tabWidth) + 1, maxRight - minLeft);
    const double margin = std::max(0.0, std::ceil(canvas.margin));
    const double perSecond = canvas.scaleWidth / canvas.waveSeconds;

    std::vector<Group> groups;
    if (found.music) {
        for (size_t k = 0; k < found.songs.size(); ++k) {
            const SongSpan& song = found.songs[k];
            Group g;
            // In whole twips from here on, so that the room worked out
            // between markers is exact.
            g.start = std::round(std::clamp(song.start, 0.0, canvas.waveSeconds) * perSecond);
            g.end = std::round(std::clamp(song.end, 0.0, canvas.waveSeconds) * perSecond);
            g.clarityAfter = k < found.breakClarity.size() ? found.breakClarity[k] : 0;
            groups.push_back(g);
        }
    }
    if (groups.empty()) {
        out.push_back(MarkerExtent{minLeft, maxRight - minLeft});
        return out;
    }

    for (;;) {
        const std::vector<Span> spans = place(groups, std::round(LeadSeconds * perSecond),
                                              std::round(TailSeconds * perSecond), margin, leastWidth, minLeft,
                                              maxRight);
        int narrow = -1;
        for (size_t k = 0; k < spans.size(); ++k)
            if (spans[k].right - spans[k].left < leastWidth) {
                narrow = int(k);
                break;
            }
        if (narrow < 0 || groups.size() == 1) {
            for (const Span& s : spans)
                out.push_back(MarkerExtent{s.left, s.right - s.left});
            return out;
        }
        // Join the narrow one to the neighbour across its less clear break.
        // Joins groups join and join + 1.
        const size_t join = breakToJoin(size_t(narrow), groups.size(),
                                        [&](size_t i) { return groups[i].clarityAfter; });
        groups[join].end = groups[join + 1].end;
        groups[join].clarityAfter = groups[join + 1].clarityAfter;
        groups.erase(groups.begin() + std::ptrdiff_t(join) + 1);
    }
}

} // namespace waveform
