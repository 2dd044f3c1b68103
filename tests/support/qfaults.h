// Faults put in the place of a settings or list file: a link to another of
// the user's files, garbage, a file cut short, a folder, a file of mode 000.
// A table of these cases walks every reader and writer of such a file.
#pragma once
#include "qtest.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qtest {

enum class Fault { Link, Garbage, CutShort, Folder, Unreadable };

struct FaultCase {
    Fault fault;
    const char *name;
    const char *cause;  // words the program's report holds
};

inline const std::vector<FaultCase> &faultCases() {
    static const std::vector<FaultCase> cases = {
        {Fault::Link, "a link to another file", "is a link to"},
        {Fault::Garbage, "garbage", "line 1"},
        {Fault::CutShort, "a file cut short", "cut short"},
        {Fault::Folder, "a folder", "is a folder"},
        {Fault::Unreadable, "a file of mode 000", "cannot be read"},
    };
    return cases;
}

// The other file of the user a planted link leads to.
inline std::string victimText() { return "my own notes, not settings\n"; }

// Puts `f` at `path`; `cut` is a file of the kind cut short, `victim` the
// file a link leads to (made with victimText()).
inline bool plantFault(const std::string &path, Fault f, const std::string &cut, const std::string &victim) {
    switch (f) {
    case Fault::Link: return writeFile(victim, victimText()) && symlink(victim.c_str(), path.c_str()) == 0;
    case Fault::Garbage: return writeFile(path, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18));
    case Fault::CutShort: return writeFile(path, cut);
    case Fault::Folder: return mkdir(path.c_str(), 0700) == 0;
    case Fault::Unreadable: return writeFile(path, cut + "\n") && chmod(path.c_str(), 0) == 0;
    }
    return false;
}

// A fresh folder under /tmp: a test program's own temporary folder may be
// closed to the user asUser becomes.
inline std::unique_ptr<TempDir> openTempDir() {
    const char *t = std::getenv("TMPDIR");
    const std::string saved = t ? t : "";
    setenv("TMPDIR", "/tmp", 1);
    auto dir = std::make_unique<TempDir>();
    if (t) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    return dir;
}

// Runs `fn` in a child and gives its exit code (100 when it did not end by
// itself). Run as root, the child first gives `tree` to nobody and becomes
// nobody, for whom a file of mode 000 cannot be read, as for any user.
inline int asUser(const std::string &tree, const std::function<int()> &fn) {
    if (geteuid() == 0) run({"chown", "-R", "65534:65534", tree});
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (geteuid() == 0) run({"chown", "-R", "0:0", tree});
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace qtest
