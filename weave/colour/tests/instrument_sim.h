// A scripted colour instrument on a pseudo-terminal pair that the test
// makes: the program opens the slave's path and the instrument answers its
// command lines on the master with CR LF lines, as the real one does.
#pragma once

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace instrument_sim {

using namespace std::chrono_literals;

inline std::string codes(const std::string &text, size_t width) {
    std::string s;
    for (size_t i = 0; i < width; ++i) s += " " + std::to_string(i < text.size() ? int(uint8_t(text[i])) : 0);
    return s;
}

// ":182", the name, the type, the part number, serial number 2 x 65536 + 5
// and the software version.
inline std::string identifyReply(int type) {
    return ":182" + codes("Spectrolino", 18) + " " + std::to_string(type) + codes("36.10.00", 8) + " 5 2" +
           codes("V3.20", 12);
}

// The instrument: answers each command line with the next of its replies
// (the last one repeats); an empty list is silence.
class Instrument {
public:
    std::map<std::string, std::vector<std::string>> replies{
        {"; 0", {":11 0 0 0 0 3"}},       {"; 181", {identifyReply(32)}}, {"; 90 1 4 5", {":0"}},
        {"; 77 155", {":0"}},             {"; 22 0 1 2 0", {":0"}},       {"; 34 9 7", {":37 19 0 0"}},
        {"; 177 2 2", {":0"}},
    };
    std::string slavePath;

    bool open() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
        slavePath = name;
        // A serial line: nothing echoed or changed until the program sets it up.
        struct termios t;
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    // Serves an outside pair's instrument side instead (socat).
    bool attach(const std::string &path) {
        master_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (master_ < 0) return false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    ~Instrument() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    void sendLine(const std::string &line) {
        const std::string s = line + "\r\n";
        (void)!write(master_, s.data(), s.size());
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    int count(const std::string &command) {
        int n = 0;
        for (const std::string &l : received()) n += l == command;
        return n;
    }

private:
    void serve() {
        std::string pending;
        while (!stop_) {
            struct pollfd pf{master_, POLLIN, 0};
            if (poll(&pf, 1, 20) <= 0) continue;
            char buf[512];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            pending.append(buf, size_t(n));
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    lines_.push_back(line);
                }
                std::vector<std::string> &r = replies[line];
                if (r.empty()) continue;
                sendLine(r.front());
                if (r.size() > 1) r.erase(r.begin());
            }
        }
    }
    int master_ = -1, slave_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace instrument_sim
