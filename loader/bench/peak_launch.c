/* The launcher of the netpbm comparison's programs, kept small on purpose:
 * a child's ru_maxrss starts from the memory of the process it was spawned
 * from, so the programs measured are started from this one, not from the
 * large benchmark.
 *
 *   qload_peak_launch OUT PROGRAM ARGS...  runs the program with standard
 *       output to OUT and standard error to /dev/null, and writes
 *       "PEAK_BYTES SECONDS" on its own standard output (exit 1 when the
 *       program failed);
 *   qload_peak_launch --hold BYTES  allocates and touches that much, then
 *       ends: a stand-in for a loader that holds the whole picture. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "--hold") == 0) {
        size_t n = (size_t)strtoull(argv[2], NULL, 10);
        unsigned char *p = n ? mmap(NULL, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : NULL;
        if (n && p == MAP_FAILED) return 1;
        if (n) memset(p, 1, n);
        return 0;
    }
    if (argc < 3) return 2;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    double t0 = now();
    int rc = posix_spawnp(&pid, argv[2], &fa, NULL, argv + 2, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 1;
    int status = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    pid_t got = wait4(pid, &status, 0, &ru);
    double seconds = now() - t0;
    if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    printf("%lld %.9f\n", (long long)ru.ru_maxrss * 1024, seconds);
    return 0;
}
