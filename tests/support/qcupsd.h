// A print scheduler of the test's own: cupsd on loopback with its
// configuration, spool, logs and printcap in a private folder, queues whose
// device copies each job into a file, and the jobs it finished as its page
// log records them.
#pragma once
#include <sys/types.h>

#include <string>

namespace qtest {

// A loopback port nothing listens on now.
int freePort();

// What the machine lacks for a local queue, naming the Debian package; empty
// when all is there.
std::string missingCupsPrograms();

class Cupsd {
public:
    // Starts the scheduler in `root` (which must exist). Another program can
    // take the chosen port before the scheduler binds it: the scheduler then
    // runs without a socket while the other answers in its place, so the
    // start is checked on the scheduler's own sockets and retried on a new
    // port.
    explicit Cupsd(const std::string &root);
    ~Cupsd();
    Cupsd(const Cupsd &) = delete;
    Cupsd &operator=(const Cupsd &) = delete;

    // The scheduler listens on its own port.
    bool ready() const { return listening_; }
    // A raw queue whose device writes each job into `deviceFile` (its folder
    // is made writable for the scheduler's user); "" or lpadmin's complaint.
    std::string addFileQueue(const std::string &queue, const std::string &deviceFile) const;
    // The jobs the scheduler finished, one "job-name,copies" line each,
    // waiting up to `seconds` for `count` lines that hold `mark`. (The
    // scheduler drops a completed job's name from what it answers about a
    // second after the end; its page log keeps it.)
    std::string finishedJobs(const std::string &mark, int count = 1, int seconds = 60) const;
    std::string errorLog() const;

    std::string dir, server;  // server: "127.0.0.1:port"
    int port = 0;
    pid_t pid = -1;

private:
    void stop();
    bool listening_ = false;
};

}  // namespace qtest
