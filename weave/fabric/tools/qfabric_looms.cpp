// The loom network options of qfabric: reading and writing a loom list,
// sending a card, listing, fetching and deleting on a loom, and the weaving
// report of a log file. Run in the order given.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jacquard/loom_ftp.h"
#include "jacquard/loom_list.h"
#include "jacquard/loom_send.h"
#include "jacquard/weaving_log.h"
#include "qbase/safefile.h"
#include "shell/config.h"
#include "shell/messages.h"

// Turns a line of loom options into a list of actions, starts the configuration once, then runs
// the actions in order on the shared loomRecords and sendState. The option table drives both the
// recognition of an option and the splitting of the line. A mistake in the line or a failed
// startup returns 2 before an action has run; a failed action sets the status to 1 and the next
// one still runs.
std::string absolutePath(const std::string &path);  // qfabric.cpp

namespace {

// args counts the words after the option. localPath is an index into the stored action, where 0 is
// the option itself and can therefore mean none: --fetch NAME FILE DIR has 3 for DIR.
struct Option {
    const char *name;
    int args;
    int localPath;  // the argument that names a file or folder here (0: none)
};
constexpr Option kOptions[] = {{"--loom-list", 1, 1}, {"--write-loom-list", 1, 1}, {"--send-card", 2, 2},
                               {"--loom-files", 1, 0}, {"--fetch", 3, 3},          {"--delete", 2, 0},
                               {"--weaving-log", 1, 1}};

const Option *findOption(const char *option) {
    for (const Option &o : kOptions)
        if (std::strcmp(option, o.name) == 0) return &o;
    return nullptr;
}

// Gives -1 for an unknown word, which both isLoomNetworkOption and the parsing loop test for.
int argCount(const char *option) {
    const Option *o = findOption(option);
    return o ? o->args : -1;
}

// The first record wins when names repeat. A miss is reported here, so callers only have to handle
// the -1.
int loomByName(const std::string &name) {
    for (size_t i = 0; i < loomRecords.size(); ++i)
        if (loomRecords[i].name == name) return int(i);
    std::fprintf(stderr, "qfabric: no loom named %s\n", name.c_str());
    return -1;
}

}  // namespace

bool isLoomNetworkOption(const char *option) { return argCount(option) >= 0; }

int loomNetworkMain(const char *argv0, const std::vector<std::string> &settings, int argc, char **argv, int i) {
    std::vector<std::vector<std::string>> actions;
    bool listGiven = false;
    for (; i < argc;) {
        const int n = argCount(argv[i]);
        // The last argument must still lie inside argv: with argc 5, --fetch at index 2 would need
        // index 5 and is refused.
        if (n < 0 || i + n >= argc) {
            std::fprintf(stderr, "usage: qfabric [--set KEY=VALUE]... [--loom-list PATH] [--write-loom-list PATH]\n"
                                 "       [--send-card NAME PATH] [--loom-files NAME] [--fetch NAME FILE DIR]\n"
                                 "       [--delete NAME FILE] [--weaving-log PATH]\n");
            return 2;
        }
        listGiven = listGiven || std::strcmp(argv[i], "--loom-list") == 0;
        // Copies the option and its n arguments, so a[0] is the option and a[1] onwards its
        // arguments.
        actions.emplace_back(argv + i, argv + i + n + 1);
        // Only the argument marked in the table is made absolute, and before startupConfiguration
        // runs; loom names and remote file names stay as typed.
        if (const int local = findOption(argv[i])->localPath) actions.back()[local] = absolutePath(actions.back()[local]);
        i += n + 1;
    }
    CommandLineSettings setupLines{settings, {}};
    if (!startupConfiguration(argv0, &setupLines)) {
        if (!setupLines.error.empty()) std::fprintf(stderr, "qfabric: %s\n", setupLines.error.c_str());
        return 2;
    }
    // One --loom-list anywhere in the line suppresses the configured list. An action standing
    // before that option then works on the records as the startup left them.
    if (!listGiven) readLoomListFile(loomListPath(), loomRecords);
    int status = 0;
    for (const std::vector<std::string> &a : actions) {
        const std::string &op = a[0];
        if (op == "--loom-list") {
            if (!readLoomListFile(a[1], loomRecords)) {
                std::perror(a[1].c_str());
                status = 1;
                continue;
            }
            for (size_t k = 0; k < loomRecords.size(); ++k) {
                const std::vector<std::string> c = loomRecordCells(loomRecords[k]);
                // The fourth cell is shown only as "(set)" or nothing, so its value does not reach
                // the output.
                std::printf("loom %zu %s|%s|%s|%s|%s|%s|%s|%s\n", k, c[0].c_str(), c[1].c_str(), c[2].c_str(),
                            c[3].empty() ? "" : "(set)", c[4].c_str(), c[5].c_str(), c[6].c_str(), c[7].c_str());
            }
        } else if (op == "--write-loom-list") {
            if (!writeLoomListFile(a[1], loomRecords)) {
                std::perror(a[1].c_str());
                status = 1;
            }
        } else if (op == "--send-card") {
            const int r = loomByName(a[1]);
            if (r < 0) {
                status = 1;
                continue;
            }
            const std::string report = sendCardsToLooms({r}, a[2], {});
            std::fputs(report.c_str(), stdout);
            // The report text is the only result there is: an empty one, or one with message 432
            // after the dots, counts as failed.
            if (report.empty() || report.find(std::string(" ... ") + message(432)) != std::string::npos) status = 1;
        } else if (op == "--loom-files") {
            const int r = loomByName(a[1]);
            // An unknown loom becomes result 0 and shares the failure path, so "connection 0" is
            // printed for it as well.
            const int result = r < 0 ? 0 : listLoomFolder(r);
            if (result != 1) {
                std::printf("connection %d\n", result);
                status = 1;
                continue;
            }
            for (const std::string &name : sendState.remoteNames) std::printf("file %s\n", name.c_str());
        } else if (op == "--fetch") {
            const int r = loomByName(a[1]);
            // An empty local name stands for an unknown loom as well as for a failed fetch.
            const std::string local = r < 0 ? std::string() : fetchRemoteFile(r, a[2]);
            if (local.empty() || !qbase::copyFileAtomically(local, a[3] + "/" + a[2], 0644)) {
                std::printf("fetch failed %s\n", a[2].c_str());
                status = 1;
            } else {
                std::printf("fetched %s/%s\n", a[3].c_str(), a[2].c_str());
            }
            // The fetched file is only a stopover on the way to DIR, so it is removed whether or
            // not the copy succeeded.
            if (!local.empty()) std::remove(local.c_str());
        } else if (op == "--delete") {
            const int r = loomByName(a[1]);
            // deleteRemoteFile takes an index into this list, not a name. The list is replaced by
            // the one name so that index 0 is the file asked for; names from an earlier
            // --loom-files are gone afterwards.
            sendState.remoteNames = {a[2]};
            if (r < 0 || !deleteRemoteFile(r, 0)) {
                std::printf("delete failed %s\n", a[2].c_str());
                status = 1;
            } else {
                std::printf("deleted %s\n", a[2].c_str());
            }
        } else if (op == "--weaving-log") {
            if (!readWeavingLog(a[1])) {
                std::perror(a[1].c_str());
                status = 1;
                continue;
            }
            // The loom is named after the log file: "/logs/loom3.log" gives "loom3". Without a
            // slash rfind returns npos, and adding 1 wraps to 0, which keeps the whole name. A
            // file called just ".log" is not shortened.
            std::string loom = a[1].substr(a[1].rfind('/') + 1);
            if (loom.size() > 4 && loom.compare(loom.size() - 4, 4, ".log") == 0) loom.resize(loom.size() - 4);
            weavingLogLoom = loom;
            std::printf("entries %zu\n", weavingLog.size());
            std::fputs(buildWeavingReport(1).c_str(), stdout);
        }
    }
    return status;
}
