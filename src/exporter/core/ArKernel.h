// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

// The inner loops of the click detector, written so that
// the compiler can run several sums side by side in one vector register.
//
// A plain loop sums one product after another into one total: each addition
// waits for the one before it, and reordering the sum would change its
// rounding, so the compiler leaves it serial. Here every output keeps its own
// sum, added up in exactly the plain loop's order, and the independent sums
// (one per lag, one per sample) are what is run side by side. So the results
// are bit-identical to the plain loops', and the detector flags exactly the
// same samples. The sliding median likewise picks the very same values.
namespace exporter::ar {

// Adds to r[0..p] the autocorrelation of x[0..n) up to lag p:
// r[lag] += sum over i in [lag, n) of x[i] * x[i - lag], summed in order of i.
void addAutocorrelation(const double* x, qint64 n, int p, double* r);

// For each n in [0, count): the smaller of the magnitudes of the forward and
// the backward prediction error of x[n] under the prediction-error filter
// a[0..p] (a[0] = 1),
//   forward  = x[n] + a[1] x[n-1] + ... + a[p] x[n-p],
//   backward = x[n] + a[1] x[n+1] + ... + a[p] x[n+p],
// each summed in that order, written to out[n]. x[-p] to x[count - 1 + p]
// must be there.
void smallerPredictionError(const double* x, qint64 count, const double* a, int p, double* out);

// One order of Burg's method on one side of a stretch, over its forward
// errors f[0..n) and backward errors b[0..n), paired as the order sums them.
// addBurgSums adds f[i] b[i] to num[i % 4] and f[i]^2 + b[i]^2 to
// den[i % 4], in order of i, for the i of whole groups of four, and the last
// n % 4 elements to num[0] and den[0]. burgUpdate sets f[i] to f[i] + k b[i]
// and b[i] to b[i] + k f[i] (f's value before).
void addBurgSums(const double* f, const double* b, qint64 n, double* num, double* den);
void burgUpdate(double* f, double* b, qint64 n, double k);

// The four above at a given width, 2 (SSE2, any x86-64) or 4 (AVX2), so that
// the tests can hold each against the plain loops; the ones above take the
// widest the processor has, widest().
void addAutocorrelation(const double* x, qint64 n, int p, double* r, int width);
void smallerPredictionError(const double* x, qint64 count, const double* a, int p, double* out, int width);
void addBurgSums(const double* f, const double* b, qint64 n, double* num, double* den, int width);
void burgUpdate(double* f, double* b, qint64 n, double k, int width);
int widest();

// For each j in [0, count): the median of the values v[j - span] to
// v[j + span] that there are (fewer at both ends), the element of rank
// size / 2 from the smallest (the upper of the middle two when the count is
// even), as std::nth_element at size / 2 of a copy of that window gives it.
// The window slides through one sorted copy, a value in and a value out at
// each step, instead of selecting afresh in each.
void slidingMedian(const double* v, qint64 count, int span, double* out);

} // namespace exporter::ar
