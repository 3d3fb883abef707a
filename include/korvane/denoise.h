/*
 * denoise.h - wavelet shrinkage denoising: a settings record with keyword
 * setters and a dispatcher, and the three shrinkage rules it dispatches to.
 * Plain C. Every refusal prints its message on standard output and ends the
 * process with exit status -1 (255).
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
