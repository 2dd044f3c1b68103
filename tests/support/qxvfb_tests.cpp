// The test X servers end with what started them.
#include "qxvfb.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A running Xvfb (a zombie waiting for its parent counts as gone).
bool isXvfb(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return false;
    return line.substr(open + 1, close - open - 1) == "Xvfb" && line[close + 2] != 'Z';
}

bool goneWithin(pid_t pid, int tenths) {
    for (int i = 0; i < tenths && isXvfb(pid); ++i) usleep(100000);
    return !isXvfb(pid);
}

TEST(XvfbServer, StopsWhenTheObjectGoes) {
    pid_t pid;
    {
        qtest::XvfbServer server;
        ASSERT_TRUE(server.ok());
        pid = server.pid();
        EXPECT_TRUE(isXvfb(pid));
    }
    EXPECT_TRUE(goneWithin(pid, 1));
}

// A test killed before its destructors run (a timeout, a crash) takes its
// server with it.
TEST(XvfbServer, StopsWhenTheTestIsKilled) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(fds[0]);
        static qtest::XvfbServer server;  // never destroyed: the process is killed
        pid_t pid = server.ok() ? server.pid() : -1;
        if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    pid_t server = -1;
    ASSERT_EQ(read(fds[0], &server, sizeof server), ssize_t(sizeof server));
    close(fds[0]);
    ASSERT_GT(server, 0);
    EXPECT_TRUE(isXvfb(server));
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    EXPECT_TRUE(goneWithin(server, 50));
    if (isXvfb(server)) kill(server, SIGKILL);
}

}  // namespace
