#include "qbase/openfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbase {

int openRegularFile(const std::string &path, int extraFlags) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE *fopenRegularFile(const std::string &path, const char *mode) {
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

}  // namespace qbase
