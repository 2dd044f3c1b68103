// A small FTP server of the test (ftp_loom_server.py over python3-pyftpdlib)
// on 127.0.0.1, standing in for a loom controller, and lftp to look at it;
// and a peer that falls silent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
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
    // `dropAfter`: the server drops the connection after that many bytes of
    // a fetched or a sent file, without a final reply (0: never).
    // `keepOnly`: the server stores only that many bytes of a sent file and
    // still says it has it all (0: all).
    // `trickle`: the server takes that many bytes of a sent file and then no
    // more, its control connection open (0: all).
    // `lagSeconds`: every reply comes that much late (0: at once).
    explicit FtpServer(bool noSize = false, bool slow = false, int dropAfter = 0, int keepOnly = 0, int trickle = 0,
                       int lagSeconds = 0) {
        const std::string portFile = dir_.file("port");
        mkdir(root().c_str(), 0755);
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         qtest::sourceDir() + "/weave/jacquard/tests/ftp_loom_server.py", root(), portFile};
        if (noSize) argv.push_back("--no-size");
        if (slow) argv.push_back("--slow");
        if (dropAfter > 0) {
            argv.push_back("--drop");
            argv.push_back(std::to_string(dropAfter));
        }
        if (keepOnly > 0) {
            argv.push_back("--short");
            argv.push_back(std::to_string(keepOnly));
        }
        if (trickle > 0) {
            argv.push_back("--trickle");
            argv.push_back(std::to_string(trickle));
        }
        if (lagSeconds > 0) {
            argv.push_back("--lag");
            argv.push_back(std::to_string(lagSeconds));
        }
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

// A peer that takes connections and then falls silent: before its greeting,
// or after the login (it answers USER and PASS and nothing else).
class SilentPeer {
public:
    // `greeting`: what it says first instead of the FTP greeting (an answer
    // that is no FTP), then nothing.
    explicit SilentPeer(bool greets, const char *greeting = "220 loom ready\r\n") : greets_(greets), greeting_(greeting) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), len) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentPeer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    // One connection after the other, until the peer is destroyed.
    void serve() {
        while (!stop_) serveOne();
    }
    void serveOne() {
        const int c = accept(listener_, nullptr, nullptr);
        if (c < 0) {
            stop_ = true;
            return;
        }
        auto say = [c](const char *line) { return write(c, line, std::strlen(line)) > 0; };
        if (greets_ && say(greeting_) && greeting_[0] == '2') {
            char buf[256];
            std::string got;
            while (!stop_ && got.find("PASS") == std::string::npos) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, size_t(n));
                if (got.find("USER") != std::string::npos && got.find("331") == std::string::npos) {
                    say("331 password please\r\n");
                    got += "331";
                }
            }
            say("230 logged in\r\n");
        }
        // Nothing more is said until the client hangs up.
        char buf[256];
        while (!stop_ && read(c, buf, sizeof buf) > 0) {
        }
        close(c);
    }
    bool greets_;
    const char *greeting_;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace
