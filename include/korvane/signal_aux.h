/*
 * signal_aux.h - numerical helpers of the denoising library: statistics,
 * coefficient access, single-branch reconstruction, autocovariance, the
 * signal-file reader and a finiteness check. Plain C. A refusal prints one
 * line and ends the process with status -1 (255) unless a refusal handler
 * is installed (korvane.h); the functions that refuse say what they leave
 * untouched then.
 */
#ifndef KORVANE_SIGNAL_AUX_H
#define KORVANE_SIGNAL_AUX_H

#include <stdio.h>

#include "korvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- statistics -------------------------------------------------------- */

/* Ascending comparison of two doubles for qsort: -1, 0 or +1. NaN compares
 * equal to everything, so it is not a total order: where NaN values stand
 * after a sort with it (and so what median and mad return when the data
 * hold NaN) depends on where they stood before. Test with korvane_all_finite
 * first where that matters. */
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
/* 1 when none of x[0 .. N-1] is NaN or infinite (also for N <= 0), else 0.
 * One pass without branches per sample: cheap enough to run before every
 * transform or rule. */
KORVANE_API int korvane_all_finite(const double *x, int N);

/* ---- coefficient access ------------------------------------------------ */

/* Copies the first N coefficients (the approximation block) into appx.
 * Refused: N larger than the block (the line names both). */
KORVANE_API void getDWTAppx(const wt_rec *wt, double *appx, int N);
/* Copies N coefficients of the detail block of `level` (1 = finest .. J).
 * Refused: a level outside 1 .. J, then N larger than the block. Nothing is
 * written when refused. */
KORVANE_API void getDWTDetail(const wt_rec *wt, double *detail, int N, int level);

/* ---- single-branch reconstruction -------------------------------------- */

/*
 * Rebuilds at the signal's length the share of the signal that one branch
 * carries: ctype "appx" (level J) or "det" (level 1..J), ext "per" or "sym",
 * with the reconstruction filters lpr and hpr of lf taps. length is the
 * level-length vector of the decomposition (entries 0..J); out receives
 * siglength values. Refused, before anything is read or written: an
 * extension other than "per" and "sym", a ctype other than "appx" and "det",
 * a level outside 1 .. J, "appx" below level J, and a periodic pass on fewer
 * values than the filter needs.
 */
KORVANE_API void getDWTRecCoeff(const double *coeff, const int *length, const char *ctype, const char *ext,
                                int level, int J, const double *lpr, const double *hpr, int lf, int siglength,
                                double *out);

/* ---- autocovariance and autocorrelation -------------------------------- */

/* Biased sample autocovariance of lags 0 .. M-1 into acov. */
KORVANE_API void autocovar(const double *x, int N, double *acov, int M);
/* Autocorrelation of lags 0 .. M-1 into acorr (acorr[0] = 1). */
KORVANE_API void autocorr(const double *x, int N, double *acorr, int M);

/* ---- signal files ------------------------------------------------------ */

/*
 * A signal file holds decimal numbers (optional sign, decimal point and
 * exponent) separated by white space, typically one per line. The readers
 * never end the process: they say how the reading ended.
 */
typedef enum signal_read_kind {
    SIGNAL_READ_VALUES = 0,     /* count values (at least 1) were read */
    SIGNAL_READ_NOT_A_NUMBER,   /* value count + 1 is not a number */
    SIGNAL_READ_TOO_MANY,       /* the stream holds more than capacity values */
    SIGNAL_READ_NO_VALUES,      /* the stream holds nothing but white space */
    SIGNAL_READ_CANNOT_OPEN,    /* the file cannot be opened */
    SIGNAL_READ_NO_MEMORY       /* no room for the values read */
} signal_read_kind;

typedef struct signal_read_result {
    signal_read_kind kind;
    int count;      /* values read (stored, for SIGNAL_READ_VALUES) */
    int capacity;   /* the capacity the stream was read with */
} signal_read_result;

/*
 * Reads the numbers of an open stream into values[0 .. capacity-1], in
 * order. Never writes values[capacity] or beyond; stops at the first token
 * that is not a number and at the first number past the capacity. The
 * stream is left open.
 */
KORVANE_API signal_read_result read_signal_stream(FILE *stream, double *values, int capacity);
/*
 * Reads every number of the file `path` into a new array, *values, to be
 * released with free() (NULL unless the result is SIGNAL_READ_VALUES).
 */
KORVANE_API signal_read_result read_signal(const char *path, double **values);
/*
 * Writes to `out` the one-line message for a result other than
 * SIGNAL_READ_VALUES, naming the file `path`, with its line break; writes
 * nothing for SIGNAL_READ_VALUES. Returns what fprintf returns.
 */
KORVANE_API int print_signal_refusal(FILE *out, const char *path, const signal_read_result *result);

#ifdef __cplusplus
}
#endif

#endif
