// The reason a picture could not be loaded, in words: the file's own state
// first (missing, not a regular file, empty, unreadable), then the loader's
// return code. One table for every program that shows a load failure.
#include "qload.h"

#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

thread_local std::string t_reason;

// Whether the file opens for reading and gives its first byte; its first
// bytes (up to eight) into `head`.
bool readable(const char *path, unsigned char head[8], ssize_t *got)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    *got = read(fd, head, 8);
    close(fd);
    return *got >= 1;
}

// A head that a picture format begins with: a reader that takes no such
// file found its rest missing or damaged.
bool pictureHead(const unsigned char *h, ssize_t n)
{
    auto is = [&](const char *magic, ssize_t len) { return n >= len && std::memcmp(h, magic, size_t(len)) == 0; };
    return is("\xff\xd8\xff", 3) || is("\x89PNG\r\n\x1a\n", 8) || is("GIF87a", 6) || is("GIF89a", 6) ||
           is("II*\0", 4) || is("MM\0*", 4);
}

}  // namespace

const char *loaderFailureReason(const char *path, int code, const char *program)
{
    struct stat st;
    const char *text = nullptr;
    unsigned char head[8] = {};
    ssize_t got = 0;
    if (!path || !*path || stat(path, &st) != 0) text = "the file does not exist";
    else if (!S_ISREG(st.st_mode)) text = "it is not a regular file";
    else if (st.st_size == 0) text = "the file is empty";
    else if (!readable(path, head, &got)) text = "the file cannot be read (no permission, or a read error)";
    if (text) return text;
    // A reader that refused the file as a kind of its format it does not
    // read names that kind, with either code.
    if (code == LOADER_NOT_THIS && *loaderUnsupportedVariant(path)) code = LOADER_UNSUPPORTED;
    if (code == LOADER_NOT_THIS && pictureHead(head, got)) code = LOADER_DAMAGED;
    switch (code) {
    case LOADER_OK: return "";
    case LOADER_NO_MEMORY: return "there is not enough memory for the picture, or its data cannot be decoded";
    case LOADER_CANNOT_READ:
    case LOADER_BUSY: return "the file ends early, or its data cannot be read";
    case LOADER_UNSUPPORTED: {
        const char *variant = loaderUnsupportedVariant(path);
        if (!*variant) return "the file uses a variant of its format that is not supported";
        t_reason = std::string("the file is ") + variant + ", a variant of its format that is not supported";
        return t_reason.c_str();
    }
    case LOADER_DAMAGED:
        return "the file is damaged or ends early (a part is missing or impossible, or a size is out of limits)";
    default:
        t_reason = std::string("not a picture ") + (program && *program ? program : "the program") + " reads";
        return t_reason.c_str();
    }
}
