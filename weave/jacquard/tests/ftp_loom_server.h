// A small FTP server of the test (ftp_loom_server.py over python3-pyftpdlib)
// on 127.0.0.1, standing in for a loom controller, and lftp to look at it.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qbase/process.h"
#include "qtest.h"

namespace {

// The server of one test: its root folder and port.
class FtpServer {
public:
    explicit FtpServer(bool noSize = false, bool slow = false) {
        const std::string portFile = dir_.file("port");
        mkdir(root().c_str(), 0755);
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         qtest::sourceDir() + "/weave/jacquard/tests/ftp_loom_server.py", root(), portFile};
        if (noSize) argv.push_back("--no-size");
        if (slow) argv.push_back("--slow");
        qbase::Redirect io;
        io.stderrPath = dir_.file("server.log");
        pid_ = qbase::spawnProgram(argv, io);
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            const std::string text = qtest::readText(portFile);
            if (!text.empty()) port_ = std::atoi(text.c_str());
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~FtpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    std::string root() const { return dir_.file("root"); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // A file of the server's folder as lftp fetches it.
    std::vector<uint8_t> lftpGet(const std::string &remote) const {
        const std::string local = dir_.file("lftp-copy");
        std::remove(local.c_str());
        qtest::run({"lftp", "-c",
                    "set ftp:passive-mode on; set net:max-retries 1; open -u loom,secret -p " + std::to_string(port_) +
                        " 127.0.0.1; get " + remote + " -o " + local});
        return qtest::readFile(local);
    }
    std::string lftpList(const std::string &folder) const {
        std::string out;
        qtest::run({"lftp", "-c",
                    "set net:max-retries 1; open -u loom,secret -p " + std::to_string(port_) + " 127.0.0.1; cls -1a " + folder},
                   &out);
        return out;
    }

private:
    qtest::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace
