/*
 * korvane.h - the public interface of libkorvane, a wavelet transform library.
 *
 * Plain C: every record is a typedef'd struct made by an ..._init function
 * and released by the matching ..._free; callers read the public fields
 * directly and never write them (they are copies of the record's private
 * state, refreshed by every call; the library never reads them back).
 * Signals are arrays of double passed with an int count.
 *
 * A refused request (a keyword outside its set, an impossible size, a
 * record of the wrong method, an allocation that failed) prints one line on
 * standard output and ends the process with exit status -1 (255), unless
 * the caller installed a refusal handler (below).
 *
 * A wavelet record may be released before the transform records made from
 * it: every transform record keeps its own copy of the filters.
 *
 * Threads: distinct records may be used from distinct threads at the same
 * time; one record must not be used by two threads at once. The refusal
 * handler is one for the process; the last refusal is kept per thread. One
 * call may itself use several threads on request (korvane_set_threads).
 */
#ifndef KORVANE_H
#define KORVANE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KORVANE_API __attribute__((visibility("default")))
#else
#define KORVANE_API
#endif

/* ------------------------------------------------------------------------
 * Refusals
 * ------------------------------------------------------------------------ */

/*
 * A handler receives the refusal's text (without its line break) and
 * whether the default would print a line break after it. When the handler
 * returns, the refused call returns without effect: an ..._init function
 * returns NULL, a forward 2-D transform and getWT2Coeffs return NULL,
 * getWTREENodelength returns 0, and every other function leaves its record
 * and its output arrays as they were (the one exception: a transform whose
 * working storage runs out part way may have written part of its
 * coefficients). The handler may also end the process or jump out.
 */
typedef void korvane_refusal_handler(const char *text, int line_break);

/*
 * Installs a handler for every refusal of the library (transforms,
 * denoising and helpers) and returns the one it replaces; NULL restores the
 * default (print, then exit with -1). Safe to call from any thread; the
 * handler is called on the thread that was refused.
 */
KORVANE_API korvane_refusal_handler *korvane_set_refusal_handler(korvane_refusal_handler *handler);
/* The text of the calling thread's latest refusal; "" when there was none
 * since the thread began or last cleared it. Valid until the thread's next
 * refusal or clear. */
KORVANE_API const char *korvane_last_refusal(void);
KORVANE_API void korvane_clear_refusal(void);

/* ------------------------------------------------------------------------
 * Threads
 * ------------------------------------------------------------------------ */

/*
 * The most threads one call of the library may use. With 1, the default,
 * every call runs on the calling thread alone. Above 1, the long pieces of
 * work (the levels of swt and modwt, long dwt levels, the row and column
 * passes of the 2-D transforms and the scales of cwt) are shared among that
 * many threads: the caller's and workers of a pool the library starts when
 * first needed and keeps. The results are the same, bit for bit, for every
 * count. The setting is one for the process; until it is set, it is the
 * value of the environment variable KORVANE_THREADS when that holds a whole
 * number from 1 to 1024 (anything else reads as 1). A count outside 1 to
 * 1024 is refused.
 */
KORVANE_API void korvane_set_threads(int count);
/* The thread count now in force. */
KORVANE_API int korvane_threads(void);

/* ------------------------------------------------------------------------
 * Wavelets
 * ------------------------------------------------------------------------ */

struct korvane_wave_state;

/*
 * A discrete wavelet: its four filters, all of filter_length taps.
 * A decimated analysis step computes a[k] = sum_j dec_lo[j] x[2k+1-j];
 * rec_lo is dec_lo reversed for orthogonal wavelets, and the dual filter for
 * biorthogonal ones (which are zero-padded to one even length).
 */
typedef struct wave_rec {
    char name[16];          /* "db4", "bior3.5", ... */
    char family[8];         /* "haar", "db", "sym", "coif", "bior", "rbio", "dmey" */
    int orthogonal;         /* 1 for orthogonal wavelets, 0 for biorthogonal */
    int vanishing_moments;  /* of the wavelet function; -1 when not defined (dmey) */
    int filter_length;      /* taps of every filter */
    int dec_lo_length;
    int dec_hi_length;
    int rec_lo_length;
    int rec_hi_length;
    double *dec_lo;         /* decomposition low-pass */
    double *dec_hi;         /* decomposition high-pass */
    double *rec_lo;         /* reconstruction low-pass */
    double *rec_hi;         /* reconstruction high-pass */
    struct korvane_wave_state *state; /* private: the table entry */
} wave_rec;

/* A new wavelet by name; an unknown name is refused. */
KORVANE_API wave_rec *wave_init(const char *name);
/* Prints the name, family, length and the four filters. */
KORVANE_API void wave_summary(const wave_rec *wave);
/* Releases the record; NULL is accepted. */
KORVANE_API void wave_free(wave_rec *wave);

/* ------------------------------------------------------------------------
 * One-dimensional transforms: "dwt", "swt", "modwt"
 * ------------------------------------------------------------------------ */

struct korvane_wt_state;

/*
 * One one-dimensional transform.
 *
 * coefficients holds [A_J, D_J, D_(J-1), ..., D_1]: the approximation block
 * of level_lengths[0] values, then the detail blocks, coarsest first, block i
 * (1..J) of level_lengths[i] values. level_lengths has J + 2 entries; the
 * last one, level_lengths[J + 1], is the signal length.
 *
 * Blocks per method (N = signal_length, L = filter_length):
 *   dwt "sym": one level of n values gives floor((n + L - 1) / 2) per band;
 *   dwt "per": one level of n values gives ceil(n / 2) per band;
 *   swt:       every block has N values;
 *   modwt:     every block has modwt_length values (N for "per", 2N for "sym").
 * Values may be changed in place between a forward and an inverse transform;
 * the inverse works from the changed values.
 */
typedef struct wt_rec {
    int signal_length;      /* N given to wt_init */
    int modwt_length;       /* samples the maximal-overlap transform worked on; 0 for others */
    int output_length;      /* values in coefficients */
    int levels;             /* J */
    int *level_lengths;     /* J + 2 entries, see above */
    double *coefficients;   /* output_length values */
    char wavelet[16];       /* name of the wavelet the record was made with */
    char method[8];         /* "dwt", "swt" or "modwt" */
    char extension[8];      /* "sym" or "per" */
    char convolution[8];    /* "direct" or "fft" */
    struct korvane_wt_state *state; /* private */
    /* The extension mode by PyWavelets' word: "symmetric" ("sym"),
     * "periodization" ("per") or the word given to setDWTExtension. The
     * modes other than sym and per leave `extension` empty. */
    char mode[16];
} wt_rec;

/*
 * A new transform of N samples to J levels with the given wavelet.
 * Defaults: dwt extension "sym"; swt periodic ("per"); modwt convolution
 * "direct" with extension "per". Refused, in this order: no wavelet, N < 1,
 * an unknown method, J outside 1 .. wt_max_level(method, N), and a
 * coefficient vector of more values than an int counts.
 */
KORVANE_API wt_rec *wt_init(const wave_rec *wave, const char *method, int N, int J);
/* The largest J that wt_init accepts for this method and length (0 if none). */
KORVANE_API int wt_max_level(const char *method, int N);
/* "sym" or "per": the extension of the next transform. swt accepts only "per".
 * dwt also takes every mode of PyWavelets by its word: "zero", "constant",
 * "symmetric" (= "sym"), "reflect", "periodic", "smooth", "antisymmetric",
 * "antireflect", "periodization" (= "per"); outside periodization a band
 * holds floor((n + L - 1) / 2) values as with "sym", and idwt inverts them
 * as it inverts "sym" (the inverse does not depend on the mode). */
KORVANE_API void setDWTExtension(wt_rec *wt, const char *extension);
/* "direct" or "fft": the convolution of the next transform. dwt and swt accept
 * only "direct"; modwt refuses "direct" with "sym" when the transform runs. */
KORVANE_API void setWTConv(wt_rec *wt, const char *convolution);

KORVANE_API void dwt(wt_rec *wt, const double *signal);
KORVANE_API void idwt(wt_rec *wt, double *out);
KORVANE_API void swt(wt_rec *wt, const double *signal);
KORVANE_API void iswt(wt_rec *wt, double *out);
KORVANE_API void modwt(wt_rec *wt, const double *signal);
KORVANE_API void imodwt(wt_rec *wt, double *out);

/* Prints wavelet, method, extension, convolution, lengths and levels. */
KORVANE_API void wt_summary(const wt_rec *wt);
/* Releases the record; NULL is accepted. Never touches the wavelet. */
KORVANE_API void wt_free(wt_rec *wt);

/* ------------------------------------------------------------------------
 * Two-dimensional transforms: "dwt", "swt", "modwt" on rows x columns grids
 * ------------------------------------------------------------------------ */

struct korvane_wt2_state;

/*
 * One two-dimensional transform of a grid of rows x cols doubles stored in
 * row order: element (i, k) at index i * cols + k.
 *
 * A level filters every row (along the column index) with the 1-D step of the
 * method, then every column of both results, and yields four blocks:
 *   A  low along rows,  low down columns   (approximation)
 *   H  low along rows,  high down columns  (horizontal detail)
 *   V  high along rows, low down columns   (vertical detail)
 *   D  high along rows, high down columns  (diagonal detail)
 * The coefficient array that a forward transform returns holds A_J, then
 * H_J, V_J, D_J, then H, V, D of level J-1, and so on down to level 1; each
 * block in row order. getWT2Coeffs finds a block and its dimensions.
 *
 * Block dimensions per method (one level of n values along an axis, L taps):
 *   dwt "sym": floor((n + L - 1) / 2);  dwt "per": ceil(n / 2);
 *   swt and modwt "per": every block is rows x cols;
 *   modwt "sym": every block is 2 rows x 2 cols (the grid and its mirror
 *   images along both axes are analysed as one periodic grid).
 * An array belongs to the extension in force when it was made: the inverse
 * transforms and getWT2Coeffs read it with the layout of the last forward
 * transform, whatever setDWT2Extension was called with since.
 */
typedef struct wt2_rec {
    int rows;               /* grid rows given to wt2_init */
    int cols;               /* grid columns given to wt2_init */
    int levels;             /* J */
    int output_length;      /* values in a coefficient array */
    char wavelet[16];       /* name of the wavelet the record was made with */
    char method[8];         /* "dwt", "swt" or "modwt" */
    char extension[8];      /* "sym" or "per" */
    struct korvane_wt2_state *state; /* private */
    /* The extension mode by PyWavelets' word, as in wt_rec. */
    char mode[16];
} wt2_rec;

/*
 * A new transform of a rows x cols grid to J levels with the given wavelet.
 * Defaults: dwt "sym"; swt periodic ("per"); modwt "per". An unknown method,
 * rows or cols below 1, or J outside 1 .. wt_max_level(method, min(rows,
 * cols)) is refused.
 */
KORVANE_API wt2_rec *wt2_init(const wave_rec *wave, const char *method, int rows, int cols, int J);
/* "sym" or "per": the extension of the next forward transform (output_length
 * follows it). swt accepts only "per". dwt also takes the other modes of
 * setDWTExtension by PyWavelets' words (laid out and inverted as "sym"). */
KORVANE_API void setDWT2Extension(wt2_rec *wt2, const char *extension);

/* Forward transforms: a new array of output_length values, to be released
 * with free(). The grid is only read. */
KORVANE_API double *dwt2(wt2_rec *wt2, const double *grid);
KORVANE_API double *swt2(wt2_rec *wt2, const double *grid);
KORVANE_API double *modwt2(wt2_rec *wt2, const double *grid);
/* Inverse transforms: rows * cols values from a coefficient array (which may
 * have been changed in place) into out. */
KORVANE_API void idwt2(wt2_rec *wt2, const double *coeffs, double *out);
KORVANE_API void iswt2(wt2_rec *wt2, const double *coeffs, double *out);
KORVANE_API void imodwt2(wt2_rec *wt2, const double *coeffs, double *out);

/*
 * The block of kind "A" (level J only), "H", "V" or "D" (level 1 .. J) in a
 * coefficient array: a pointer into coeffs, with *rows x *cols values in row
 * order. Any other kind or level is refused.
 */
KORVANE_API double *getWT2Coeffs(wt2_rec *wt2, double *coeffs, int level, const char *kind,
                                 int *rows, int *cols);
/* Prints a block of rows x cols values, one grid row per line. */
KORVANE_API void dispWT2Coeffs(const double *block, int rows, int cols);

/* Prints wavelet, method, extension, grid size, levels and every block's dimensions. */
KORVANE_API void wt2_summary(const wt2_rec *wt2);
/* Releases the record; NULL is accepted. Never touches the wavelet. */
KORVANE_API void wt2_free(wt2_rec *wt2);

/* ------------------------------------------------------------------------
 * Continuous transform
 * ------------------------------------------------------------------------ */

struct korvane_cwt_state;

/*
 * One continuous wavelet transform of N samples at scale_count scales.
 *
 * The analysed series is the signal minus its mean (kept in signal_mean),
 * zero-padded to padded_length = 2^(round(log2 N) + 1) samples. Scale s_j is
 * computed in frequency, with one inverse FFT per scale:
 *   W_n(s) = sum_k x^_k conj(psi^(s w_k)) exp(i w_k n dt),
 *   psi^(s w) = sqrt(2 pi s / dt) psi^_0(s w)   (unit energy at every scale),
 * where x^_k is the FFT of the padded series divided by padded_length and
 * w_k = +-2 pi k / (padded_length dt) are its angular frequencies.
 *
 * Wavelets (parameter <= 0 selects the default):
 *   "morlet"  omega0 (6):  psi^_0(u) = pi^(-1/4) exp(-(u - omega0)^2 / 2), u > 0
 *                          period = 4 pi s / (omega0 + sqrt(2 + omega0^2)),
 *                          e-folding time sqrt(2) s
 *   "paul"    order m (4), a whole number >= 1:
 *                          psi^_0(u) = 2^m / sqrt(m (2m-1)!) u^m exp(-u), u > 0
 *                          period = 4 pi s / (2m + 1), e-folding time s / sqrt(2)
 *   "dog"     derivative m (2), a whole number >= 1:
 *                          psi^_0(u) = -i^m / sqrt(Gamma(m + 1/2)) u^m exp(-u^2 / 2)
 *                          period = 2 pi s / sqrt(m + 1/2), e-folding time sqrt(2) s
 *
 * coefficients: scale_count rows of N complex values, each a pair of doubles
 * (real part first); row j starts at double index 2 * j * N.
 * coi[n]: the cone of influence, as a period: the period of the scale whose
 * e-folding time equals the distance of sample n to the nearer end of the
 * series, dt * min(n, N - 1 - n): there an impulse at the end has lost all
 * but e^-2 of its power. Power at longer periods is affected by the ends.
 */
typedef struct cwt_rec {
    int scale_count;        /* J: rows of coefficients */
    double signal_mean;     /* mean of the analysed signal */
    double *coefficients;   /* 2 * J * N doubles, see above */
    double *scales;         /* J scales, in the time unit of dt */
    double *periods;        /* J Fourier periods: fourier_factor * scale */
    char wavelet[16];       /* "morlet", "paul", "dog" or "morse" */
    double parameter;       /* omega0, m or beta (morse), after the default was applied */
    int signal_length;      /* N */
    int padded_length;      /* samples of the padded series */
    double dt;              /* sampling interval */
    double s0;              /* the scale parameters last set (setCWTScales) */
    double dj;
    char type[8];           /* "pow" or "lin" */
    int power;
    double fourier_factor;  /* period / scale */
    double efolding_factor; /* e-folding time / scale */
    double psi0;            /* psi_0(0), the wavelet at time 0 */
    double cdelta;          /* reconstruction factor C_delta; 0 when none exists */
    double *coi;            /* N values, see above */
    double signal_variance; /* variance of the analysed signal, divisor N - 1 (0 for N = 1) */
    struct korvane_cwt_state *state; /* private */
} cwt_rec;

/*
 * A new transform of N samples with sampling interval dt at J scales.
 * Until setCWTScales is called the scales are "pow" ones with s0 = 2 dt,
 * dj = 0.25 and power 2. Refused: an unknown wavelet name, a paul or dog
 * order that is not a whole number, N < 1, dt <= 0, J < 1.
 */
KORVANE_API cwt_rec *cwt_init(const char *wavelet, double parameter, int N, double dt, int J);
/*
 * The scales of the next transform, for j = 0 .. J - 1:
 *   "pow": s_j = s0 * power^(j * dj)   (power >= 2)
 *   "lin": s_j = s0 + j * dj           (power unused)
 * Refused: another type, s0 <= 0, dj <= 0, a "pow" power below 2.
 */
KORVANE_API void setCWTScales(cwt_rec *cwt, double s0, double dj, const char *type, int power);
/*
 * The generalised Morse wavelet ("morse"; Olhede and Walden 2002, Lilly and
 * Olhede 2012): psi^_0(u) = a u^beta exp(-u^gamma) for u > 0, a making its
 * energy 1. cwt_init's parameter is beta (0 selects 20; below 0 refused) with
 * gamma = 3; setCWTMorseGamma gives another gamma (> 0) to a morse record,
 * keeping beta and the scales (periods, coi, cdelta follow; transform again).
 * Period = 2 pi s / (beta / gamma)^(1 / gamma); the e-folding time is where
 * the wavelet's power falls to e^-2 of its centre value (computed); cdelta
 * comes from the transform of an impulse. Refused: another wavelet, a gamma
 * that is not positive, a pair whose peak frequency is not finite.
 */
KORVANE_API void setCWTMorseGamma(cwt_rec *cwt, double gamma);
/* Transforms N samples: fills signal_mean, signal_variance and coefficients. */
KORVANE_API void cwt(cwt_rec *cwt, const double *signal);
/*
 * Writes N values rebuilt from the real parts of the coefficients:
 *   x_n = signal_mean + 1 / (C_delta psi_0(0)) sqrt(dt) sum_j w_j Re W_n(s_j) / sqrt(s_j),
 * where w_j is the spacing of the scales in octaves at s_j (dj for "pow"
 * with power 2, dj log2(power) for other powers, dj / (s_j ln 2) for "lin").
 * C_delta: 0.776 (morlet 6), 1.132 (paul 4), 3.541 (dog 2), 1.966 (dog 6);
 * for other parameters it is computed by transforming a unit impulse over
 * the whole range of scales and summing as above (dt = 1, 4096 samples, 16
 * scales per octave). dog wavelets of odd order have psi_0(0) = 0 and no
 * such factor: icwt refuses them.
 */
KORVANE_API void icwt(cwt_rec *cwt, double *out);
/* Prints wavelet, parameter, lengths, scales, factors and C_delta. */
KORVANE_API void cwt_summary(const cwt_rec *cwt);
/* Releases the record; NULL is accepted. */
KORVANE_API void cwt_free(cwt_rec *cwt);
/*
 * The default J of cwt_init for N samples with sampling interval dt at the
 * scales setCWTScales(s0, dj, type, power) would make, for cwt_init's
 * wavelet and parameter (gamma: morse's, 3 as cwt_init gives it; the other
 * wavelets ignore it): Torrence and Compo's count of the scales up to the
 * series' span N dt, keeping only those whose Fourier periods stay within
 * sqrt(2) N dt (for morlet 6 and paul 4 every scale up to N dt; dog and
 * morse, whose periods are 2.5 to 4 times their scales, stop earlier).
 * A double, as a tiny dj gives more scales than an int holds; 1 where s0
 * already passes a bound; NaN where the count is not finite. The C++
 * interface's cwt::default_scale_count and Python's default J are this
 * count. Refused (NaN when a handler returns): what cwt_init,
 * setCWTMorseGamma and setCWTScales refuse of these values (an unknown
 * wavelet or type, a parameter or gamma, N < 1, dt not positive or not
 * finite, s0 or dj not positive, a "pow" power below 2).
 */
KORVANE_API double cwt_default_scale_count(const char *wavelet, double parameter, double gamma, int N, double dt,
                                           double s0, double dj, const char *type, int power);

/*
 * Significance of the power against a background of red (or white) noise,
 * after Torrence and Compo, "A Practical Guide to Wavelet Analysis" (Bull.
 * Amer. Meteor. Soc. 79, 1998), for the series of the last cwt() call.
 *
 * The background is an AR(1) process of lag-1 autocorrelation lag1 in
 * [0, 1) (0: white noise) with the variance of the series; its spectrum,
 * normalised to unit variance, at the Fourier period P_j of scale j is
 *   P_j = (1 - lag1^2) / (1 + lag1^2 - 2 lag1 cos(2 pi dt / P_j)).
 * A level (0.95 is the usual one) lies in (0, 1); the significance levels
 * are in the units of the power, signal_variance * P_j * chi2_nu(level) / nu,
 * nu the degrees of freedom: power at or above the level is significant at
 * it. One power value has nu = 2 for the complex wavelets (morlet, paul) and
 * 1 for the real ones (dog). The global spectrum and the scale average need
 * the decorrelation factors of the wavelet (Table 2 of the paper: gamma and
 * delta j0), tabulated for morlet 6 (2.32, 0.60), paul 4 (1.17, 1.5), dog 2
 * (1.43, 1.4) and dog 6 (1.37, 0.97); for morse they are derived from the
 * wavelet as the published ones were (from the second moments of its
 * transform of white noise; 9.608 and 0.4766 for gamma 3, beta 20); other
 * parameters are refused there.
 * Every function refuses a record without a transformed series, a lag1
 * outside [0, 1) and a level outside (0, 1); nothing is written then.
 */

/*
 * The lag-1 autocorrelation of the series, estimated as (r1 + sqrt(r2)) / 2
 * from its lag-1 and lag-2 sample autocorrelations r1 and r2 (autocovariances
 * with divisor N over the variance with divisor N), the estimate of Torrence
 * and Compo (0.72 for NINO3); r1 alone when r2 <= 0, and 0 when that is
 * negative. Refused: N < 3, a constant series (NaN is returned when a
 * handler returns from the refusal).
 */
KORVANE_API double cwt_lag1(const cwt_rec *cwt);
/* Writes the normalised background P_j at the scale_count scales. */
KORVANE_API void cwt_background(const cwt_rec *cwt, double lag1, double *spectrum);
/*
 * Writes scale_count local significance levels (their eq. 18): power
 * |W_n(s_j)|^2 at or above signif[j] is significant at the level.
 */
KORVANE_API void cwt_significance(const cwt_rec *cwt, double lag1, double level, double *signif);
/*
 * The global wavelet spectrum (their eqs. 22-23): power[j], the time average
 * of |W_n(s_j)|^2 over the N samples, or with outside_coi != 0 over the
 * samples where periods[j] <= coi[n] only; signif[j], its level, with the
 * nu = d sqrt(1 + (n_j dt / (gamma s_j))^2) degrees of freedom of an average
 * of n_j samples (d = 2 or 1 as above), written to dof[j]. signif and dof may
 * be NULL. A scale with no sample outside the cone gets NaN in all three.
 * With outside_coi == 0, n_j = N - s_j (s_j in the units of dt, at least 1):
 * the published NINO3 program's correction for the padded ends, which the
 * packages that follow it take too; outside the cone n_j is the samples
 * averaged. cwt_global_spectrum_count chooses n_j by name.
 * Refused: a wavelet without a gamma (tabulated or morse).
 */
KORVANE_API void cwt_global_spectrum(const cwt_rec *cwt, double lag1, double level, int outside_coi,
                                     double *power, double *signif, double *dof);
/*
 * The same with the count n_j named: "trimmed" (N - s_j, as
 * cwt_global_spectrum with outside_coi == 0), "samples" (N) or "outside"
 * (the samples outside the cone, which alone are averaged). Refused besides:
 * another word.
 */
KORVANE_API void cwt_global_spectrum_count(const cwt_rec *cwt, double lag1, double level, const char *count,
                                           double *power, double *signif, double *dof);
/* The band of a scale average and its test. */
typedef struct cwt_band {
    int first_scale;        /* the scales j = first_scale .. last_scale have */
    int last_scale;         /*   their periods in the band */
    double dof;             /* degrees of freedom of the average */
    double signif;          /* its level, in the units of the average */
} cwt_band;
/*
 * The power averaged over the scales whose periods lie in [p1, p2] (their
 * eqs. 24-28): writes N values
 *   average[n] = dj dt / C_delta sum_j |W_n(s_j)|^2 / s_j
 * (dj the spacing of the scales in octaves, dj log2(power)) and returns the
 * band, with dof = d n_a S_avg / S_mid sqrt(1 + (n_a dj / delta_j0)^2) for
 * n_a scales, S_avg = 1 / sum_j 1 / s_j and S_mid = sqrt(s_first s_last), and
 * signif = signal_variance dj dt / (C_delta S_avg) P chi2_dof(level) / dof,
 * P = S_avg sum_j P_j / s_j. Refused: p1 <= 0 or p2 < p1, no period in the
 * band, "lin" scales, a wavelet without a delta j0 (tabulated or morse) or without
 * C_delta. (A refusal that a handler returns from gives first_scale = -1.)
 */
KORVANE_API cwt_band cwt_scale_average(const cwt_rec *cwt, double p1, double p2, double lag1, double level,
                                       double *average);

/* ------------------------------------------------------------------------
 * Synchrosqueezing of the continuous transform
 * ------------------------------------------------------------------------ */

struct korvane_sst_state;

/*
 * The synchrosqueezed transform (Daubechies, Lu and Wu 2011) of a series,
 * with the wavelet and scales of a cwt_rec: each coefficient W_n(s_j) whose
 * modulus is above threshold * max |W| moves from its scale to the bin of
 * its instantaneous frequency Im(d_t W / W) / (2 pi). There are as many bins
 * as scales; bin j is centred on frequencies[j] = 1 / periods[j] (cycles per
 * unit of dt, falling with j), its edges half-way between its neighbours in
 * log frequency. What moves is W's term of icwt,
 *   w_j sqrt(dt) / (C_delta psi_0(0)) W_n(s_j) / sqrt(s_j),
 * so the real parts of the bins of a band of frequencies add up to that band
 * of the series (sst_band), and all bins to the series less its mean (up to
 * the coefficients below the threshold or outside the bins).
 *
 * values: bin_count rows of N complex values (pairs of doubles, real part
 * first); row j starts at double index 2 * j * N; zeros until sst.
 */
typedef struct sst_rec {
    int signal_length;      /* N */
    int bin_count;          /* J, the scale count of the transform */
    double *values;         /* 2 * J * N doubles, see above */
    double *frequencies;    /* J bin centres, 1 / period */
    double threshold;       /* the fraction of the largest |W| below which nothing moves */
    double dt;              /* sampling interval */
    int transformed;        /* 1 once sst has run */
    struct korvane_sst_state *state; /* private */
} sst_rec;

/*
 * A new record with a copy of cwt's wavelet, length and scales as they are
 * now (later changes to cwt do not reach it; the two are freed apart).
 * threshold: 1e-8 is a good choice. Refused: no record, scales that do not
 * fit the series, a wavelet that is not analytic (dog) or has no C_delta, a
 * threshold outside [0, 1).
 */
KORVANE_API sst_rec *sst_init(const cwt_rec *cwt, double threshold);
/* Squeezes N samples into values. Refused: a sample that is not finite. */
KORVANE_API void sst(sst_rec *sst, const double *signal);
/*
 * Writes N values: the real parts of the bins whose frequencies lie in
 * [f1, f2] (cycles per unit of dt), summed: that band of the series.
 * Refused: before sst, f1 <= 0 or f2 < f1, a band that holds no bin.
 */
KORVANE_API void sst_band(const sst_rec *sst, double f1, double f2, double *out);
/* Releases the record; NULL is accepted. */
KORVANE_API void sst_free(sst_rec *sst);

/* ------------------------------------------------------------------------
 * Wavelet packets and wavelet trees
 * ------------------------------------------------------------------------ */

/*
 * Both families grow the full binary tree of decimated steps to J levels.
 * Node (j, p), j = 0..J and p = 0..2^j - 1, is the pair (level, position);
 * (0, 0) is the signal, (j, 2p) the low-pass and (j, 2p + 1) the high-pass
 * child of (j - 1, p). Every node of a level has the same length: one
 * level of n values gives floor((n + L - 1) / 2) per node with "sym" and
 * ceil(n / 2) with "per" (L = filter_length). J runs from 1 to
 * wt_max_level("dwt", N).
 */

struct korvane_wpt_state;

/*
 * One wavelet packet transform with best-basis selection.
 *
 * dwpt decomposes the signal into the full tree, prices every node with the
 * entropy and keeps the best basis of Coifman and Wickerhauser: bottom-up, a
 * parent replaces its two children when its cost is not larger than the sum
 * of theirs. The basis nodes come in natural order, left to right across the
 * tree; coefficients holds their values one node after the other. Values may
 * be changed in place before idwpt, which works from them.
 *
 * Entropies (s the coefficients of one node, p the parameter):
 *   "shannon"    -sum s^2 log s^2, with 0 log 0 = 0   (p unused)
 *   "logenergy"   sum log s^2 over s != 0            (p unused)
 *   "threshold"   the count of |s| > p, p >= 0
 *   "norm"        sum |s|^p, p >= 1
 */
typedef struct wpt_rec {
    int signal_length;        /* N given to wpt_init */
    int levels;               /* J */
    int *level_lengths;       /* J + 1 entries: values of every node on level j (entry 0: N) */
    int basis_nodes;          /* nodes of the chosen basis; 0 until dwpt has run */
    int *basis_level;         /* basis_nodes entries: the level of each basis node */
    int *basis_position;      /* basis_nodes entries: the position of each basis node */
    int output_length;        /* values in coefficients */
    double *coefficients;     /* the basis nodes' values, one node after the other */
    double entropy_parameter; /* p */
    char wavelet[16];         /* name of the wavelet the record was made with */
    char extension[8];        /* "per" or "sym" */
    char entropy[16];         /* "shannon", "logenergy", "threshold" or "norm" */
    struct korvane_wpt_state *state; /* private */
} wpt_rec;

/*
 * A new packet transform of N samples to J levels. Defaults: extension
 * "per", entropy "shannon" with parameter 0. N < 1 or J outside 1 ..
 * wt_max_level("dwt", N) is refused.
 */
KORVANE_API wpt_rec *wpt_init(const wave_rec *wave, int N, int J);
/* "per" or "sym": the extension of the next dwpt. Discards the basis of an
 * earlier dwpt, which was made with the other extension. */
KORVANE_API void setDWPTExtension(wpt_rec *wpt, const char *extension);
/* The entropy and its parameter for the next dwpt's basis search. */
KORVANE_API void setDWPTEntropy(wpt_rec *wpt, const char *entropy, double p);
/* Decomposes N samples and chooses the basis. */
KORVANE_API void dwpt(wpt_rec *wpt, const double *signal);
/* Rebuilds N samples from the chosen basis; refused before any dwpt. */
KORVANE_API void idwpt(wpt_rec *wpt, double *out);
/* Prints wavelet, extension, entropy, lengths and the chosen basis. */
KORVANE_API void wpt_summary(const wpt_rec *wpt);
/* Releases the record; NULL is accepted. Never touches the wavelet. */
KORVANE_API void wpt_free(wpt_rec *wpt);

struct korvane_wtree_state;

/*
 * One wavelet tree: every node of levels 1..J. coefficients holds level 1,
 * then level 2, ..., level J; within a level the 2^j nodes of
 * node_lengths[j] values each, positions in increasing order.
 */
typedef struct wtree_rec {
    int signal_length;        /* N given to wtree_init */
    int levels;               /* J */
    int *node_lengths;        /* J + 1 entries: values of every node on level j (entry 0: N) */
    int nodes;                /* nodes on levels 1..J: 2^(J+1) - 2 */
    int output_length;        /* values in coefficients */
    double *coefficients;     /* output_length values, zero until wtree has run */
    char wavelet[16];         /* name of the wavelet the record was made with */
    char extension[8];        /* "sym" or "per" */
    struct korvane_wtree_state *state; /* private */
} wtree_rec;

/*
 * A new tree of N samples to J levels; default extension "sym". N < 1 or J
 * outside 1 .. wt_max_level("dwt", N) is refused.
 */
KORVANE_API wtree_rec *wtree_init(const wave_rec *wave, int N, int J);
/* "sym" or "per": the extension of the next wtree; node lengths follow it
 * and the coefficients return to zero. */
KORVANE_API void setWTREEExtension(wtree_rec *wt, const char *extension);
/* Decomposes N samples into every node of the tree. */
KORVANE_API void wtree(wtree_rec *wt, const double *signal);
/* The number of coefficients of every node on a level (1..J). */
KORVANE_API int getWTREENodelength(wtree_rec *wt, int level);
/* Copies the node (level, position) into out; length must equal the node
 * length of the level. */
KORVANE_API void getWTREECoeffs(wtree_rec *wt, int level, int position, double *out, int length);
/* Prints wavelet, extension, levels and node lengths. */
KORVANE_API void wtree_summary(const wtree_rec *wt);
/* Releases the record; NULL is accepted. Never touches the wavelet. */
KORVANE_API void wtree_free(wtree_rec *wt);

/* The library's version, "major.minor.patch": the same text as the C++
 * korvane::version(), the tool's --version and the Python package's
 * __version__. */
KORVANE_API const char *korvane_version(void);
/* ------------------------------------------------------------------------
 * Two series: cross-wavelet transform and wavelet coherence
 * ------------------------------------------------------------------------ */

struct korvane_wtc_state;

/*
 * The continuous transforms W_x and W_y of two series of N samples on one
 * time grid (the transform of cwt_rec, same wavelet and scales), and what
 * the pair gives (Torrence and Compo 1998, section 6; Torrence and Webster
 * 1999; Grinsted, Moore and Jevrejeva 2004):
 *
 *   cross     W_xy = W_x conj(W_y): its modulus is the cross-wavelet power,
 *             its angle the phase of x relative to y
 *   coherence R^2 = |S(W_xy / s)|^2 / (S(|W_x|^2 / s) S(|W_y|^2 / s)), in [0, 1],
 *             S the smoothing in time (a Gaussian exp(-t^2 / (2 s^2))) and
 *             in scale (a boxcar of the wavelet's decorrelation length
 *             delta j0, 0.6 octaves for morlet 6)
 *   phase     arg S(W_xy / s) in radians: 0 in phase, +pi/2 when x leads y
 *             by a quarter period
 *
 * Arrays are scale_count rows of N values (cross: N complex values, real
 * part first), row j starting at j * N (cross: at double index 2 j N).
 * The coherence needs "pow" scales and a wavelet with a tabulated delta j0
 * (morlet 6, paul 4, dog 2, dog 6).
 */
typedef struct wtc_rec {
    int signal_length;      /* N */
    int scale_count;        /* J */
    double dt;              /* sampling interval */
    double *scales;         /* J scales */
    double *periods;        /* J Fourier periods */
    double *coi;            /* N values: the cone of influence, as a period (cwt_rec) */
    double *cross;          /* 2 J N doubles: W_xy */
    double *coherence;      /* J N values: R^2 */
    double *phase;          /* J N values: radians */
    double lag1_x, lag1_y;  /* lag-1 estimates of the two series (cwt_lag1) */
    double variance_x, variance_y; /* their variances, divisor N - 1 */
    int transformed;        /* 1 once wtc has run */
    struct korvane_wtc_state *state; /* private */
} wtc_rec;

/* A new pair of transforms; arguments and refusals as cwt_init. */
KORVANE_API wtc_rec *wtc_init(const char *wavelet, double parameter, int N, double dt, int J);
/* The scales of the next wtc, as setCWTScales. */
KORVANE_API void setWTCScales(wtc_rec *wtc, double s0, double dj, const char *type, int power);
/* A new gamma for both transforms of a "morse" pair (as setCWTMorseGamma). */
KORVANE_API void setWTCMorseGamma(wtc_rec *wtc, double gamma);
/*
 * Transforms x and y (N samples each) and fills cross, coherence, phase and
 * the two series' lag-1 estimates and variances. Refused: a sample that is
 * not finite, "lin" scales, a wavelet without delta j0. (A lag-1 estimate
 * that cannot be made, a constant series, is NaN.)
 */
KORVANE_API void wtc(wtc_rec *wtc, const double *x, const double *y);
/*
 * eq. 30: J levels that |W_xy| stays below with probability `level` when x
 * and y are independent red noises of lag-1 autocorrelations lag1_x and
 * lag1_y and the series' variances:
 *   sqrt(variance_x variance_y) Z_v(level) / v sqrt(P_x(j) P_y(j)),
 * P the background of cwt_background, v = 2 (morlet, paul) or 1 (dog), Z_v
 * the quantile of sqrt(chi2_v chi2_v) (Z_2(0.95) = 3.9985, published
 * 3.999). Refused: before wtc, lag-1 outside [0, 1), level outside (0, 1).
 */
KORVANE_API void wtc_cross_significance(const wtc_rec *wtc, double lag1_x, double lag1_y, double level,
                                        double *signif);
/*
 * J levels of the coherence by Monte Carlo: `count` pairs of AR(1) series of
 * lag-1 autocorrelations lag1_x and lag1_y on the same grid, their coherence
 * as above, and per scale the `level` quantile of its values inside the cone
 * of influence (all values where a scale has none there). Pair i is drawn
 * from a generator seeded by (seed, i), so the levels are the same for every
 * thread count (`threads` threads, 1 to 1024). Levels are kept for the
 * process's life per (wavelet, grid, lag-1 pair, count, seed, level).
 * Refused: before wtc, count outside 1 to 100000, threads outside 1 to
 * 1024, lag-1 outside [0, 1), level outside (0, 1).
 */
KORVANE_API void wtc_montecarlo(const wtc_rec *wtc, double lag1_x, double lag1_y, double level, int count,
                                unsigned long long seed, int threads, double *signif);
/*
 * The mean direction (radians) of the phase over the samples n1 .. n2 - 1
 * of the scales whose periods lie in [p1, p2]; with a mask of J N values
 * (or NULL) only where the mask is nonzero. resultant (or NULL) gets the
 * mean resultant length in [0, 1] (1: every angle the same); NaN and 0 when
 * no value counts. Refused: before wtc, no period in the band,
 * not 0 <= n1 < n2 <= N.
 */
KORVANE_API double wtc_phase_mean(const wtc_rec *wtc, double p1, double p2, int n1, int n2,
                                  const unsigned char *mask, double *resultant);
/* Releases the record; NULL is accepted. */
KORVANE_API void wtc_free(wtc_rec *wtc);

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_H */
