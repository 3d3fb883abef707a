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
 * An array belongs to the extension set when it was made: change the
 * extension only before a forward transform whose array the inverse reads.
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
} wt2_rec;

/*
 * A new transform of a rows x cols grid to J levels with the given wavelet.
 * Defaults: dwt "sym"; swt periodic ("per"); modwt "per". An unknown method,
 * rows or cols below 1, or J outside 1 .. wt_max_level(method, min(rows,
 * cols)) is refused.
 */
KORVANE_API wt2_rec *wt2_init(const wave_rec *wave, const char *method, int rows, int cols, int J);
/* "sym" or "per": the extension of the next transforms. swt accepts only "per". */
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

/* (declarations of cwt_rec and its operations) */

/* ------------------------------------------------------------------------
 * Wavelet packets and wavelet trees
 * ------------------------------------------------------------------------ */

/* (declarations of wpt_rec, wtree_rec and their operations) */

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_H */
