#include "qmagick.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace qtest {

namespace {

// glibc maps an allocation of 128 MB apart and unmaps it when freed, so the
// next colour reduction faults in 128 MB of fresh pages again; above these
// thresholds the freed block stays in the heap and is used again.
const char kMagickTunables[] = "glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=4294967296";

int spawnWithTunables(const std::vector<std::string> &argv) {
    std::vector<std::string> env;
    bool merged = false;
    for (char **e = environ; *e; e++) {
        if (strncmp(*e, "GLIBC_TUNABLES=", 15) == 0) {
            env.push_back(std::string(*e) + ":" + kMagickTunables);
            merged = true;
        } else {
            env.emplace_back(*e);
        }
    }
    if (!merged) env.push_back(std::string("GLIBC_TUNABLES=") + kMagickTunables);
    std::vector<char *> envp, args;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int convertEach(const std::vector<std::vector<std::string>> &commands) {
    if (commands.empty()) return 0;
    std::vector<std::string> argv = {"convert", "-respect-parentheses"};
    for (size_t i = 0; i < commands.size(); i++) {
        const auto &c = commands[i];
        if (c.size() < 2) return -1;
        argv.emplace_back("(");
        argv.insert(argv.end(), c.begin(), c.end() - 1);
        argv.emplace_back("-write");
        argv.push_back(c.back());
        // The last picture stays in the list: convert refuses to end with none.
        if (i + 1 < commands.size()) argv.emplace_back("+delete");
        argv.emplace_back(")");
    }
    argv.emplace_back("null:");
    return spawnWithTunables(argv);
}

}  // namespace qtest
