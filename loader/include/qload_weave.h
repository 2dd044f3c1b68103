/* libQload: the reader of the suite's weave section ("#BINDING"), shared by
 * the weave and fabric file previews. */
#ifndef QLOAD_WEAVE_H
#define QLOAD_WEAVE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a "#BINDING" section from `f`. `line` holds the first line, already
 * read, and serves as the line buffer (100000 bytes). On return: `kind` 0 a
 * lifting plan (shaft s at pick p is bit s * height + p, least significant
 * bit first; `threading` gives each end's shaft), 1 an end image (rows of
 * (width + 7) / 8 bytes, most significant bit first); `rowsFirstPickFirst`
 * 1 when the end image came from a "BETMAP=" section. `threading` and `bits`
 * are allocated with malloc; the caller frees them. Returns 1 on success
 * (also at once when `line` is no "#BINDING" line), 0 on failure, 2 when the
 * bit data cannot be allocated. */
int readVelmorWeave(FILE *f, char *line, int *kind, int *width, int *height, char *rowsFirstPickFirst,
                    int **threading, unsigned char **bits);

#ifdef __cplusplus
}
#endif

#endif
