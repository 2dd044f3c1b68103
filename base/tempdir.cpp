#include "qbase/tempdir.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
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

void atExitRemove() { removePrivateTempDir(); }
}  // namespace

void setTempBase(const std::string &base) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_base = base;
}

const std::string &privateTempDir() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_dir.empty()) return g_dir;
    std::string base = g_base;
    if (base.empty()) {
        const char *t = getenv("TMPDIR");
        base = (t && *t) ? t : "/tmp";
    }
    std::string tmpl = base + "/velmor-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return g_dir;
    chmod(buf.data(), 0700);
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
}

}  // namespace qbase
