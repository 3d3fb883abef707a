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
    char conv_method[10];       /* "direct" (default) or "fft", for modwtshrink */
    char extension[10];         /* "sym" (default) or "per" */
    char threshold_rule[10];    /* "soft" (default) or "hard" */
    char noise_level[10];       /* "all" (default) or "first" */
    char denoise_method[12];    /* "sureshrink" (default), "visushrink", "modwtshrink" */
} denoise_rec;

KORVANE_API denoise_rec *denoise_init(int signal_length, int levels, const char *wavelet_name);
KORVANE_API void setDenoiseMethod(denoise_rec *obj, const char *method);
KORVANE_API void setDenoiseWTMethod(denoise_rec *obj, const char *transform_method);
KORVANE_API void setDenoiseWTExtension(denoise_rec *obj, const char *extension);
KORVANE_API void setDenoiseParameters(denoise_rec *obj, const char *threshold_rule, const char *noise_level);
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

#ifdef __cplusplus
}
#endif

#endif
