/* libQload: the JD&N design archives (.dis), shared with the weaving
 * program's own handling of such designs. */
#ifndef QLOAD_DIS_H
#define QLOAD_DIS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Unpacks the archive at `path` into llibGetTmpDir() with the unzip command
 * setting (the file names go to the command as separate arguments). -1 when
 * the command could not be started, 1 when it ended normally (whatever its
 * exit status), 0 when it was ended by a signal, -2 when the archive was
 * refused: a member unpacks past the in-process unpacking limit, or all of
 * them past twice that (listed before anything is unpacked; a member that
 * claims less is stopped at the limit), or the archive is damaged; the line
 * printed names the member, and nothing of the archive stays. */
int llibUnzipDIS(const char *path);

/* Splits `line` in place at every "|" and stores the start offset of each
 * field (offsets[0] = 0); at most `max` fields. Returns the number stored,
 * at least 1. */
int llibParseLineJDN(char *line, short *offsets, int max);

/* Replaces the last three characters of `path` in place by each side-file
 * extension (BMP, INF, MIC, NDL, NTG, RAP, also in lower case) and removes
 * that file. Returns the result of the last removal tried (0 on success). */
int llibRemoveTmpFilesDIS(char *path);

#ifdef __cplusplus
}
#endif

#endif
