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
    int threshold_count;        /* fixed thresholds (setDenoiseThresholds): 0 (default) is none */
    double *thresholds;         /*   one per level from the finest, owned by the record */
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
 * at least 1 in decimal ("5"), stored in the levels field (sureselect takes
 * it as the most levels of each of its wavelets). */
KORVANE_API void setDenoiseLevels(denoise_rec *obj, const char *levels);
/* The empirical Bayes prior: "laplace" or "cauchy" (quasi-Cauchy). */
KORVANE_API void setDenoisePrior(denoise_rec *obj, const char *prior);
/* Cycle spinning over the shifts 0 .. K - 1 (K >= 1; at most the signal
 * length, checked by denoise) for the rules over dwt. */
KORVANE_API void setDenoiseShifts(denoise_rec *obj, int shifts);
/* Fixed thresholds instead of the method's own: count values, one per level
 * from the finest (level 1) to level J, each a finite number of at least 0
 * (checked by denoise, which also wants count == J). The method's
 * transform, wavelet, extension and threshold rule stay; every detail
 * coefficient of level j is shrunk by thresholds[j - 1]. count 0 (or
 * thresholds NULL) goes back to the method's own; sureselect takes none.
 * The record keeps a copy. */
KORVANE_API void setDenoiseThresholds(denoise_rec *obj, const double *thresholds, int count);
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

/* ------------------------------------------------------------------------
 * Streams: shrinkage of an unbounded signal, sample chunks in, denoised
 * samples out after a fixed delay, in memory that does not grow with the
 * stream
 * ------------------------------------------------------------------------ */

struct korvane_stream_state;

/*
 * A stream over the maximal-overlap ("modwt") or the stationary ("swt")
 * transform, J levels of a wavelet of L taps. Output t is written by the push
 * that brings sample t + delay, delay = (2^J - 1)(L - 1) (plus window - 1 for
 * "sure" and "bayes", which wait for a whole block); flush writes the last
 * outputs. The stream's output is the shrinkage of the signal followed by its
 * mirror image (the half-sample symmetric extension), first N values; with
 * fixed thresholds it equals the offline shrinkage of the signal itself with
 * the same thresholds except in the first and last delay samples.
 *
 * Thresholds ("threshold_method"), per level j = 1 (finest) .. J:
 *   "universal" (default): modwtshrink's (modwt) or visushrink's (swt)
 *       universal threshold for a signal of nominal_length samples and noise
 *       level sigma; with sigma known the stream equals those rules given
 *       that sigma, on nominal_length = N samples, away from the ends. With
 *       sigma estimated (the default), sigma at coefficient t is the median
 *       of the magnitudes of the last `window` finest-level coefficients up
 *       to t, over 0.6745 (times sqrt 2 for modwt).
 *   "sure", "bayes": every level is cut into blocks of `window` coefficients;
 *       a block is shrunk with the SURE threshold (as sureshrink chooses it)
 *       or the BayesShrink threshold sigma_j^2 / sqrt(max(var - sigma_j^2, 0))
 *       (all of the block zeroed when var <= sigma_j^2) of its own
 *       coefficients, sigma_j the level's noise deviation: sigma 2^(-j/2)
 *       (modwt) or sigma (swt), sigma known or estimated from the finest
 *       level's coefficients of the same block.
 *   "fixed": the thresholds given to setDenoiseStreamThresholds.
 *
 * Samples must be finite: a chunk holding NaN or an infinity is refused,
 * naming the sample's position in the stream (counted from 0), before the
 * record changes; nothing is written.
 */
typedef struct denoise_stream_rec {
    char wavelet_name[16];
    char transform_method[8];    /* "modwt" or "swt" */
    int levels;                  /* J, 1 to 20 */
    int filter_length;           /* L */
    char threshold_rule[8];      /* "soft" (default) or "hard" */
    char threshold_method[12];   /* "universal" (default), "sure", "bayes", "fixed" */
    double sigma;                /* the known noise level; -1 when estimated (default) */
    int window;                  /* noise window, block length of sure and bayes (default 1024) */
    long long nominal_length;    /* M of the universal threshold; 0 (default): the window */
    long long delay;             /* output t is written once sample t + delay is in */
    long long pushed;            /* samples taken since init or reset */
    long long written;           /* outputs written since init or reset */
    int ended;                   /* 1 once flushed */
    struct korvane_stream_state *state; /* private */
} denoise_stream_rec;

/* A new stream; the wavelet, the transform ("modwt" or "swt") and J are refused
 * when unknown or out of range (J from 1 to 20, delay at most 2^20). */
KORVANE_API denoise_stream_rec *denoise_stream_init(const char *wavelet_name, const char *transform_method,
                                                    int levels);
/* Settings, before the first sample (or after denoise_stream_reset). */
KORVANE_API void setDenoiseStreamRule(denoise_stream_rec *obj, const char *threshold_rule);
KORVANE_API void setDenoiseStreamMethod(denoise_stream_rec *obj, const char *threshold_method); /* universal, sure, bayes */
/* Fixed thresholds: count (= levels) values, finest level first; threshold_method becomes "fixed". */
KORVANE_API void setDenoiseStreamThresholds(denoise_stream_rec *obj, const double *thresholds, int count);
/* A known noise level (>= 0), or a negative value to estimate it from the stream. */
KORVANE_API void setDenoiseStreamSigma(denoise_stream_rec *obj, double sigma);
KORVANE_API void setDenoiseStreamWindow(denoise_stream_rec *obj, int window);
KORVANE_API void setDenoiseStreamNominalLength(denoise_stream_rec *obj, long long nominal_length);
/* Takes n samples (n >= 0) and writes the outputs that become ready to out,
 * which has room for n values; returns how many were written (-1 when refused
 * under an installed handler). out may be in itself. */
KORVANE_API int denoise_stream_push(denoise_stream_rec *obj, const double *in, int n, double *out);
/* Ends the stream: writes the remaining pushed - written outputs (at most
 * delay) to out; returns how many (-1 when refused under a handler). */
KORVANE_API int denoise_stream_flush(denoise_stream_rec *obj, double *out);
/* Back to an empty stream with the same settings. */
KORVANE_API void denoise_stream_reset(denoise_stream_rec *obj);
/* Releases the record; NULL is accepted. */
KORVANE_API void denoise_stream_free(denoise_stream_rec *obj);

/* ------------------------------------------------------------------------
 * Images: a settings record for rows x cols grids of doubles in row order.
 *
 * Methods, per detail subband (level j, kind H, V or D) with its noise
 * deviation s (below); the approximation is never changed:
 *   "bayeswiener" (default) two stages: the "bayesshrink" estimate (the
 *                 pilot) is transformed again and every coefficient w of the
 *                 image becomes w p^2 / (p^2 + s^2), p the pilot's
 *                 coefficient in its place (the empirical Wiener gain)
 *   "bayesshrink" T = s^2 / sqrt(max(mean(w^2) - s^2, 0)) (every value of
 *                 a subband that is all noise becomes 0; no noise: T = 0)
 *   "visushrink"  T = s sqrt(2 ln(rows cols))
 *   "sureshrink"  T = s tau, tau the SURE choice per subband (as sureshrink
 *                 takes it per level; the universal threshold for a sparse
 *                 subband)
 * each "soft" (default) or "hard" (for "bayeswiener": the pilot's rule).
 * Transforms: "modwt" (default; extension "per", or "sym": the image and its
 * mirror images), "swt" ("per" only), "dwt" ("sym" or "per").
 * setDenoise2WTMethod sets the extension to the transform's default ("sym"
 * for "dwt", "per" otherwise); set another after it.
 *
 * The default is "bayeswiener" over "modwt" "per" with "haar" at 4 levels
 * (fewer when the shorter side is below 16): denoise2_init(rows, cols, 0,
 * NULL). A two-tap wavelet ("haar") over "modwt" or "swt" runs through fused
 * passes that give the general transforms' values to rounding, about ten
 * times faster; the README has the quality and the time of every method on
 * a test image beside scikit-image's.
 *
 * Noise: sigma = the least median(|c|) / 0.6745 over fifteen bands c of the
 * image's finest detail: the H, V and D bands of the decimated Haar
 * transform on the complete 2 x 2 blocks of the image, and the four bands
 * of each split once more the same way (when they hold at least 256 values).
 * Noise fills every band alike; a fine texture (a grating, a one-pixel
 * checkerboard) that fills the finest diagonal band leaves another nearly
 * free, so that it is not taken for noise. A
 * subband's own deviation s is sigma times the norms of the transform's
 * level-j filters along the two axes (sigma for an orthogonal wavelet over
 * "dwt" and "swt", sigma 2^-j over "modwt"). setDenoise2Sigma gives a known
 * sigma instead.
 *
 * Cycle spinning with K shifts per axis: the average of the K x K estimates
 * of the image shifted circularly by (0..K-1, 0..K-1) and shifted back,
 * with one noise estimate for all of them. The periodic "swt" and "modwt"
 * are shift-invariant: spinning them changes nothing but the time taken.
 *
 * A range (setDenoise2Range): the result is clamped to [low, high], for an
 * image known to lie there (an 8-bit image scaled to [0, 1], say). The
 * default is the whole line (no clamp).
 *
 * Refusals (each prints one line and ends the process with status 255,
 * unless a handler is installed: then the call has no effect, and
 * denoise2_init returns NULL):
 *   denoise2_init   rows or cols below 1, rows * cols beyond int, levels
 *                   outside 0 .. floor(log2(min(rows, cols))), an unknown
 *                   wavelet (wave_init's text)
 *   setDenoise2Method, setDenoise2WTMethod, setDenoise2WTExtension,
 *   setDenoise2Parameters: a word outside the lists above ("swt" with
 *                   "sym" too), shifts outside 1 .. min(rows, cols)
 *   setDenoise2Sigma   NaN or an infinity
 *   setDenoise2Range   NaN, or low above high
 *   denoise2        no image or output array; an image below 2 x 2 without
 *                   a known sigma; fields written by hand are checked again
 *                   with the texts above
 *   every function  a NULL record
 * Non-finite values are computed with as IEEE arithmetic does: a NaN spreads
 * through the filters to the coefficients it reaches and, through the
 * statistics of their subbands (mean squares, SURE risks), to the
 * thresholds, so that the whole result may be NaN. Check the image with
 * korvane_all_finite (signal_aux.h) first, or use the C++ interface with
 * refuse_non_finite.
 * ------------------------------------------------------------------------ */
typedef struct denoise2_rec {
    int rows, cols;
    int levels;                 /* J; 0: the default */
    char wavelet_name[10];      /* "haar" (default) */
    char denoise_method[12];    /* "bayeswiener" (default), "bayesshrink", "visushrink", "sureshrink" */
    char transform_method[10];  /* "modwt" (default), "swt", "dwt" */
    char extension[10];         /* "per" (default for swt, modwt), "sym" (default for dwt) */
    char threshold_rule[10];    /* "soft" (default) or "hard" */
    int shifts;                 /* cycle spinning: shifts per axis; 1 (default): none */
    double sigma;               /* a known noise level; negative (default -1): estimated */
    double range_low, range_high;  /* the clamp; default -HUGE_VAL, +HUGE_VAL */
} denoise2_rec;

/* levels 0: the default level count; wavelet_name NULL or "": "haar". */
KORVANE_API denoise2_rec *denoise2_init(int rows, int cols, int levels, const char *wavelet_name);
KORVANE_API void setDenoise2Method(denoise2_rec *obj, const char *method);
KORVANE_API void setDenoise2WTMethod(denoise2_rec *obj, const char *transform_method);
KORVANE_API void setDenoise2WTExtension(denoise2_rec *obj, const char *extension);
/* The threshold rule and the shifts per axis of cycle spinning. */
KORVANE_API void setDenoise2Parameters(denoise2_rec *obj, const char *threshold_rule, int shifts);
/* sigma >= 0: the known noise level; below 0: estimate it. */
KORVANE_API void setDenoise2Sigma(denoise2_rec *obj, double sigma);
KORVANE_API void setDenoise2Range(denoise2_rec *obj, double low, double high);
/* Denoises rows * cols values of image into out (out may be image itself). */
KORVANE_API void denoise2(const denoise2_rec *obj, const double *image, double *out);
KORVANE_API void denoise2_free(denoise2_rec *obj);
/* Colour images: channels 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA);
 * layout "interleaved" (rows x cols x channels, pixel by pixel) or
 * "planar" (channels grids of rows x cols); color_transform "opponent"
 * (the orthonormal opponent transform: the default for NULL or "" and the
 * best measured), "ycbcr" (JPEG's full-range luma/chroma) or "none". The
 * colour channels are transformed, each transformed channel is denoised
 * with the record's settings and its own estimated noise level (or, with a
 * known sigma, that level for every input channel), and transformed back;
 * alpha is copied as it is and the range clamps the colour channels only.
 * Refused besides denoise2's: channels outside 1 .. 4, rows * cols *
 * channels beyond int, an unknown layout or transform. */
KORVANE_API void denoise2_color(const denoise2_rec *obj, int channels, const char *layout,
                                const char *color_transform, const double *image, double *out);

/* ---------------------------------------------------------------------------
 * Volumes: a depth x rows x cols grid (row order, planes of rows x cols)
 * denoised by the image default's two-stage method (each detail band's
 * BayesShrink soft threshold for the pilot, then the empirical Wiener gain
 * from the pilot's coefficients) over a periodic 3-D Haar transform, 7
 * detail bands a level, the approximation kept:
 *   "modwt"            the maximal-overlap transform, 3 levels (fewer when
 *                      the shortest side is below 8); 7 J + 3 grids of the
 *                      volume's size of working storage
 *   "dwt" (default)    the decimated orthonormal transform cycle-spun over
 *                      shifts^3 circular shifts by 0 .. shifts - 1 along each
 *                      axis, or with diagonal_shifts (the default) over the
 *                      shifts (s, s, s), s = 0 .. shifts - 1 (default shifts
 *                      2); 3 levels, sides that 8 does not divide extended
 *                      by their mirror image to the next multiple and cut
 *                      back (with levels given: while every side divides by
 *                      2^J, else "modwt"); 3 grids of working storage
 * At 128^3 with noise 0.1 the default is about 20 times faster than "modwt"
 * and 2.4 dB below it, 2.4 dB above scikit-image's denoise_wavelet on the
 * 3-D array at a third of its time (docs/images.md).
 * Noise: sigma = median(|d|) / 0.6745 over the finest all-detail band of
 * the decimated 3-D Haar transform on the complete 2 x 2 x 2 blocks
 * (denoise3_noise); setDenoise3Sigma gives a known one.
 *
 * Refusals (one line, then the process ends with status 255, unless a
 * handler is installed: then the call has no effect, denoise3_init returns
 * NULL and denoise3_noise returns NaN):
 *   denoise3_init        a side below 1, depth * rows * cols beyond int,
 *                        levels outside 0 .. floor(log2(shortest side))
 *   setDenoise3WTMethod  a word other than "modwt" or "dwt"
 *   setDenoise3Shifts    shifts outside 1 .. max(2, shortest side)
 *   setDenoise3Sigma     NaN or an infinity
 *   setDenoise3Range     NaN, or low above high
 *   denoise3             no volume or output array; a volume with a side
 *                        below 2 and no known sigma; fields written by hand
 *                        are checked again with the texts above
 *   denoise3_noise       no volume array; a side below 2
 *   every function       a NULL record
 * ------------------------------------------------------------------------ */
typedef struct denoise3_rec {
    int depth, rows, cols;
    int levels;                 /* J; 0: the default */
    char transform_method[10];  /* "dwt" (default) or "modwt" */
    int shifts;                 /* "dwt": shifts per axis, or along the diagonal; default 2 */
    int diagonal_shifts;        /* "dwt": nonzero: the shifts (s, s, s) only; default 1 */
    double sigma;               /* a known noise level; negative (default -1): estimated */
    double range_low, range_high;  /* the clamp; default -HUGE_VAL, +HUGE_VAL */
} denoise3_rec;

/* levels 0: the default level count. */
KORVANE_API denoise3_rec *denoise3_init(int depth, int rows, int cols, int levels);
KORVANE_API void setDenoise3WTMethod(denoise3_rec *obj, const char *transform_method);
/* The "dwt" path's shifts; diagonal nonzero: along the diagonal only. */
KORVANE_API void setDenoise3Shifts(denoise3_rec *obj, int shifts, int diagonal);
/* sigma >= 0: the known noise level; below 0: estimate it. */
KORVANE_API void setDenoise3Sigma(denoise3_rec *obj, double sigma);
KORVANE_API void setDenoise3Range(denoise3_rec *obj, double low, double high);
/* Denoises depth * rows * cols values of volume into out (out may be volume itself). */
KORVANE_API void denoise3(const denoise3_rec *obj, const double *volume, double *out);
/* The noise level denoise3 estimates for this volume. */
KORVANE_API double denoise3_noise(const denoise3_rec *obj, const double *volume);
KORVANE_API void denoise3_free(denoise3_rec *obj);

#ifdef __cplusplus
}
#endif

#endif
