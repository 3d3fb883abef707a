/*
 * korvane.h - the public interface of libkorvane, a wavelet transform library.
 *
 * Plain C: every record is a typedef'd struct made by an ..._init function
 * and released by the matching ..._free; callers read the public fields
 * directly and never write them. Signals are arrays of double passed with an
 * int count. A refused keyword or an impossible size prints one line on
 * standard output and ends the process with exit status -1 (255).
 *
 * A wavelet record may be released before the transform records made from
 * it: every transform record keeps its own copy of the filters.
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
 * Wavelets
 * ------------------------------------------------------------------------ */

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
} wt_rec;

/*
 * A new transform of N samples to J levels with the given wavelet.
 * Defaults: dwt extension "sym"; swt periodic ("per"); modwt convolution
 * "direct" with extension "per". An unknown method, N < 1, or J outside
 * 1 .. wt_max_level(method, N) is refused.
 */
KORVANE_API wt_rec *wt_init(const wave_rec *wave, const char *method, int N, int J);
/* The largest J that wt_init accepts for this method and length (0 if none). */
KORVANE_API int wt_max_level(const char *method, int N);
/* "sym" or "per": the extension of the next transform. swt accepts only "per". */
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

/* (declarations of wt2_rec and its operations) */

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
    char wavelet[16];       /* "morlet", "paul" or "dog" */
    double parameter;       /* omega0 or m, after the default was applied */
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
/* Transforms N samples: fills signal_mean and coefficients. */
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

/* ------------------------------------------------------------------------
 * Wavelet packets and wavelet trees
 * ------------------------------------------------------------------------ */

/* (declarations of wpt_rec, wtree_rec and their operations) */

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_H */
