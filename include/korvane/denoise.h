/*
 * denoise.h - wavelet shrinkage denoising: a settings record with keyword
 * setters and a dispatcher, and the three shrinkage rules it dispatches to.
 * Plain C. Every refusal prints its message on standard output and ends the
 * process with exit status -1 (255), unless a refusal handler is installed
 * (korvane.h): then a refused setter leaves the record as it was, and a
 * refused rule or denoise leaves the output array untouched.
 *
 * Keywords are checked in this order: the wavelet name, the number of
 * levels (at most log2(N / (L - 1)), L the filter length), the transform,
 * the extension ("dwt" only; "swt" ignores it), the noise-estimation mode,
 * the threshold rule ("soft" or "hard"; anything else is refused with the
 * setter's message, "Thresholding Method - soft or hard").
 *
 * The methods (setDenoiseMethod; the README's "Denoising" section has the
 * formulas and their sources):
 *   sureshrink   SURE threshold per level, over dwt or swt
 *   visushrink   universal threshold, over dwt or swt
 *   modwtshrink  level-scaled universal threshold, over modwt
 *   modwtsure    SURE threshold per level, over modwt
 *   bayesshrink  BayesShrink threshold per level, over dwt, swt or modwt
 *   empbayes     empirical Bayes posterior median per level (prior
 *                "laplace", its scale estimated, or "cauchy"), over dwt,
 *                swt or modwt
 *   neighcoeff   neighbouring-coefficient block shrinkage, over dwt, swt or modwt
 *   neighblock   overlapping-block shrinkage, over dwt, swt or modwt
 *   sureselect   the library's default (KORVANE_DEFAULT_DENOISE_METHOD): the
 *                SURE-selected translation-invariant two-stage method, a
 *                complete method with its own transform, wavelets (haar,
 *                db2, sym4, sym6, sym8, sym12) and noise estimate; of the
 *                record it reads only the levels (and their rule).
 * Over modwt the extension "sym" needs the "fft" convolution; the
 * decimated rules take cycle spinning (setDenoiseShifts); swt and modwt are
 * translation invariant already.
 *
 * Non-finite input: the rules compute with NaN and infinities as IEEE
 * arithmetic does and never refuse them. A NaN sample spreads through the
 * filters to the coefficients it touches, and through the inverse to every
 * output those reach: with dwt and swt, the outputs within a few filter
 * lengths per level of it (one NaN among 1,024 samples makes about 186 of
 * visushrink's outputs NaN at 4 levels of db5); with modwtshrink "fft",
 * every output. The noise estimate takes the median of magnitudes with NaN
 * in them as qsort with compare_double leaves them (see signal_aux.h). An
 * infinity makes the thresholds of its levels infinite. Check the signal
 * with korvane_all_finite (signal_aux.h) first, or use the C++ interface
 * with refuse_non_finite.
 */
#ifndef KORVANE_DENOISE_H
#define KORVANE_DENOISE_H

#include "korvane.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct denoise_rec {
    int signal_length;          /* N */
    int levels;                 /* J */
    char wavelet_name[10];      /* at most 9 characters */
    char transform_method[10];  /* "dwt" (default), "swt", "modwt" */
    char conv_method[10];       /* "direct" (default) or "fft", for the rules over modwt */
    char extension[10];         /* "sym" (default) or "per" */
    char threshold_rule[10];    /* "soft" (default) or "hard" */
    char noise_level[10];       /* "all" (default) or "first" */
    char denoise_method[12];    /* "sureshrink" (default), "visushrink", "modwtshrink", "modwtsure",
                                   "bayesshrink", "empbayes", "neighcoeff", "neighblock", "sureselect" */
    /* Appended fields: records come from denoise_init, which sets them. */
    char level_rule[8];         /* "given" (default: the levels field) or "auto" (see setDenoiseLevels) */
    char prior[8];              /* "laplace" (default) or "cauchy", for empbayes */
    int shifts;                 /* cycle spinning over dwt: 1 (default) is none */
} denoise_rec;

/* The library's best one-dimensional method, the default of its programs. */
#define KORVANE_DEFAULT_DENOISE_METHOD "sureselect"

KORVANE_API denoise_rec *denoise_init(int signal_length, int levels, const char *wavelet_name);
KORVANE_API void setDenoiseMethod(denoise_rec *obj, const char *method);
KORVANE_API void setDenoiseWTMethod(denoise_rec *obj, const char *transform_method);
KORVANE_API void setDenoiseWTExtension(denoise_rec *obj, const char *extension);
KORVANE_API void setDenoiseParameters(denoise_rec *obj, const char *threshold_rule, const char *noise_level);
/* "auto": the level count of denoise_auto_levels for the record's length and
 * wavelet (for sureselect, for each of its wavelets); or a whole number of
 * at least 1 in decimal ("5"), stored in the levels field. */
KORVANE_API void setDenoiseLevels(denoise_rec *obj, const char *levels);
/* The empirical Bayes prior: "laplace" or "cauchy" (quasi-Cauchy). */
KORVANE_API void setDenoisePrior(denoise_rec *obj, const char *prior);
/* Cycle spinning over the shifts 0 .. K - 1 (K >= 1; at most the signal
 * length, checked by denoise) for the rules over dwt. */
KORVANE_API void setDenoiseShifts(denoise_rec *obj, int shifts);
/* Denoises signal_length samples of signal into denoised. */
KORVANE_API void denoise(const denoise_rec *obj, const double *signal, double *denoised);
KORVANE_API void denoise_free(denoise_rec *obj);

/* Universal threshold over "dwt" or "swt". */
KORVANE_API void visushrink(const double *signal, int N, int J, const char *wavelet_name, const char *method,
                const char *extension, const char *threshold_rule, const char *noise_level,
                double *denoised);
/* SURE threshold per level over "dwt" or "swt". */
KORVANE_API void sureshrink(const double *signal, int N, int J, const char *wavelet_name, const char *method,
                const char *extension, const char *threshold_rule, const char *noise_level,
                double *denoised);
/* Level-scaled universal threshold over "modwt". */
KORVANE_API void modwtshrink(const double *signal, int N, int J, const char *wavelet_name,
                 const char *conv_method, const char *extension, const char *threshold_rule,
                 double *denoised);
/* SURE threshold per level over "modwt", each level with its own noise
 * level (noise_level "all") or the finest level's scaled by 2^(-(j-1)/2)
 * ("first"). */
KORVANE_API void modwtsure(const double *signal, int N, int J, const char *wavelet_name,
               const char *conv_method, const char *extension, const char *threshold_rule,
               const char *noise_level, double *denoised);
/* BayesShrink threshold per level over "dwt", "swt" or "modwt" (with "modwt",
 * "per" runs the direct convolution and "sym" the fft one). */
KORVANE_API void bayesshrink(const double *signal, int N, int J, const char *wavelet_name, const char *method,
                 const char *extension, const char *threshold_rule, const char *noise_level,
                 double *denoised);
/* The default method with the auto level rule. */
KORVANE_API void sureselect(const double *signal, int N, double *denoised);
/* The auto level rule: min(max(floor(log2 N) - 3, 1), log2(N / (L - 1))
 * truncated), L the wavelet's filter length; 0 when not even 1 level is
 * allowed. An unknown wavelet is refused as by wave_init. */
KORVANE_API int denoise_auto_levels(int N, const char *wavelet_name);

#ifdef __cplusplus
}
#endif

#endif
