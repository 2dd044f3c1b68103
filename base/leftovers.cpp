#include "qbase/leftovers.h"

#include "qbase/tempdir.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbase {

namespace {

// The target's name as the temporary file carries it: long names are cut so
// that the temporary name still fits a folder entry (the sweep never needs
// the name back).
constexpr size_t kKeptNameBytes = 200;

bool leftoverDigits(const std::string &s, size_t from, size_t to) {
    if (from >= to || to - from > 10) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool leftoverRandomPart(const std::string &s, size_t from) {
    if (s.size() != from + 6) return false;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

pid_t leftoverPid(const std::string &s, size_t from, size_t to) {
    const long v = std::strtol(s.substr(from, to - from).c_str(), nullptr, 10);
    return v > 0 && v < 0x7fffffffL ? pid_t(v) : 0;
}

// A process that runs (a process of another user counts too).
bool makerRunning(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// True when the process now numbered `pid` started after `t` (seconds since
// the epoch): it cannot be the maker of a file or folder last changed at t.
// Process numbers are reused (often within minutes on a busy machine with
// the usual limit of 32768): without this, a leftover whose maker's number
// had gone to a new process stayed until that process ended. False when the
// start cannot be read (the number alone then guards, as before).
bool startedAfter(pid_t pid, time_t t) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = fopen(path, "re");
    if (!f) return false;
    char line[1024];
    const bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!got) return false;
    // After the name in parentheses: field 3 (the state) onwards; the start
    // time in clock ticks after boot is field 22.
    const char *p = strrchr(line, ')');
    if (!p) return false;
    unsigned long long ticks = 0;
    for (int field = 3; field <= 22; ++field) {
        while (*++p == ' ') {}
        if (!*p) return false;
        if (field == 22) ticks = strtoull(p, nullptr, 10);
        while (p[1] && p[1] != ' ') ++p;
    }
    FILE *s = fopen("/proc/stat", "re");
    if (!s) return false;
    long long boot = -1;
    while (fgets(line, sizeof line, s))
        if (strncmp(line, "btime ", 6) == 0) boot = atoll(line + 6);
    fclose(s);
    const long hz = sysconf(_SC_CLK_TCK);
    if (boot < 0 || hz <= 0) return false;
    // Two seconds' slack for the rounding of both clocks.
    return boot + (long long)(ticks / (unsigned long long)hz) > (long long)t + 2;
}

// The maker named by a leftover still runs: a running process of that
// number that started before the leftover last changed.
bool makerStillRunning(pid_t pid, time_t changed) { return makerRunning(pid) && !startedAfter(pid, changed); }

// True when nobody holds a lock on the open file or folder `fd`: its maker
// has closed it or has ended.
bool lockUnheld(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The folder part of a path ("." for a bare name, "/" for a name at the root).
std::string saveFolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool isSaveTempName(const std::string &name, pid_t *pid) {
    // ".<name>.part<pid>.XXXXXX"
    if (name.size() < 1 + 1 + 5 + 1 + 1 + 6 || name[0] != '.') return false;
    const size_t dot = name.size() - 7;
    if (name[dot] != '.' || !leftoverRandomPart(name, dot + 1)) return false;
    const size_t part = name.rfind(".part", dot);
    if (part == std::string::npos || part < 2 || !leftoverDigits(name, part + 5, dot)) return false;
    const pid_t p = leftoverPid(name, part + 5, dot);
    if (!p) return false;
    if (pid) *pid = p;
    return true;
}

bool isPidTempName(const std::string &name, const std::string &prefix, char separator, pid_t *pid) {
    // "<prefix><pid><separator>XXXXXX"
    const size_t n = prefix.size();
    if (name.compare(0, n, prefix) != 0 || name.size() < n + 1 + 1 + 6) return false;
    const size_t sep = name.size() - 7;
    if (name[sep] != separator || !leftoverRandomPart(name, sep + 1) || !leftoverDigits(name, n, sep)) return false;
    const pid_t p = leftoverPid(name, n, sep);
    if (!p) return false;
    if (pid) *pid = p;
    return true;
}

bool isRandomTempName(const std::string &name, const std::string &prefix) {
    return name.compare(0, prefix.size(), prefix) == 0 && leftoverRandomPart(name, prefix.size());
}

bool isPrivateTempDirName(const std::string &name, pid_t *pid) {
    return isPidTempName(name, "velmor-", '-', pid);
}

int openPidTempFile(const std::string &pathPrefix, std::string &path) {
    std::string tmpl = pathPrefix + std::to_string(getpid()) + ".XXXXXX";
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Held from the start: a sweep of another process never takes it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks: the process id alone guards it.
    }
    path = tmpl;
    return fd;
}

int openSaveTemp(const std::string &target, std::string &temp, bool sweep) {
    temp.clear();
    const std::string folder = saveFolderOf(target);
    const size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > kKeptNameBytes) name.resize(kKeptNameBytes);
    if (sweep) sweepSaveLeftovers(folder);
    return openPidTempFile((folder == "/" ? std::string() : folder) + "/." + name + ".part", temp);
}

namespace {
// A folder opened for a sweep: its descriptor for the *at calls and a
// listing of its own (closed together).
struct SweptFolder {
    explicit SweptFolder(const char *path) : dfd(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        const int walk = dfd >= 0 ? dup(dfd) : -1;
        listing = walk >= 0 ? fdopendir(walk) : nullptr;
        if (!listing && walk >= 0) close(walk);
    }
    ~SweptFolder() {
        if (listing) closedir(listing);
        if (dfd >= 0) close(dfd);
    }
    SweptFolder(const SweptFolder &) = delete;
    SweptFolder &operator=(const SweptFolder &) = delete;
    bool ok() const { return listing != nullptr; }
    int dfd;
    DIR *listing = nullptr;
};
}  // namespace

int sweepLeftoversNamed(const std::string &folder, bool (*isLeftoverName)(const std::string &name, pid_t *maker),
                        bool ownToo) {
    SweptFolder f(folder.empty() ? "." : folder.c_str());
    if (!f.ok() || !isLeftoverName) return 0;
    const int dfd = f.dfd;
    DIR *d = f.listing;
    const uid_t me = geteuid();
    const pid_t self = getpid();
    const time_t dayAgo = time(nullptr) - 24 * 3600;
    int removed = 0;
    while (const dirent *e = readdir(d)) {
        pid_t pid = 0;
        const std::string name = e->d_name;
        if (!isLeftoverName(name, &pid)) continue;
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || (pid && pid != self && makerStillRunning(pid, st.st_mtime)) ||
            (pid == self && !ownToo)) {
            close(fd);
            continue;
        }
        if (S_ISREG(st.st_mode) && st.st_uid == me && (pid || st.st_mtime < dayAgo) &&
            lockUnheld(fd) && unlinkat(dfd, e->d_name, 0) == 0)
            ++removed;
        close(fd);
    }
    return removed;
}

int sweepSaveLeftovers(const std::string &folder) { return sweepLeftoversNamed(folder, isSaveTempName); }

int sweepTempLeftovers() {
    const std::string base = tempBase();
    SweptFolder f(base.c_str());
    if (!f.ok()) return 0;
    const int dfd = f.dfd;
    DIR *d = f.listing;
    const uid_t me = geteuid();
    const time_t dayAgo = time(nullptr) - 24 * 3600;
    const std::string own = privateTempDirIfMade();
    int removed = 0;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, 7, "velmor-") != 0) continue;
        const std::string path = base + "/" + name;
        if (path == own) continue;
        pid_t pid = 0;
        if (isPrivateTempDirName(name, &pid)) {
            const int fd = openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st;
            const bool stale = fstat(fd, &st) == 0 && !makerStillRunning(pid, st.st_mtime) && st.st_uid == me &&
                               lockUnheld(fd);
            if (stale && removeTree(path)) ++removed;
            close(fd);
        } else if (isRandomTempName(name, "velmor-")) {
            // The earlier form names no maker: only an empty one, long
            // untouched, goes (rmdir takes nothing else).
            struct stat st;
            if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                st.st_uid == me && st.st_mtime < dayAgo && unlinkat(dfd, e->d_name, AT_REMOVEDIR) == 0)
                ++removed;
        }
    }
    return removed;
}

void sweepLeftoversAtStart(const std::vector<std::string> &folders) {
    sweepTempLeftovers();
    for (const std::string &f : folders)
        if (!f.empty()) sweepSaveLeftovers(f);
}

}  // namespace qbase
