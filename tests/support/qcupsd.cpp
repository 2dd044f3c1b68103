/*
 * Runs a private cupsd for a test. The constructor lays out a folder tree, writes both
 * configuration files and starts the scheduler, on up to five ports in turn, until the started
 * process itself is seen to hold the listening socket. Queues are then made with lpadmin, their
 * jobs pass through a shell backend into a file, and the page log is polled for finished ones. The
 * constructor reports failure only through ready(), so ask that before adding a queue.
 */
#include "qcupsd.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "qbase/process.h"
#include "qtest.h"

namespace qtest {

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back. Closing
// the socket frees the port again, so it is not reserved for the caller; 0 means that bind or
// getsockname failed.
int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

std::string missingCupsPrograms()
{
    if (access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is missing: install the Debian package cups-daemon";
    if (access("/usr/sbin/lpadmin", X_OK) != 0) return "lpadmin is missing: install the Debian package cups-client";
    if (access("/usr/bin/lpr", X_OK) != 0) return "lpr is missing: install the Debian package cups-bsd";
    if (access("/usr/lib/cups/daemon/cups-exec", X_OK) != 0)
        return "cups-exec is missing: install the Debian package cups-daemon";
    return "";
}

namespace {

// True when process `pid` holds the socket that listens on 127.0.0.1:port.
bool holdsListener(pid_t pid, int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::set<std::string> inodes;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        std::istringstream f(line);
        std::string sl, loc, rem, st, queues, timer, retr, uid, timeout, inode;
        // The two queue sizes share one field, as do the timer's two values, so the inode is the
        // tenth.
        f >> sl >> loc >> rem >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        // State 0A is LISTEN; the string takes the form that a link in /proc/PID/fd shows for a
        // socket.
        if (loc == local && st == "0A") inodes.insert("socket:[" + inode + "]");
    }
    if (inodes.empty()) return false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent *e = readdir(d)) {
        char target[64];
        // readlink adds no terminating zero, so one byte is kept for it; "." and ".." are no links
        // and fail here.
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (inodes.count(target)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

Cupsd::Cupsd(const std::string &root) : dir(root)
{
    for (const char *d : {"/spool", "/spool/tmp", "/cache", "/state", "/log", "/ppd", "/bin", "/bin/backend",
                          "/bin/filter", "/bin/daemon"})
        mkdir((dir + d).c_str(), 0755);
    // The queues' device: the scheduler's own file: device hands a raw job to
    // filters that a bare scheduler lacks, so a backend of the test copies
    // the job into the file its URI names. Backends run through the
    // scheduler's cups-exec.
    const std::string backend = dir + "/bin/backend/testfile";
    // Without arguments the backend is asked for its devices. With a job, the sixth argument names
    // the job's file, or else the job comes on standard input; testfile:/tmp/q/out is written to
    // /tmp/q/out.
    writeFile(backend, "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'file testfile \"Unknown\" \"test\"'; exit 0; fi\n"
                       "out=${DEVICE_URI#testfile:}\n"
                       "if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n");
    chmod(backend.c_str(), 0755);
    symlink("/usr/lib/cups/daemon/cups-exec", (dir + "/bin/daemon/cups-exec").c_str());
    for (int attempt = 0; attempt < 5 && !listening_; ++attempt) {
        port = freePort();
        server = "127.0.0.1:" + std::to_string(port);
        // The page log keeps each finished job's name and copies.
        writeFile(dir + "/cupsd.conf", "Listen " + server +
                                           "\nBrowsing Off\nLogLevel warn\nDefaultAuthType None\n"
                                           "PageLogFormat %{job-name},%{copies}\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                                           "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"
                                           "PrintcapFormat bsd\nDirtyCleanInterval 0\n");
        writeFile(dir + "/cups-files.conf",
                  "FileDevice Yes\nServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nTempDir " + dir +
                      "/spool/tmp\nCacheDir " + dir + "/cache\nStateDir " + dir + "/state\nErrorLog " + dir +
                      "/log/error_log\nAccessLog " + dir + "/log/access_log\nPageLog " + dir +
                      "/log/page_log\nPrintcap " + dir + "/printcap\nServerBin " + dir + "/bin\n");
        // -f keeps cupsd in the foreground, so pid stays the scheduler's own and can be watched
        // and waited for.
        pid = qbase::spawnProgram({"/usr/sbin/cupsd", "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
        if (pid <= 0) break;
        for (int i = 0; i < 300 && !listening_; ++i) {
            // The ended scheduler is reaped here, so its number is dropped before stop() could
            // signal it.
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            listening_ = holdsListener(pid, port);
            if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Ends a scheduler that runs without the socket before the next attempt rewrites its
        // configuration.
        if (!listening_) stop();
    }
}

Cupsd::~Cupsd() { stop(); }

// Setting pid to -1 makes a second call, such as the destructor's, do nothing.
void Cupsd::stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        qbase::waitProgram(pid);
    }
    pid = -1;
}

std::string Cupsd::errorLog() const { return readText(dir + "/log/error_log"); }

std::string Cupsd::addFileQueue(const std::string &queue, const std::string &deviceFile) const
{
    // The device runs as the scheduler's user.
    chmod(dir.c_str(), 0711);
    const std::string out = deviceFile.substr(0, deviceFile.rfind('/'));
    mkdir(out.c_str(), 0777);
    // The umask cuts down the mode given to mkdir, and a folder that already exists keeps its own.
    chmod(out.c_str(), 0777);
    qbase::Redirect io;
    io.stdoutPath = dir + "/lpadmin";
    io.stderrPath = "-";
    if (qbase::runProgram({"lpadmin", "-h", server, "-p", queue, "-E", "-v", "testfile:" + deviceFile, "-m", "raw"}, io)
            .ok())
        return "";
    const std::string why = readText(dir + "/lpadmin");
    return why.empty() ? "lpadmin failed" : why;
}

// Returns the whole page log, not just the lines with `mark`, and does so on a timeout too, so the
// caller must check what it got. The log is read at least once, even with `seconds` 0.
std::string Cupsd::finishedJobs(const std::string &mark, int count, int seconds) const
{
    auto found = [&mark](const std::string &text) {
        int n = 0;
        // Counts occurrences, overlapping ones too, not lines: "aa" is found twice in "aaa".
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
        return n;
    };
    std::string jobs;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        jobs = readText(dir + "/log/page_log");
        if (found(jobs) >= count || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return jobs;
}

}  // namespace qtest
