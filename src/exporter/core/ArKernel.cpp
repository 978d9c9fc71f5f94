// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ArKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace exporter::ar {

namespace {

// W doubles side by side in one vector register: two in SSE2's, which every
// x86-64 has, four in AVX2's, where the processor has it. The compiler's
// vector types do their arithmetic lane by lane, exactly as the same
// operations on single doubles, so nothing is reordered; AVX2 alone brings
// no fused multiply-add (a separate extension), so every product is rounded
// before its sum, as in the plain loops.
template <int W>
struct Lanes {
    typedef double V __attribute__((vector_size(8 * W)));
};
template <int W>
using Vec = typename Lanes<W>::V;

// The helpers fill a vector in place rather than return one: a vector
// returned by value would be passed differently with AVX and without.
template <int W>
inline void load(Vec<W>& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <int W>
inline void all(Vec<W>& v, double a)
{
    for (int k = 0; k < W; ++k)
        v[k] = a;
}

// The autocorrelation up to lag P, the lags in groups of W from the highest
// down (W m + W - 1, ..., W m): the group's products x[i] x[i - W m - W + 1]
// ... x[i] x[i - W m] are the W doubles at x + i - W m - W + 1, in memory
// order, so no shuffle is needed. The lags above P in the last group come
// along and are dropped.
template <int W, int P>
inline void autocorrelationUpTo(const double* x, qint64 n, int p, double* r)
{
    constexpr std::ptrdiff_t kGroups = (P + W) / W;
    constexpr int kTop = W * kGroups - 1;
    double head[kTop + 1] = {};
    // Sample i reaches back to lag i only: the first samples one by one.
    const qint64 first = std::min<qint64>(kTop, n);
    for (qint64 i = 0; i < first; ++i)
        for (qint64 lag = 0; lag <= std::min<qint64>(i, p); ++lag)
            head[lag] += x[i] * x[i - lag];
    Vec<W> acc[kGroups];
    for (std::ptrdiff_t m = 0; m < kGroups; ++m)
        for (int k = 0; k < W; ++k)
            acc[m][k] = head[W * m + W - 1 - k];
    for (qint64 i = first; i < n; ++i) {
        Vec<W> xi, b;
        all<W>(xi, x[i]);
        const double* back = x + i - (W - 1);
        for (std::ptrdiff_t m = 0; m < kGroups; ++m) {
            load<W>(b, back - W * m);
            acc[m] += xi * b;
        }
    }
    for (int lag = 0; lag <= p; ++lag)
        r[lag] += acc[lag / W][W - 1 - lag % W];
}

template <int W>
inline void autocorrelation(const double* x, qint64 n, int p, double* r)
{
    if (p <= 8) {
        autocorrelationUpTo<W, 8>(x, n, p, r);
    } else if (p <= 16) {
        autocorrelationUpTo<W, 16>(x, n, p, r);
    } else if (p <= 24) {
        autocorrelationUpTo<W, 24>(x, n, p, r);
    } else {
        for (int lag = 0; lag <= p; ++lag) {
            double acc = 0;
            for (qint64 i = lag; i < n; ++i)
                acc += x[i] * x[i - lag];
            r[lag] += acc;
        }
    }
}

// Two vectors of samples a direction at once. More (measured up to six with
// SSE2) ran slower: the compiler then keeps the overlapping loads of one
// coefficient for the next in registers, and spills the sums.
constexpr std::ptrdiff_t kVectorsAtOnce = 2;

template <int W>
inline void predictionError(const double* x, qint64 count, const double* a, int p, double* out)
{
    constexpr qint64 kSamplesAtOnce = W * kVectorsAtOnce;
    qint64 n = 0;
    for (; n + kSamplesAtOnce <= count; n += kSamplesAtOnce) {
        const double* q = x + n;
        Vec<W> ef[kVectorsAtOnce], eb[kVectorsAtOnce];
        for (std::ptrdiff_t k = 0; k < kVectorsAtOnce; ++k) {
            load<W>(ef[k], q + W * k);
            eb[k] = ef[k];
        }
        for (std::ptrdiff_t i = 1; i <= p; ++i) {
            Vec<W> ai, before, after;
            all<W>(ai, a[i]);
            for (std::ptrdiff_t k = 0; k < kVectorsAtOnce; ++k) {
                load<W>(before, q + W * k - i);
                load<W>(after, q + W * k + i);
                ef[k] += ai * before;
                eb[k] += ai * after;
            }
        }
        for (std::ptrdiff_t k = 0; k < kVectorsAtOnce; ++k)
            for (int j = 0; j < W; ++j)
                out[n + W * k + j] = std::min(std::abs(ef[k][j]), std::abs(eb[k][j]));
    }
    for (; n < count; ++n) {
        const double* q = x + n;
        double ef = q[0], eb = q[0];
        for (int i = 1; i <= p; ++i) {
            ef += a[i] * q[-i];
            eb += a[i] * q[i];
        }
        out[n] = std::min(std::abs(ef), std::abs(eb));
    }
}

// Burg's sums: the four sums of every fourth element each in W lanes, 4 / W
// vectors of them.
template <int W>
inline void burgSums(const double* f, const double* b, qint64 n, double* num, double* den)
{
    constexpr int kGroups = 4 / W;
    Vec<W> sn[kGroups], sd[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        for (int k = 0; k < W; ++k) {
            sn[g][k] = num[g * W + k];
            sd[g][k] = den[g * W + k];
        }
    }
    qint64 i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int g = 0; g < kGroups; ++g) {
            Vec<W> x, y;
            load<W>(x, f + i + std::ptrdiff_t(g) * W);
            load<W>(y, b + i + std::ptrdiff_t(g) * W);
            sn[g] += x * y;
            sd[g] += x * x + y * y;
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        for (int k = 0; k < W; ++k) {
            num[g * W + k] = sn[g][k];
            den[g * W + k] = sd[g][k];
        }
    }
    for (; i < n; ++i) {
        num[0] += f[i] * b[i];
        den[0] += f[i] * f[i] + b[i] * b[i];
    }
}

template <int W>
inline void burgStep(double* f, double* b, qint64 n, double k)
{
    Vec<W> kk;
    all<W>(kk, k);
    qint64 i = 0;
    for (; i + W <= n; i += W) {
        Vec<W> x, y;
        load<W>(x, f + i);
        load<W>(y, b + i);
        const Vec<W> nx = x + kk * y, ny = y + kk * x;
        std::memcpy(f + i, &nx, sizeof nx);
        std::memcpy(b + i, &ny, sizeof ny);
    }
    for (; i < n; ++i) {
        const double x = f[i], y = b[i];
        f[i] = x + k * y;
        b[i] = y + k * x;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPOOLWRIGHT_AVX2 1
// Compiled for AVX2 with everything they call inlined into them; called only
// where the processor has it.
__attribute__((target("avx2"), flatten)) void autocorrelation4(const double* x, qint64 n, int p, double* r)
{
    autocorrelation<4>(x, n, p, r);
}
__attribute__((target("avx2"), flatten)) void predictionError4(const double* x, qint64 count, const double* a, int p,
                                                               double* out)
{
    predictionError<4>(x, count, a, p, out);
}
__attribute__((target("avx2"), flatten)) void burgSums4(const double* f, const double* b, qint64 n, double* num,
                                                        double* den)
{
    burgSums<4>(f, b, n, num, den);
}
__attribute__((target("avx2"), flatten)) void burgStep4(double* f, double* b, qint64 n, double k)
{
    burgStep<4>(f, b, n, k);
}
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

void addAutocorrelation(const double* x, qint64 n, int p, double* r) { addAutocorrelation(x, n, p, r, widest()); }

void addAutocorrelation(const double* x, qint64 n, int p, double* r, int width)
{
    if (p < 0 || n <= 0)
        return;
#ifdef SPOOLWRIGHT_AVX2
    if (width == 4) {
        autocorrelation4(x, n, p, r);
        return;
    }
#endif
    autocorrelation<2>(x, n, p, r);
}

void smallerPredictionError(const double* x, qint64 count, const double* a, int p, double* out)
{
    smallerPredictionError(x, count, a, p, out, widest());
}

void smallerPredictionError(const double* x, qint64 count, const double* a, int p, double* out, int width)
{
#ifdef SPOOLWRIGHT_AVX2
    if (width == 4) {
        predictionError4(x, count, a, p, out);
        return;
    }
#endif
    predictionError<2>(x, count, a, p, out);
}

void addBurgSums(const double* f, const double* b, qint64 n, double* num, double* den)
{
    addBurgSums(f, b, n, num, den, widest());
}

void addBurgSums(const double* f, const double* b, qint64 n, double* num, double* den, int width)
{
#ifdef SPOOLWRIGHT_AVX2
    if (width == 4) {
        burgSums4(f, b, n, num, den);
        return;
    }
#endif
    burgSums<2>(f, b, n, num, den);
}

void burgUpdate(double* f, double* b, qint64 n, double k) { burgUpdate(f, b, n, k, widest()); }

void burgUpdate(double* f, double* b, qint64 n, double k, int width)
{
#ifdef SPOOLWRIGHT_AVX2
    if (width == 4) {
        burgStep4(f, b, n, k);
        return;
    }
#endif
    burgStep<2>(f, b, n, k);
}

int widest()
{
#ifdef SPOOLWRIGHT_AVX2
    if (hasAvx2())
        return 4;
#endif
    return 2;
}

void slidingMedian(const double* v, qint64 count, int span, double* out)
{
    if (count <= 0)
        return;
    // A window is at most 2 span + 1 values: a linear walk over it costs less
    // than a binary search's mispredicted branches.
    std::vector<double> sorted;
    sorted.reserve(2 * std::size_t(span) + 1);
    auto insert = [&](double x) {
        auto at = sorted.begin();
        while (at != sorted.end() && *at < x)
            ++at;
        sorted.insert(at, x);
    };
    auto remove = [&](double x) {
        // The same value, bit for bit; a NaN (which no finite sound gives) is
        // taken as the first NaN.
        for (auto at = sorted.begin(); at != sorted.end(); ++at) {
            if (*at == x || (std::isnan(*at) && std::isnan(x))) {
                sorted.erase(at);
                return;
            }
        }
        sorted.erase(sorted.begin());
    };
    for (qint64 i = 0; i < std::min<qint64>(span, count); ++i)
        insert(v[i]);
    for (qint64 j = 0; j < count; ++j) {
        if (j + span < count)
            insert(v[j + span]);
        if (j - span - 1 >= 0)
            remove(v[j - span - 1]);
        out[j] = sorted[sorted.size() / 2];
    }
}

} // namespace exporter::ar
