/* Compiled as C: the headers of the denoising library stay plain C. */
#include <korvane/denoise.h>
#include <korvane/signal_aux.h>

int korvane_denoise_header_c_check(void);
int korvane_denoise_header_c_check(void) {
    denoise_rec *d = 0;
    void (*rule)(const double *, int, int, const char *, const char *, const char *, const char *,
                 const char *, double *) = visushrink;
    double (*stat)(double *, int) = median;
    denoise2_rec *image = 0;
    void (*image_rule)(const denoise2_rec *, const double *, double *) = denoise2;
    return (d == 0) + (rule != 0) + (stat != 0) + (image == 0) + (image_rule != 0);
}
