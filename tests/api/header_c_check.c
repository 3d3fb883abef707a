/* Compiled as C: the public headers must stay plain C. */
#include <korvane/korvane.h>

int korvane_header_c_check(void);
int korvane_header_c_check(void) {
    wave_rec *w = 0;
    wt_rec *t = 0;
    return (w == 0) + (t == 0);
}
