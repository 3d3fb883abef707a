/* Compiled as C: the headers of the denoising library stay plain C. */
#include <korvane/denoise.h>
#include <korvane/signal_aux.h>

int korvane_denoise_header_c_check(void);
int korvane_denoise_header_c_check(void) {
    denoise_rec *d = 0;
    void (*rule)(const double *, int, int, const char *, const char *, const char *, const char *,
                 const char *, double *) = visushrink;
    double (*stat)(double *, int) = median;
    return (d == 0) + (rule != 0) + (stat != 0);
}
