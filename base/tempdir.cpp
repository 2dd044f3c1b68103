#include "qbase/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qbase {

namespace {
std::recursive_mutex g_lock;  // the directory is made once, whichever thread asks first
std::string g_base;
std::string g_dir;
pid_t g_owner = 0;
bool g_atexit = false;
// The folder held open and locked while the process runs: the sweep of
// another process knows it is in use.
int g_held = -1;

void atExitRemove() { removePrivateTempDir(); }
}  // namespace

void setTempBase(const std::string &base) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_base = base;
}

std::string tempBase() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_base.empty()) return g_base;
    const char *t = getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

std::string privateTempDirIfMade() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return g_dir;
}

const std::string &privateTempDir() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_dir.empty()) return g_dir;
    // The maker's process id in the name, and the folder locked: what a
    // killed process leaves is known as such (qbase/leftovers.h).
    std::string tmpl = tempBase() + "/velmor-" + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return g_dir;
    chmod(buf.data(), 0700);
    g_held = open(buf.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (g_held >= 0 && flock(g_held, LOCK_EX | LOCK_NB) != 0) {
        // No locks on this file system: the process id alone guards it.
    }
    g_dir = buf.data();
    g_owner = getpid();
    if (!g_atexit) {
        atexit(atExitRemove);
        g_atexit = true;
    }
    return g_dir;
}

std::string makeTempFile(const std::string &stem, const std::string &suffix) {
    const std::string &dir = privateTempDir();
    if (dir.empty()) return {};
    std::string tmpl = dir + "/" + stem + "XXXXXX" + suffix;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    close(fd);
    return buf.data();
}

std::string makeKeptTempFile(const std::string &stem) {
    const std::string dir = tempBase() + "/velmor-kept-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Only a folder of this user's, never a link to one somewhere else.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const bool own = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == getuid();
    if (own && (st.st_mode & 0777) != 0700) fchmod(fd, 0700);
    if (fd >= 0) close(fd);
    if (!own) return {};
    std::string tmpl = dir + "/" + stem + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int file = mkstemp(buf.data());
    if (file < 0) return {};
    close(file);
    return buf.data();
}

bool removeTree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    bool ok = true;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            ok = removeTree(path + "/" + n) && ok;
        }
        closedir(d);
    }
    return rmdir(path.c_str()) == 0 && ok;
}

void removePrivateTempDir() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (g_dir.empty() || getpid() != g_owner) return;
    removeTree(g_dir);
    g_dir.clear();
    if (g_held >= 0) close(g_held);
    g_held = -1;
}

}  // namespace qbase
