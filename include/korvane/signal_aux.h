/*
 * signal_aux.h - numerical helpers of the denoising library: statistics,
 * coefficient access, single-branch reconstruction, autocovariance.
 * Plain C.
 */
#ifndef KORVANE_SIGNAL_AUX_H
#define KORVANE_SIGNAL_AUX_H

#include "korvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- statistics -------------------------------------------------------- */

/* Ascending comparison of two doubles for qsort: -1, 0 or +1 (NaN compares
 * equal to everything). */
KORVANE_API int compare_double(const void *a, const void *b);
/* Arithmetic mean, summed in index order; NaN for N = 0. */
KORVANE_API double mean(const double *x, int N);
/* Population variance (divisor N). */
KORVANE_API double var(const double *x, int N);
/* Median; sorts x in place. NaN for N < 1. */
KORVANE_API double median(double *x, int N);
/* Median absolute deviation (no scale factor); leaves the absolute
 * deviations sorted in x. NaN for N < 1. */
KORVANE_API double mad(double *x, int N);
/* Index of the first smallest value; 0 for N < 1. */
KORVANE_API int minindex(const double *x, int N);

/* ---- coefficient access ------------------------------------------------ */

/* Copies the first N coefficients (the approximation block) into appx. */
KORVANE_API void getDWTAppx(const wt_rec *wt, double *appx, int N);
/* Copies N coefficients of the detail block of `level` (1 = finest .. J). */
KORVANE_API void getDWTDetail(const wt_rec *wt, double *detail, int N, int level);

/* ---- single-branch reconstruction -------------------------------------- */

/*
 * Rebuilds at the signal's length the share of the signal that one branch
 * carries: ctype "appx" (level J) or "det" (level 1..J), ext "per" or "sym",
 * with the reconstruction filters lpr and hpr of lf taps. length is the
 * level-length vector of the decomposition (entries 0..J); out receives
 * siglength values.
 */
KORVANE_API void getDWTRecCoeff(const double *coeff, const int *length, const char *ctype, const char *ext,
                    int level, int J, const double *lpr, const double *hpr, int lf, int siglength,
                    double *out);

/* ---- autocovariance and autocorrelation -------------------------------- */

/* Biased sample autocovariance of lags 0 .. M-1 into acov. */
KORVANE_API void autocovar(const double *x, int N, double *acov, int M);
/* Autocorrelation of lags 0 .. M-1 into acorr (acorr[0] = 1). */
KORVANE_API void autocorr(const double *x, int N, double *acorr, int M);

#ifdef __cplusplus
}
#endif

#endif
