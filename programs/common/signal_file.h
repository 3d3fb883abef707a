/*
 * signal_file.h - reading a signal text file.
 *
 * A signal file holds decimal numbers (optional sign, decimal point and
 * exponent) separated by white space, typically one per line.
 */
#ifndef KORVANE_SIGNAL_FILE_H
#define KORVANE_SIGNAL_FILE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How reading a signal stream ended. */
typedef enum signal_read_kind {
    SIGNAL_READ_VALUES = 0,     /* count values (at least 1) were read */
    SIGNAL_READ_NOT_A_NUMBER,   /* value count + 1 is not a number */
    SIGNAL_READ_TOO_MANY,       /* the stream holds more than capacity values */
    SIGNAL_READ_NO_VALUES       /* the stream holds nothing but white space */
} signal_read_kind;

typedef struct signal_read_result {
    signal_read_kind kind;
    int count;      /* values stored in scratch[0 .. count-1] */
    int capacity;   /* the capacity the stream was read with */
} signal_read_result;

/*
 * Reads the numbers of an open stream into scratch[0 .. capacity-1], in
 * order, and says how the reading ended. Never writes scratch[capacity] or
 * beyond; stops at the first token that is not a number and at the first
 * number past the capacity. The stream is left open.
 */
signal_read_result read_signal_stream(FILE *stream, double *scratch, int capacity);

/*
 * Writes to `out` the one-line refusal for a result other than
 * SIGNAL_READ_VALUES, naming the file `path`, with its line break; writes
 * nothing for SIGNAL_READ_VALUES. Returns what fprintf returns.
 */
int print_signal_refusal(FILE *out, const char *path, const signal_read_result *result);

/*
 * Reads the numbers of the file `path` into scratch[0 .. capacity-1], in
 * order, and returns how many were read (at least 1).
 *
 * A file that cannot be opened: prints "Cannot Open File" (no line break)
 * and ends the process with status 100.
 * A file with more than `capacity` numbers, with a token that is not a
 * number, or with no number at all: prints one line naming the file and the
 * fault, and ends the process with status -1 (255).
 */
int read_signal_file(const char *path, double *scratch, int capacity);

/*
 * Ends the process with one line and status -1 when a file gave fewer than
 * `needed` values: `count` as read_signal_file returned it.
 */
void require_signal_values(const char *path, int count, int needed);

#ifdef __cplusplus
}
#endif

#endif
