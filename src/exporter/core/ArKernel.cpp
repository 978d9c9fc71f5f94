// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ArKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace exporter::ar {

namespace {

// Two doubles side by side: one SSE2 register, which every x86-64 has. The
// compiler's vector types do their arithmetic lane by lane, exactly as the
// same operations on single doubles, so nothing is reordered.
typedef double Pair __attribute__((vector_size(16)));

inline Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

inline Pair both(double a) { return Pair{a, a}; }

// The autocorrelation up to lag P (even), the lags in pairs (2m + 1, 2m): the
// pair's two products x[i] x[i - 2m - 1] and x[i] x[i - 2m] are the two
// doubles at x + i - 2m - 1, in memory order, so no shuffle is needed. Lag
// P + 1 comes along in the last pair and is dropped.
template <int P>
void autocorrelationUpTo(const double* x, qint64 n, int p, double* r)
{
    constexpr int kPairs = P / 2 + 1;
    double head[P + 2] = {};
    // Sample i reaches back to lag i only: the first P + 1 samples one by one.
    const qint64 first = std::min<qint64>(P + 1, n);
    for (qint64 i = 0; i < first; ++i)
        for (qint64 lag = 0; lag <= std::min<qint64>(i, p); ++lag)
            head[lag] += x[i] * x[i - lag];
    Pair acc[kPairs];
    for (std::ptrdiff_t m = 0; m < kPairs; ++m)
        acc[m] = Pair{head[2 * m + 1], head[2 * m]};
    for (qint64 i = first; i < n; ++i) {
        const Pair xi = both(x[i]);
        const double* back = x + i - 1;
        for (std::ptrdiff_t m = 0; m < kPairs; ++m)
            acc[m] += xi * load(back - 2 * m);
    }
    for (int lag = 0; lag <= p; ++lag)
        r[lag] += acc[lag / 2][(lag & 1) ? 0 : 1];
}

// Four samples at once, two pairs a direction. More pairs (measured up to
// six) ran slower: the compiler then keeps the overlapping loads of one
// coefficient for the next in registers, and spills the sums.
constexpr std::ptrdiff_t kPairsAtOnce = 2;
constexpr qint64 kSamplesAtOnce = 2 * kPairsAtOnce;

} // namespace

void addAutocorrelation(const double* x, qint64 n, int p, double* r)
{
    if (p < 0 || n <= 0)
        return;
    if (p <= 8) {
        autocorrelationUpTo<8>(x, n, p, r);
    } else if (p <= 16) {
        autocorrelationUpTo<16>(x, n, p, r);
    } else if (p <= 24) {
        autocorrelationUpTo<24>(x, n, p, r);
    } else {
        for (int lag = 0; lag <= p; ++lag) {
            double acc = 0;
            for (qint64 i = lag; i < n; ++i)
                acc += x[i] * x[i - lag];
            r[lag] += acc;
        }
    }
}

void smallerPredictionError(const double* x, qint64 count, const double* a, int p, double* out)
{
    qint64 n = 0;
    for (; n + kSamplesAtOnce <= count; n += kSamplesAtOnce) {
        const double* q = x + n;
        Pair ef[kPairsAtOnce], eb[kPairsAtOnce];
        for (std::ptrdiff_t k = 0; k < kPairsAtOnce; ++k)
            ef[k] = eb[k] = load(q + 2 * k);
        for (std::ptrdiff_t i = 1; i <= p; ++i) {
            const Pair ai = both(a[i]);
            for (std::ptrdiff_t k = 0; k < kPairsAtOnce; ++k) {
                ef[k] += ai * load(q + 2 * k - i);
                eb[k] += ai * load(q + 2 * k + i);
            }
        }
        for (std::ptrdiff_t k = 0; k < kPairsAtOnce; ++k) {
            double f[2], b[2];
            store(f, ef[k]);
            store(b, eb[k]);
            out[n + 2 * k] = std::min(std::abs(f[0]), std::abs(b[0]));
            out[n + 2 * k + 1] = std::min(std::abs(f[1]), std::abs(b[1]));
        }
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
