/*
 * Decides whether a file kept on disk can be read and used, and moves one that cannot out of the
 * way under a free name. checkKeptFile looks at the path, follows a link only when followedLink
 * allows it, reads the text up to a limit and hands it to the caller's content check.
 * keepUnusableFile runs that check and, when it fails, renames the entry with keepAside and
 * returns a sentence for the user; an empty return means nothing was wrong. keptFileWriteTarget
 * applies the same link rule for writing, so reading and writing agree on the file behind a link.
 */
#include "qbase/keptfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbase {

namespace {

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Empty when the path does not resolve, as with a dangling link. With a null buffer realpath
// allocates its result, hence the free.
std::string realPath(const std::string &path) {
    char *r = realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string s = r;
    free(r);
    return s;
}

// readlink writes no terminating zero, so the string is built from the returned length.
std::string linkText(const std::string &path) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The file a link at `path` leads to when it may be followed (a regular file
// of this user in the link's own folder); else empty, with the cause.
std::string followedLink(const std::string &path, std::string *cause) {
    const std::string resolved = realPath(path);
    if (resolved.empty()) {
        *cause = "it is a link to " + linkText(path) + ", which is not there";
        return std::string();
    }
    struct stat st;
    // Both folders are compared in resolved form, so a link elsewhere in the path does not matter:
    // /d/f leading to /d/g passes, /d/f leading to /d/sub/g does not.
    if (lstat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        folderOf(resolved) != realPath(folderOf(path))) {
        *cause = "it is a link to " + resolved + ", which is not a file of yours in the same folder";
        return std::string();
    }
    return resolved;
}

}  // namespace

KeptFileCheck checkKeptFile(const std::string &path, KeptFileContentCheck content, size_t limit) {
    KeptFileCheck c;
    c.target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        // A file that is not there is no failure: the result goes back with nothing but its target
        // set.
        if (errno == ENOENT) return c;
        c.present = true;
        c.usable = false;
        c.cause = std::string("it cannot be looked at (") + std::strerror(errno) + ")";
        return c;
    }
    c.present = true;
    auto fail = [&c](const std::string &why) {
        c.usable = false;
        c.cause = why;
        return c;
    };
    std::string file = path;
    if (S_ISLNK(st.st_mode)) {
        std::string why;
        file = followedLink(path, &why);
        if (file.empty()) return fail(why);
        c.target = file;
        // Until here st describes the link; the type tests below need the file it leads to.
        if (lstat(file.c_str(), &st) != 0) return fail(std::string("it cannot be looked at (") + std::strerror(errno) + ")");
    }
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (!S_ISREG(st.st_mode)) return fail("it is no regular file");
    // The path may have changed since lstat: O_NOFOLLOW refuses a link put there, and O_NONBLOCK
    // keeps a FIFO from holding up the open.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(std::string("it cannot be read (") + std::strerror(errno) + ")");
    std::string text;
    char buf[65536];
    int readError = 0;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        text.append(buf, size_t(n));
        // Stops at the first block past the limit, so a huge file is never read whole; a text of
        // exactly limit bytes still passes.
        if (text.size() > limit) break;
    }
    close(fd);
    if (readError) return fail(std::string("it cannot be read (") + std::strerror(readError) + ")");
    if (text.size() > limit) return fail("it is far larger than such a file can be");
    std::string why;
    if (content && !content(text, &why)) return fail(why);
    return c;
}

std::string keepAside(const std::string &path) {
    // Tries x.damaged, then x.damaged.1 up to x.damaged.999.
    for (int i = 0; i < 1000; ++i) {
        const std::string aside = path + ".damaged" + (i ? "." + std::to_string(i) : std::string());
        // Never over another file: an earlier damaged copy stays too.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        // These two errors mean that the no-replace rename is not supported here; then the name is
        // looked up first and a plain rename follows.
        if (errno != EINVAL && errno != ENOSYS) return std::string();
        struct stat st;
        if (lstat(aside.c_str(), &st) == 0) continue;
        if (rename(path.c_str(), aside.c_str()) == 0) return aside;
        return std::string();
    }
    // keepUnusableFile puts errno into its message, so running out of names needs a cause too.
    errno = EEXIST;
    return std::string();
}

std::string keepUnusableFile(const std::string &path, KeptFileContentCheck content, bool *keptAside) {
    // Stays true for a usable file as well; false means just that the bad file is still in place
    // and must not be written over.
    if (keptAside) *keptAside = true;
    const KeptFileCheck c = checkKeptFile(path, content);
    if (c.usable) return std::string();
    // Renames the path as given, not c.target: if it is a link, the link moves and the file behind
    // it stays.
    const std::string aside = keepAside(path);
    if (!aside.empty()) return path + " cannot be used: " + c.cause + ". It is kept as " + aside + ", and a new one is written in its place.";
    if (keptAside) *keptAside = false;
    return path + " cannot be used: " + c.cause + ". It cannot be renamed aside (" + std::strerror(errno) +
           "): it is left as it is and nothing new is written in its place.";
}

std::string keptFileWriteTarget(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string why;
    const std::string file = followedLink(path, &why);
    return file.empty() ? path : file;
}

}  // namespace qbase
