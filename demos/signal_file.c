#include "signal_file.h"

#include <stdio.h>
#include <stdlib.h>

/*
 * The loop reads with "%lf \n": the conversion skips white space, reads one
 * number and consumes the white space after it, so end of file is seen right
 * after the last number whether or not a newline follows it.
 */
int read_signal_file(const char *path, double *scratch, int capacity) {
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        printf("Cannot Open File");
        fflush(stdout);
        exit(100);
    }
    int count = 0;
    while (!feof(f)) {
        double value;
        int got = fscanf(f, "%lf \n", &value);
        if (got == EOF) break; /* only white space was left */
        if (got != 1) {
            fclose(f);
            printf("%s: value %d is not a number\n", path, count + 1);
            fflush(stdout);
            exit(-1);
        }
        if (count == capacity) {
            fclose(f);
            printf("%s: holds more than %d values\n", path, capacity);
            fflush(stdout);
            exit(-1);
        }
        scratch[count++] = value;
    }
    fclose(f);
    if (count == 0) {
        printf("%s: holds no values\n", path);
        fflush(stdout);
        exit(-1);
    }
    return count;
}

void require_signal_values(const char *path, int count, int needed) {
    if (count < needed) {
        printf("%s: holds %d values, %d are needed\n", path, count, needed);
        fflush(stdout);
        exit(-1);
    }
}
