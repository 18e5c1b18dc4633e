// Element-wise operations on double vectors, and the two error norms.
//
// Lengths travel beside the arrays; k runs over 0 … n-1 in ascending order in
// every loop and all arithmetic is double. Nothing is allocated, checked or
// reported. Strict comparisons are false when either side is NaN, so in
// `maximo`, `minimo` and `calc_einf` a NaN start value (element 0, or the first
// difference) is never replaced and a NaN elsewhere is passed over; `dot`,
// `promedio` and `calc_erms` propagate any NaN.
#pragma once

// The sum of a[k]·b[k], from 0.0. n = 0 gives 0.
[[nodiscard]] double dot(const double* a, const double* b, int n);

// target[k] = source[k]. Source first, then the count, then the target.
void copy(const double* source, int n, double* target);

// a[k] = value.
void fill(double* a, int n, double value);

// sum[k] = a[k] + b[k]; sum may be the same array as a or b.
void add_vector(const double* a, const double* b, int n, double* sum);

// The largest / smallest element, starting from a[0]. For n < 1 there is no
// element to start from and the result is NaN.
[[nodiscard]] double maximo(const double* a, int n);
[[nodiscard]] double minimo(const double* a, int n);

// The arithmetic mean: the running sum divided by n (NaN for n = 0).
[[nodiscard]] double promedio(const double* a, int n);

// Root-mean-square of a[k] - b[k]: sqrt(sum of squares / n), NaN for n = 0.
[[nodiscard]] double calc_erms(const double* a, const double* b, int n);

// Largest |a[k] - b[k]|, starting from k = 0. NaN for n < 1.
[[nodiscard]] double calc_einf(const double* a, const double* b, int n);
