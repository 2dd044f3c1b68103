// The recent-files history: one text file "recent" in the history folder,
// one entry a line, newest first: the kind (0 document saved, 1 picture
// loaded), a tab and the path. Recording locks the folder's ".lock" file,
// reads the history, puts the path in front of its kind's list and writes
// the whole history to a temporary file that is renamed into place, so that
// readers always see a whole file and two recorders never lose each other's
// entries.
#include "iconio/qiconio.h"

#include "internal.h"
#include "qbase/keptfile.h"
#include "qbase/leftovers.h"
#include "qbase/openfile.h"

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxList = 20;
constexpr size_t kMaxPath = 4096;
constexpr size_t kMaxHistoryBytes = 1 << 20;

int clampMax(int maxEntries) { return maxEntries < 1 ? 1 : (maxEntries > kMaxList ? kMaxList : maxEntries); }

std::string readWhole(const std::string &path) { return qiconio::readWhole(path, kMaxHistoryBytes); }

// A history as its writer leaves it: whole lines, each an entry.
bool wholeHistory(const std::string &text, std::string *why)
{
    size_t pos = 0, line = 1;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            *why = "its last line is cut short";
            return false;
        }
        std::vector<RecentEntry> one;
        parseRecentHistory(text.data() + pos, nl - pos, &one);
        if (one.size() != 1) {
            *why = "line " + std::to_string(line) + " is no entry of a recent-file list";
            return false;
        }
        pos = nl + 1;
        ++line;
    }
    return true;
}

}  // namespace

namespace qiconio {

bool ownFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string readWhole(const std::string &path, size_t limit)
{
    std::string text;
    qbase::readRegularFile(path, text, limit, O_NOFOLLOW);
    return text;
}

bool writeAtomically(const std::string &folder, const std::string &name, const std::string &text, bool durable)
{
    // Named and locked so that a killed save's file is known and swept; the
    // many cache entries of an icon pass leave the sweep to the other writes.
    std::string temp;
    const int fd = qbase::openSaveTemp(folder + "/" + name, temp, durable);
    if (fd < 0) return false;
    std::vector<char> t(temp.begin(), temp.end());
    t.push_back('\0');
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    if (durable) ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(t.data(), (folder + "/" + name).c_str()) == 0;
    if (!ok) unlink(t.data());
    return ok;
}

}  // namespace qiconio


const char *getImageIconPath()
{
    // Checked at every call: the folder may have been removed or replaced.
    static std::string path;
    const char *home = getenv("HOME");
    path = home && *home ? std::string(home) + "/.qiconio" : std::string();
    if (path.empty() || !qiconio::ownFolder(path)) path.clear();
    return path.c_str();
}

void parseRecentHistory(const char *data, size_t size, std::vector<RecentEntry> *out)
{
    size_t pos = 0;
    while (pos < size) {
        const void *nl = std::memchr(data + pos, '\n', size - pos);
        const size_t end = nl ? size_t(static_cast<const char *>(nl) - data) : size;
        const char *line = data + pos;
        const size_t len = end - pos;
        pos = end + 1;
        // "K\tPATH": a known kind, a tab, a path without NUL of sensible length.
        if (len < 3 || (line[0] != '0' && line[0] != '1') || line[1] != '\t') continue;
        const size_t pathLen = len - 2;
        if (pathLen > kMaxPath || std::memchr(line + 2, '\0', pathLen)) continue;
        out->push_back(RecentEntry{line[0] - '0', std::string(line + 2, pathLen)});
    }
}

int saveRecentFile(const char *file, int kind, const char *historyFolder, int maxEntries)
{
    if (!file || !*file || !historyFolder || !*historyFolder || (kind != 0 && kind != 1)) return 0;
    const size_t len = std::strlen(file);
    if (len > kMaxPath || std::strchr(file, '\n')) return 0;
    const std::string folder = historyFolder;
    if (!qiconio::ownFolder(folder)) return 0;
    const int lock = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) return 0;
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Mend: a history that cannot be read as one (a link to another file, a
    // folder, a file that may not be read, damaged text) was replaced by a
    // one-line list and lost; it is kept aside first, and when it cannot be
    // nothing is written in its place.
    // The entries of a damaged list that read (whole lines) go on in the new
    // one; a link out of the folder is not read.
    const std::string target = qbase::keptFileWriteTarget(folder + "/recent");
    std::string old = readWhole(target);
    old.resize(old.rfind('\n') == std::string::npos ? 0 : old.rfind('\n') + 1);
    bool kept = true;
    const std::string damaged = qbase::keepUnusableFile(folder + "/recent", wholeHistory, &kept);
    if (!damaged.empty()) std::printf("The recent-file list %s\n", damaged.c_str());
    if (!kept) {
        const int why = errno;
        close(lock);
        errno = why;
        return 0;
    }
    std::vector<RecentEntry> entries;
    parseRecentHistory(old.data(), old.size(), &entries);
    const int limit = clampMax(maxEntries);
    std::string text = std::to_string(kind) + "\t" + file + "\n";
    int counts[2] = {1, 0};
    for (const RecentEntry &e : entries) {
        const bool same = e.kind == kind;
        if (same && e.path == file) continue;
        int &c = counts[same ? 0 : 1];
        if (c >= limit) continue;
        ++c;
        text += std::to_string(e.kind) + "\t" + e.path + "\n";
    }
    // A link followed (to a file of the user beside it) is written through
    // to that file, which is replaced as the history itself would be.
    const bool ok = qiconio::writeAtomically(folder, target.substr(target.rfind('/') + 1), text);
    const int why = errno;
    close(lock);  // releases the lock
    errno = why;
    return ok ? 1 : 0;
}

int getRecentFiles(char *first[20], char *second[20], char *folders[20], const char *historyFolder,
                   int maxEntries)
{
    if (!historyFolder || !*historyFolder) return 0;
    const std::string text = readWhole(qbase::keptFileWriteTarget(std::string(historyFolder) + "/recent"));
    std::vector<RecentEntry> entries;
    parseRecentHistory(text.data(), text.size(), &entries);
    const int limit = clampMax(maxEntries);
    int nFirst = 0, nSecond = 0, nFolders = 0;
    std::vector<std::string> seenFolders;
    for (const RecentEntry &e : entries) {
        char **list = e.kind == 1 ? first : second;
        int &n = e.kind == 1 ? nFirst : nSecond;
        if (!list || n >= limit) continue;
        bool repeat = false;
        for (int i = 0; i < n; ++i) repeat = repeat || e.path == list[i];
        if (repeat) continue;
        char *copy = strdup(e.path.c_str());
        if (!copy) continue;
        list[n++] = copy;
        const size_t slash = e.path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : e.path.substr(0, slash == 0 ? 1 : slash);
        bool known = false;
        for (const std::string &f : seenFolders) known = known || f == folder;
        if (known || !folders || nFolders >= kMaxList) continue;
        seenFolders.push_back(folder);
        if (char *f = strdup(folder.c_str())) folders[nFolders++] = f;
    }
    return nFirst + nSecond;
}

std::string keepDamagedRecentList(const char *historyFolder)
{
    if (!historyFolder || !*historyFolder) return std::string();
    const std::string folder = historyFolder;
    const int lock = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock >= 0)
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    const std::string words = qbase::keepUnusableFile(folder + "/recent", wholeHistory);
    if (lock >= 0) close(lock);
    return words.empty() ? words : "The recent-file list " + words;
}

int countDirFiles(const char *folder)
{
    if (!folder || !*folder) return 0;
    DIR *d = opendir(folder);
    if (!d) return 0;
    int n = 0;
    while (const dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
}

namespace {
HistoryFolders gHistoryFolders;

// base + "/" + name when both are our own folders, else empty.
std::string ownSubFolder(const std::string &base, const char *name)
{
    if (base.empty()) return std::string();
    const std::string path = base + "/" + name;
    return qiconio::ownFolder(path) ? path : std::string();
}
}  // namespace

const HistoryFolders &buildHistoryFolders()
{
    HistoryFolders h;
    const char *home = getenv("HOME");
    std::string fabricCache = home && *home ? std::string(home) + "/.qiconsF" : std::string();
    if (!fabricCache.empty() && !qiconio::ownFolder(fabricCache)) fabricCache.clear();
    h.fabric = ownSubFolder(fabricCache, "history");
    h.warp = ownSubFolder(fabricCache, "warp");
    const std::string imageFolder = getImageIconPath();
    h.image = ownSubFolder(imageFolder, "history");
    h.card = ownSubFolder(imageFolder, "card");
    h.texture = ownSubFolder(imageFolder, "texture");
    h.weave = ownSubFolder(imageFolder, "weave");
    gHistoryFolders = h;
    return gHistoryFolders;
}

const HistoryFolders &historyFolders() { return gHistoryFolders; }
