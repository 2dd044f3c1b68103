#include "simulation/render/band_fork.h"

#include "qbase/random.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

int ProcessCount = 1;
SharedBandSegment bandSegment;
int forkAllowed = 1;
int forkedChildren = 0;
int failForks = 0;

namespace {
void *g_headless = nullptr;

// A forked child (seeded by its pid and the time), or -1 with the system's
// message when the fork fails (or the test hook makes it fail).
pid_t forkChild() {
    pid_t pid = -1;
    if (failForks > 0) {
        --failForks;
        errno = EAGAIN;
    } else {
        std::fflush(nullptr);
        pid = fork();
    }
    if (pid == 0) {
        qbase::seedRandom(unsigned(getpid()) ^ unsigned(time(nullptr)));
        return 0;
    }
    if (pid < 0)
        std::perror("The fork failed!");
    else
        ++forkedChildren;
    return pid;
}

void waitForChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool sendByte(int fd) {
    const char c = 1;
    for (;;) {
        const ssize_t n = send(fd, &c, 1, MSG_NOSIGNAL);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

bool receiveByte(int fd, char *c) {
    for (;;) {
        const ssize_t n = recv(fd, c, 1, 0);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}
}  // namespace

bool makeHeadlessSegment(int columns) {
    if (g_headless) return true;
    if (columns < 1 || columns > 65536) return false;
    const size_t bytesPerLine = size_t(columns) * 4;
    const size_t bytes = bytesPerLine * 512;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void *p = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);  // gone once every process detached
    if (p == reinterpret_cast<void *>(-1)) return false;
    g_headless = p;
    bandSegment.data = static_cast<uint8_t *>(p);
    bandSegment.bytesPerLine = bytesPerLine;
    bandSegment.lines = 512;
    return true;
}

void releaseHeadlessSegment() {
    if (!g_headless) return;
    if (bandSegment.data == g_headless) bandSegment = SharedBandSegment();
    shmdt(g_headless);
    g_headless = nullptr;
}

void runForkedSlices(int lines, int slices, void (*fn)(int, int, void *), void *ctx) {
    if (lines <= 0) return;
    if (slices < 1) slices = 1;
    if (slices > lines) slices = lines;
    std::vector<pid_t> children;
    std::vector<int> failed;
    auto run = [&](int c) {
        const int first = sliceStart(lines, slices, c);
        fn(first, sliceStart(lines, slices, c + 1) - first, ctx);
    };
    for (int c = 0; c + 1 < slices; ++c) {
        const pid_t pid = forkChild();
        if (pid == 0) {
            run(c);
            _exit(0);
        }
        if (pid < 0) {
            failed.push_back(c);
            continue;
        }
        children.push_back(pid);
    }
    run(slices - 1);
    for (int c : failed) run(c);
    for (pid_t pid : children) waitForChild(pid);
}

void runForkedRounds(int rounds, int workers, void (*fn)(int, int, void *), void (*roundDone)(int, void *),
                     void *ctx) {
    if (rounds <= 0) return;
    workers = std::max(1, workers);
    // One socket pair per child: the child reports each finished round on
    // it and waits on it for the next; a child that ended shows as the end
    // of its socket (sockets, not pipes: a send to it gives no signal).
    struct Child {
        pid_t pid = -1;
        int socket = -1;
    };
    std::vector<Child> children(size_t(workers - 1));
    for (int w = 0; w + 1 < workers; ++w) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            std::perror("socketpair");
            continue;
        }
        const pid_t pid = forkChild();
        if (pid == 0) {
            close(pair[0]);
            for (int o = 0; o < w; ++o)
                if (children[size_t(o)].socket >= 0) close(children[size_t(o)].socket);
            for (int r = 0; r < rounds; ++r) {
                char c = 0;
                if (r > 0 && !receiveByte(pair[1], &c)) _exit(0);
                fn(r, w, ctx);
                if (!sendByte(pair[1])) _exit(0);
            }
            _exit(0);
        }
        close(pair[1]);
        if (pid < 0) {
            close(pair[0]);
            continue;
        }
        children[size_t(w)] = Child{pid, pair[0]};
    }
    for (int r = 0; r < rounds; ++r) {
        fn(r, workers - 1, ctx);
        for (int w = 0; w + 1 < workers; ++w) {
            Child &c = children[size_t(w)];
            char byte = 0;
            if (c.socket >= 0 && receiveByte(c.socket, &byte)) continue;
            // No fork, or the child ended before finishing its part. Mend: the
            // parent renders the band itself; left unrendered it would be a
            // blank stripe across the picture or the printout.
            if (c.socket >= 0) close(c.socket), c.socket = -1;
            fn(r, w, ctx);
        }
        if (roundDone) roundDone(r, ctx);
        if (r + 1 < rounds)
            for (Child &c : children)
                if (c.socket >= 0 && !sendByte(c.socket)) close(c.socket), c.socket = -1;
    }
    for (Child &c : children) {
        if (c.socket >= 0) close(c.socket);
        if (c.pid > 0) waitForChild(c.pid);
    }
}
