// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/ArKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace exporter;

namespace {

// The loops as anyone would write them: the kernels must give the very same
// doubles, so that the detector flags the very same samples.
std::vector<double> plainAutocorrelation(const std::vector<double>& x, qint64 n, int p)
{
    std::vector<double> r(std::size_t(p) + 1, 0.25); // added to, not overwritten
    for (int lag = 0; lag <= p; ++lag) {
        double acc = 0;
        for (qint64 i = lag; i < n; ++i)
            acc += x[std::size_t(i)] * x[std::size_t(i - lag)];
        r[std::size_t(lag)] += acc;
    }
    return r;
}

double plainSmallerError(const double* q, const std::vector<double>& a, int p)
{
    double ef = q[0], eb = q[0];
    for (int i = 1; i <= p; ++i) {
        ef += a[std::size_t(i)] * q[-i];
        eb += a[std::size_t(i)] * q[i];
    }
    return std::min(std::abs(ef), std::abs(eb));
}

// Music-like numbers of very unequal sizes, so that any reordering of a sum
// shows in its last bits.
std::vector<double> samples(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 1);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = g(rng) * std::pow(10.0, -6 * double(i % 7) / 7) + 0.3 * std::sin(0.01 * double(i));
    return x;
}

// SSE2's two lanes, which every x86-64 has, and the widest this processor
// has (AVX2's four where it has them), which the detector uses.
std::vector<int> widths()
{
    std::vector<int> w{2};
    if (ar::widest() != 2)
        w.push_back(ar::widest());
    return w;
}

} // namespace

// Every order bucket (and the orders beyond them), lengths shorter than the
// order, odd and even, and a whole detection window.
TEST(ArKernel, AutocorrelationIsTheSameAsThePlainLoopBitForBit)
{
    const std::vector<double> x = samples(2048, 3);
    for (int p : {0, 1, 7, 8, 9, 16, 17, 23, 24, 25, 40}) {
        for (qint64 n : {qint64(1), qint64(5), qint64(p), qint64(p) + 1, qint64(p) + 2, qint64(333), qint64(2048)}) {
            const std::vector<double> want = plainAutocorrelation(x, n, p);
            for (int width : widths()) {
                std::vector<double> r(std::size_t(p) + 1, 0.25);
                ar::addAutocorrelation(x.data(), n, p, r.data(), width);
                for (int lag = 0; lag <= p; ++lag)
                    ASSERT_EQ(r[std::size_t(lag)], want[std::size_t(lag)])
                        << "width " << width << " p " << p << " n " << n << " lag " << lag;
            }
        }
    }
}

TEST(ArKernel, PredictionErrorIsTheSameAsThePlainLoopBitForBit)
{
    const std::vector<double> x = samples(1200, 5);
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0, 0.3);
    for (int p : {1, 2, 16, 31}) {
        std::vector<double> a(std::size_t(p) + 1);
        a[0] = 1;
        for (int i = 1; i <= p; ++i)
            a[std::size_t(i)] = g(rng);
        // Counts around the kernel's group of samples, and a long run.
        for (qint64 count :
             {qint64(0), qint64(1), qint64(3), qint64(4), qint64(5), qint64(8), qint64(9), qint64(1000)}) {
            const double* start = x.data() + 40; // room for p on both sides
            for (int width : widths()) {
                std::vector<double> out(std::size_t(count) + 1, -1.0);
                ar::smallerPredictionError(start, count, a.data(), p, out.data(), width);
                for (qint64 n = 0; n < count; ++n)
                    ASSERT_EQ(out[std::size_t(n)], plainSmallerError(start + n, a, p))
                        << "width " << width << " p " << p << " n " << n;
                EXPECT_EQ(out[std::size_t(count)], -1.0)
                    << "wrote past the end, width " << width << " p " << p << " count " << count;
            }
        }
    }
}

// One order of Burg's method: the four sums of every fourth element and the
// update, at lengths around the group of four and a whole side of a repair,
// against the plain loops; nothing past the end is read into a sum or
// written.
TEST(ArKernel, BurgSumsAndUpdateAreTheSameAsThePlainLoopsBitForBit)
{
    const std::vector<double> f0 = samples(600, 9), b0 = samples(600, 10);
    const double k = -0.8731;
    for (qint64 n : {qint64(0), qint64(1), qint64(3), qint64(4), qint64(5), qint64(7), qint64(8), qint64(511)}) {
        double wantNum[4] = {0.5, -0.25, 0.125, 1}, wantDen[4] = {2, 3, 4, 5};
        std::vector<double> wantF = f0, wantB = b0;
        qint64 i = 0;
        for (; i + 4 <= n; i += 4)
            for (int j = 0; j < 4; ++j) {
                const std::size_t e = std::size_t(i + j);
                wantNum[j] += f0[e] * b0[e];
                wantDen[j] += f0[e] * f0[e] + b0[e] * b0[e];
            }
        for (; i < n; ++i) {
            wantNum[0] += f0[std::size_t(i)] * b0[std::size_t(i)];
            wantDen[0] += f0[std::size_t(i)] * f0[std::size_t(i)] + b0[std::size_t(i)] * b0[std::size_t(i)];
        }
        for (std::size_t e = 0; e < std::size_t(n); ++e) {
            wantF[e] = f0[e] + k * b0[e];
            wantB[e] = b0[e] + k * f0[e];
        }
        for (int width : widths()) {
            double num[4] = {0.5, -0.25, 0.125, 1}, den[4] = {2, 3, 4, 5};
            ar::addBurgSums(f0.data(), b0.data(), n, num, den, width);
            for (int j = 0; j < 4; ++j) {
                ASSERT_EQ(num[j], wantNum[j]) << "width " << width << " n " << n << " sum " << j;
                ASSERT_EQ(den[j], wantDen[j]) << "width " << width << " n " << n << " sum " << j;
            }
            std::vector<double> f = f0, b = b0;
            ar::burgUpdate(f.data(), b.data(), n, k, width);
            ASSERT_TRUE(f == wantF) << "width " << width << " n " << n;
            ASSERT_TRUE(b == wantB) << "width " << width << " n " << n;
        }
    }
}

// Against a selection made afresh in every window: the window's ends, even
// and odd sizes, runs shorter than the window, ties and a zero span.
TEST(ArKernel, SlidingMedianPicksWhatASelectionInEachWindowPicks)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> coarse(0, 6); // many ties
    std::exponential_distribution<double> spread(1.0);
    for (int span : {0, 1, 8}) {
        for (qint64 count : {qint64(1), qint64(2), qint64(7), qint64(16), qint64(17), qint64(18), qint64(200)}) {
            std::vector<double> v(static_cast<std::size_t>(count));
            for (qint64 i = 0; i < count; ++i)
                v[std::size_t(i)] = i % 3 == 0 ? double(coarse(rng)) : spread(rng);
            std::vector<double> out(std::size_t(count), -1.0);
            ar::slidingMedian(v.data(), count, span, out.data());
            for (qint64 j = 0; j < count; ++j) {
                std::vector<double> window(v.begin() + std::ptrdiff_t(std::max<qint64>(0, j - span)),
                                           v.begin() + std::ptrdiff_t(std::min(count, j + span + 1)));
                std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(window.size() / 2), window.end());
                ASSERT_EQ(out[std::size_t(j)], window[window.size() / 2])
                    << "span " << span << " count " << count << " at " << j;
            }
        }
    }
}
