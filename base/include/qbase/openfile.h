// Opening an outside file for reading without hanging on it: a FIFO, a
// device or a socket put where a reader expects a file would block the open
// or the first read for ever. These open without waiting (O_NONBLOCK) and
// take only regular files; anything else is refused with errno EINVAL
// (EISDIR for a folder).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace qbase {

// A descriptor of the regular file `path` opened read-only (close-on-exec,
// plus `extraFlags`, e.g. O_NOFOLLOW), in blocking mode again once it is
// known to be a regular file; -1 otherwise.
// A null path is refused (EINVAL).
int openRegularFile(const char *path, int extraFlags = 0);
inline int openRegularFile(const std::string &path, int extraFlags = 0) {
    return openRegularFile(path.c_str(), extraFlags);
}

// The same as a stdio stream ("r" or "rb"); null otherwise.
FILE *fopenRegularFile(const char *path, const char *mode = "rb");
inline FILE *fopenRegularFile(const std::string &path, const char *mode = "rb") {
    return fopenRegularFile(path.c_str(), mode);
}

// Whether `path` is a regular file that can be opened for reading (a
// reader given anything else would refuse it, or wait on it).
bool readableRegularFile(const std::string &path);

// The whole of the regular file `path` (at most `limit` bytes of it) into
// `text`; false, with `text` empty, when it is no regular file or cannot
// be read.
bool readRegularFile(const std::string &path, std::string &text, size_t limit = SIZE_MAX, int extraFlags = 0);

}  // namespace qbase
