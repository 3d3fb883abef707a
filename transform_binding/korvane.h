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

/* (declarations of cwt_rec and its operations) */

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

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_H */
