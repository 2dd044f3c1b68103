// The one door into the loading of files by load type.
#pragma once

// Opens `path` into the current stream, runs the reader of the load type
// (0 fabric, 8 price, 23 and 59 loom layout, 28 TECH, 40 and 41 stored warp
// and weft patterns) and closes the stream. A file that cannot be opened or
// does not read is shown through the load-failure sink. Returns the reader's result (stat's error number or
// the file-type bits when the path is no readable regular file).
int loadFileByType(const char *path, int type);
// Shows a failure text (the error dialog in the program; standard error
// without one).
extern void (*loadFailureSink)(const char *text);
