/*
 * Opens files for reading on the condition that they are regular, so that a FIFO, device or folder
 * gives an error instead of a wait or endless data. The other functions here get their descriptor
 * from openRegularFile and report failure through errno.
 */
#include "qbase/openfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbase {

int openRegularFile(const char *path, int extraFlags) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait before fstat could reject
    // it. The flag is cleared again once the file is known to be regular.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0) return -1;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // Picked before close, which may change errno.
        const int why = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE *fopenRegularFile(const char *path, const char *mode) {
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode && *mode ? mode : "rb");
    if (!f) {
        const int why = errno;
        close(fd);
        errno = why;
    }
    return f;
}

bool readableRegularFile(const std::string &path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool readRegularFile(const std::string &path, std::string &text, size_t limit, int extraFlags) {
    text.clear();
    const int fd = openRegularFile(path, extraFlags);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t n = 0;
    while (text.size() < limit && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    const int why = errno;
    close(fd);
    if (n < 0) {
        text.clear();
        errno = why;
        return false;
    }
    // The last block can overshoot: with limit 100, a 300-byte file is read whole, cut to 100
    // bytes and still counts as success.
    if (text.size() > limit) text.resize(limit);
    return true;
}

}  // namespace qbase
