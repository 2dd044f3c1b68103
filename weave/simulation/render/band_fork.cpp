#include "simulation/render/band_fork.h"

#include "qbase/random.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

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
}

bool makeHeadlessSegment() {
    if (g_headless) return true;
    const size_t bytesPerLine = 4096 * 4;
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
    const int per = lines / slices;
    std::vector<pid_t> children;
    std::vector<int> failed;
    for (int c = 0; c + 1 < slices; ++c) {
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
            fn(c * per, per, ctx);
            _exit(0);
        }
        if (pid < 0) {
            std::perror("The fork failed!");
            failed.push_back(c);
            continue;
        }
        ++forkedChildren;
        children.push_back(pid);
    }
    const int parentFirst = (slices - 1) * per;
    fn(parentFirst, lines - parentFirst, ctx);
    for (int c : failed) fn(c * per, per, ctx);
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}
