// A print scheduler of the test's own: cupsd on loopback with its
// configuration, spool and logs in a private folder, a queue with a file:
// device, and the completed jobs as the scheduler keeps them (ipptool).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "qbase/process.h"

namespace localcups {

inline void writeText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

inline std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// What the machine lacks for a local queue, naming the Debian package; empty
// when all is there.
inline std::string missingPrograms() {
    if (access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is missing: install the Debian package cups-daemon";
    if (access("/usr/sbin/lpadmin", X_OK) != 0) return "lpadmin is missing: install the Debian package cups-client";
    if (access("/usr/bin/lpr", X_OK) != 0) return "lpr is missing: install the Debian package cups-bsd";
    if (access("/usr/bin/ipptool", X_OK) != 0) return "ipptool is missing: install the Debian package cups-ipp-utils";
    return "";
}

// The test's own cupsd; stopped by its pid at the end.
struct Cupsd {
    std::string dir, server;
    pid_t pid = -1;
    int port = 0;
    explicit Cupsd(const std::string &root) : dir(root) {
        port = freePort();
        server = "127.0.0.1:" + std::to_string(port);
        for (const char *d : {"/spool", "/spool/tmp", "/cache", "/state", "/log", "/ppd"}) mkdir((dir + d).c_str(), 0700);
        // The queue list stays in the private folder, not the system's.
        writeText(dir + "/cupsd.conf", "Listen " + server +
                                           "\nBrowsing Off\nLogLevel warn\nDefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                                           "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                           "</Policy>\nPrintcap " + dir + "/printcap\n");
        writeText(dir + "/cups-files.conf",
                  "FileDevice Yes\nServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nTempDir " + dir +
                      "/spool/tmp\nCacheDir " + dir + "/cache\nStateDir " + dir + "/state\nErrorLog " + dir +
                      "/log/error_log\nAccessLog " + dir + "/log/access_log\nPageLog " + dir +
                      "/log/page_log\n");
        pid = qbase::spawnProgram({"/usr/sbin/cupsd", "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
    }
    ~Cupsd() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            qbase::waitProgram(pid);
        }
    }
    Cupsd(const Cupsd &) = delete;
    Cupsd &operator=(const Cupsd &) = delete;
    // The scheduler listens.
    bool ready() const {
        for (int i = 0; i < 100; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            close(s);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // A raw queue whose device is a file in a folder the scheduler's user may
    // write in; "" or lpadmin's complaint.
    std::string addFileQueue(const std::string &queue, const std::string &deviceFile) const {
        chmod(dir.c_str(), 0711);
        const std::string out = deviceFile.substr(0, deviceFile.rfind('/'));
        mkdir(out.c_str(), 0777);
        chmod(out.c_str(), 0777);
        qbase::Redirect io;
        io.stdoutPath = dir + "/lpadmin";
        io.stderrPath = "-";
        if (qbase::runProgram({"lpadmin", "-h", server, "-p", queue, "-E", "-v", "file://" + deviceFile, "-m", "raw"},
                              io)
                .ok())
            return "";
        const std::string why = readText(dir + "/lpadmin");
        return why.empty() ? "lpadmin failed" : why;
    }
    // The completed jobs of the queue as "job-name,copies" lines, waiting up
    // to 10 s for `count` lines holding `mark`.
    std::string completedJobs(const std::string &queue, const std::string &mark, int count = 1) const {
        const std::string request = dir + "/get-jobs.test";
        writeText(request, "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                           " ATTR charset attributes-charset utf-8\n"
                           " ATTR naturalLanguage attributes-natural-language en\n"
                           " ATTR uri printer-uri $uri\n ATTR keyword which-jobs completed\n"
                           " ATTR keyword requested-attributes job-name,copies\n"
                           " STATUS successful-ok\n DISPLAY job-name\n DISPLAY copies\n}\n");
        auto found = [&mark](const std::string &text) {
            int n = 0;
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
            return n;
        };
        std::string jobs;
        for (int i = 0; i < 100 && found(jobs) < count; ++i) {
            qbase::Redirect out;
            out.stdoutPath = dir + "/jobs";
            qbase::runProgram({"ipptool", "-c", "ipp://" + server + "/printers/" + queue, request}, out);
            jobs = readText(dir + "/jobs");
            if (found(jobs) < count) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return jobs;
    }
};

}  // namespace localcups
