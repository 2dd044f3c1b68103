/*
 * Writes files so that a reader finds either the old content or the complete new one.
 * AtomicFile::open hands out a stream on a temporary file beside the target, and commit flushes
 * it, sets its mode and renames it over the target; abort, also run by the destructor, removes it
 * instead. Devices and pipes with a reader are written directly, without that guarantee.
 * writeFileAtomically and copyFileAtomically are built on this class, and makeFolders creates
 * missing folders.
 */
#include "qbase/safefile.h"

#include "qbase/leftovers.h"
#include "qbase/openfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbase {

// The mask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0644.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// An existing regular file passes on its permission bits, set-id and sticky bits included; fresh
// serves for a new file or one that replaces something else.
mode_t replacementMode(const std::string &target, mode_t fresh) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return fresh;
}

int openSpecialTarget(const std::string &target, const struct stat &st) {
    if (S_ISCHR(st.st_mode)) return ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (!S_ISFIFO(st.st_mode)) return -1;
    // Opening a FIFO for writing without a reader fails at once with O_NONBLOCK, and that -1 tells
    // AtomicFile::open to replace it. With a reader the flag is cleared, so that writes wait when
    // the pipe is full.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

AtomicFile::~AtomicFile() { abort(); }

FILE *AtomicFile::open(const std::string &target, mode_t mode, ModeRule rule) {
    // An object can be used again; an uncommitted earlier save is dropped first.
    abort();
    target_ = target;
    mode_ = mode;
    rule_ = rule;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        // A device, or a pipe someone reads, is written straight into:
        // renamed over, it would become a plain file. A pipe nobody reads
        // (one left in the way) is replaced like a file, never waited on.
        const int fd = openSpecialTarget(target, st);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (!file_) ::close(fd);
            direct_ = file_ != nullptr;
            return file_;
        }
    }
    // Named and locked so that a killed save's file is known and swept.
    std::string temp;
    const int fd = openSaveTemp(target, temp);
    if (fd < 0) return nullptr;
    temp_ = temp;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        unlink(temp_.c_str());
        temp_.clear();
    }
    return file_;
}

bool AtomicFile::commit() {
    if (!file_) return false;
    // ferror also catches a write that failed earlier, which the caller may not have noticed.
    bool ok = fflush(file_) == 0 && !ferror(file_);
    if (direct_) {
        ok = (fclose(file_) == 0) && ok;
        file_ = nullptr;
        direct_ = false;
        return ok;
    }
    // Read at commit and not at open, so a mode change made to the target in between is kept.
    const mode_t mode = rule_ == ModeRule::Exact ? mode_ : replacementMode(target_, mode_);
    ok = ok && fchmod(fileno(file_), mode) == 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    ok = ok && fsync(fileno(file_)) == 0;
    // fclose stands first so that it runs even after a failure.
    ok = (fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok) ok = rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

void AtomicFile::abort() {
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    direct_ = false;
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

bool writeFileAtomically(const std::string &target, const void *data, size_t size, mode_t mode, ModeRule rule) {
    AtomicFile f;
    FILE *s = f.open(target, mode, rule);
    if (!s) return false;
    // Leaving without commit lets the destructor remove the temporary file, so a regular target
    // keeps its old content.
    if (size && fwrite(data, 1, size, s) != size) return false;
    return f.commit();
}

bool copyFileAtomically(const std::string &from, const std::string &to, mode_t mode, ModeRule rule) {
    // A regular file only: a FIFO or a device would block the open or the
    // copy for ever.
    FILE *in = fopenRegularFile(from, "rb");
    if (!in) return false;
    AtomicFile f;
    FILE *out = f.open(to, mode, rule);
    bool ok = out != nullptr;
    char buf[65536];
    while (ok) {
        size_t n = fread(buf, 1, sizeof buf, in);
        if (n && fwrite(buf, 1, n, out) != n) ok = false;
        // A short count means the end or an error, and ferror tells which; a read error must not
        // commit half a copy.
        if (n < sizeof buf) {
            if (ferror(in)) ok = false;
            break;
        }
    }
    fclose(in);
    return ok && f.commit();
}

bool makeFolders(const std::string &path, mode_t mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    // Each missing folder from the top down.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        // For /a/b//c this makes /a and /a/b, skips /a/b/ and makes the whole path last. EEXIST is
        // accepted because upper folders usually exist or another process may have just made one.
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    // EEXIST may also have come from a plain file of that name, so the end result is looked at
    // once more.
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace qbase
