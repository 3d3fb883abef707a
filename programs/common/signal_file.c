#include "signal_file.h"

#include <stdio.h>
#include <stdlib.h>

/*
 * The loop reads with "%lf \n": the conversion skips white space, reads one
 * number and consumes the white space after it, so end of file is seen right
 * after the last number whether or not a newline follows it.
 */
signal_read_result read_signal_stream(FILE *stream, double *scratch, int capacity) {
    signal_read_result r = {SIGNAL_READ_VALUES, 0, capacity};
    while (!feof(stream)) {
        double value;
        int got = fscanf(stream, "%lf \n", &value);
        if (got == EOF) break; /* only white space was left */
        if (got != 1) {
            r.kind = SIGNAL_READ_NOT_A_NUMBER;
            return r;
        }
        if (r.count >= capacity) {
            r.kind = SIGNAL_READ_TOO_MANY;
            return r;
        }
        scratch[r.count++] = value;
    }
    if (r.count == 0) r.kind = SIGNAL_READ_NO_VALUES;
    return r;
}

int print_signal_refusal(FILE *out, const char *path, const signal_read_result *r) {
    switch (r->kind) {
    case SIGNAL_READ_NOT_A_NUMBER:
        return fprintf(out, "%s: value %d is not a number\n", path, r->count + 1);
    case SIGNAL_READ_TOO_MANY:
        return fprintf(out, "%s: holds more than %d values\n", path, r->capacity);
    case SIGNAL_READ_NO_VALUES:
        return fprintf(out, "%s: holds no values\n", path);
    case SIGNAL_READ_VALUES:
        break;
    }
    return 0;
}

int read_signal_file(const char *path, double *scratch, int capacity) {
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        printf("Cannot Open File");
        fflush(stdout);
        exit(100);
    }
    signal_read_result r = read_signal_stream(f, scratch, capacity);
    fclose(f);
    if (r.kind != SIGNAL_READ_VALUES) {
        print_signal_refusal(stdout, path, &r);
        fflush(stdout);
        exit(-1);
    }
    return r.count;
}

void require_signal_values(const char *path, int count, int needed) {
    if (count < needed) {
        printf("%s: holds %d values, %d are needed\n", path, count, needed);
        fflush(stdout);
        exit(-1);
    }
}
