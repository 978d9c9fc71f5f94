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

// The two above at a given width, 2 (SSE2, any x86-64) or 4 (AVX2), so that
// the tests can hold each against the plain loops; the ones above take the
// widest the processor has, widest().
void addAutocorrelation(const double* x, qint64 n, int p, double* r, int width);
void smallerPredictionError(const double* x, qint64 count, const double* a, int p, double* out, int width);
int widest();

// For each j in [0, count): the median of the values v[j - span] to
// v[j + span] that there are (fewer at both ends), the element of rank
// size / 2 from the smallest (the upper of the middle two when the count is
// even), as std::nth_element at size / 2 of a copy of that window gives it.
// The window slides through one sorted copy, a value in and a value out at
// each step, instead of selecting afresh in each.
void slidingMedian(const double* v, qint64 count, int span, double* out);

} // namespace exporter::ar
