// Opening an outside file for reading without hanging on it: a FIFO, a
// device or a socket put where a reader expects a file would block the open
// or the first read for ever. These open without waiting (O_NONBLOCK) and
// take only regular files; anything else is refused with errno EINVAL
// (EISDIR for a folder).
#pragma once
#include <cstdio>
#include <string>

namespace qbase {

// A descriptor of the regular file `path` opened read-only (close-on-exec,
// plus `extraFlags`, e.g. O_NOFOLLOW), in blocking mode again once it is
// known to be a regular file; -1 otherwise.
int openRegularFile(const std::string &path, int extraFlags = 0);

// The same as a stdio stream ("r" or "rb"); null otherwise.
FILE *fopenRegularFile(const std::string &path, const char *mode = "rb");

}  // namespace qbase
