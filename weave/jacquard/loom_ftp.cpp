#include "jacquard/loom_ftp.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftplib.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "jacquard/loom_list.h"
#include "qbase/bounds.h"
#include "qbase/openfile.h"
#include "qbase/safefile.h"
#include "qbase/tempdir.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"

FtpConnectionState ftpConnection;
FtpProgressUi ftpProgressUi = {nullptr, nullptr};
int ftpStallSeconds = 30;
FtpFailure ftpLastFailure;
thread_local bool ftpOffWindowThread = false;

namespace {

std::atomic<bool> cancelRequested{false};
std::atomic<unsigned long> progressDone{0}, progressSize{0}, progressSent{0};
// Where a send stands: 0 none (or a fetch), 1 bytes going out, 2 every byte
// out and the loom's answer awaited, 3 confirmed by the loom.
std::atomic<int> sendPhase{0};

void noteFailure(FtpFailureKind kind, const std::string &detail = {}, unsigned long bytes = 0, int seconds = 0) {
    ftpLastFailure = FtpFailure();
    ftpLastFailure.kind = kind;
    ftpLastFailure.detail = detail;
    ftpLastFailure.bytes = bytes;
    ftpLastFailure.seconds = seconds;
}

// The server's reply without its line end.
std::string replyLine(const char *text) {
    std::string r = text ? text : "";
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
    for (char &c : r)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (r.size() > 200) r = r.substr(0, 200) + "...";
    return r;
}

// A reply that begins with a three-digit code.
bool codedReply(const std::string &reply) {
    return reply.size() >= 3 && std::isdigit(static_cast<unsigned char>(reply[0])) &&
           std::isdigit(static_cast<unsigned char>(reply[1])) && std::isdigit(static_cast<unsigned char>(reply[2]));
}

// A reply that refuses (4xx, 5xx).
bool refusingReply(const std::string &reply) {
    return reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') && std::isdigit(static_cast<unsigned char>(reply[1])) &&
           std::isdigit(static_cast<unsigned char>(reply[2]));
}

netbuf *handle = nullptr;

// The stream sockets of the process.
std::set<int> openStreamSockets() {
    std::set<int> out;
    DIR *d = opendir("/proc/self/fd");
    if (!d) return out;
    while (const dirent *e = readdir(d)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end) continue;
        struct stat st;
        int type = 0;
        socklen_t len = sizeof type;
        if (fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode) &&
            getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM)
            out.insert(int(fd));
    }
    closedir(d);
    return out;
}

// The sockets the process had before the connection was opened: every
// stream socket besides them belongs to the connection. Set by the exchange's
// thread while the watch's thread reads it.
std::set<int> socketsBeforeConnection;
std::mutex socketsMutex;

void noteSocketsBeforeConnection() {
    std::set<int> now = openStreamSockets();
    std::lock_guard<std::mutex> lock(socketsMutex);
    socketsBeforeConnection = std::move(now);
}

std::set<int> connectionSockets() {
    std::set<int> out = openStreamSockets();
    std::lock_guard<std::mutex> lock(socketsMutex);
    for (int fd : socketsBeforeConnection) out.erase(fd);
    return out;
}

// What has come from the loom over the connection so far: the bytes it said
// and those of ours it acknowledged, over every TCP socket of the connection.
// Any growth is an answer.
unsigned long long peerActivity() {
    unsigned long long sum = 0;
    for (int fd : connectionSockets()) {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
            len >= socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received))
            sum += info.tcpi_bytes_received + info.tcpi_bytes_acked;
    }
    return sum;
}

// ftplib reads its control connection without a time limit and reads again
// when a read is interrupted, so a peer that stops answering (a loom switched
// off in the middle of a reply, a server that takes the connection and says
// nothing) would hold the program for ever. The watch runs beside each
// exchange; when ftpStallSeconds (and a grace of 5 s for the transfer's own
// abort) pass without progress, it shuts the connection's sockets down: ftplib
// then reads the end of the connection and the call fails.
// Mend: progress is anything that comes from the loom (a reply, an
// acknowledged byte), not only the end of a whole call: a loom that answered
// every command after 20 s was cut after 35 s of its login and reported as
// giving no answer, when it had answered each time.
class ExchangeWatch {
public:
    ExchangeWatch() : deadline_(next()), thread_([this] { run(); }) {}
    ~ExchangeWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ExchangeWatch(const ExchangeWatch &) = delete;
    ExchangeWatch &operator=(const ExchangeWatch &) = delete;
    void poke() {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline_ = next();
    }
    bool fired() const { return fired_; }
    bool cancelled() const { return cancelled_; }

private:
    static std::chrono::steady_clock::time_point next() {
        return std::chrono::steady_clock::now() + std::chrono::seconds(ftpStallSeconds + 5);
    }
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        unsigned long long heard = peerActivity();
        while (!done_) {
            const unsigned long long nowHeard = peerActivity();
            // (A closed socket takes its bytes out of the sum: no answer.)
            if (nowHeard > heard) deadline_ = next();
            heard = nowHeard;
            const auto now = std::chrono::steady_clock::now();
            // A cancel from the window ends the exchange as a silence does.
            const bool cancel = cancelRequested.load();
            if (now >= deadline_ || cancel) {
                (cancel ? cancelled_ : fired_) = true;
                for (int fd : connectionSockets()) shutdown(fd, SHUT_RDWR);
                return;
            }
            wake_.wait_until(lock, std::min(deadline_, now + std::chrono::milliseconds(100)));
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    bool done_ = false;
    std::atomic<bool> fired_{false}, cancelled_{false};
    std::thread thread_;
};

// The watch of the exchange under way (progress pokes it).
ExchangeWatch *currentWatch = nullptr;

// A write to a connection the watch has shut down must fail, not end the
// program: SIGPIPE is ignored while an exchange runs.
struct WatchedExchange {
    ExchangeWatch watch;
    ExchangeWatch *outer;
    struct sigaction savedPipe = {};
    WatchedExchange() : outer(currentWatch) {
        currentWatch = &watch;
        if (!outer) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, &savedPipe);
        }
    }
    ~WatchedExchange() {
        currentWatch = outer;
        if (!outer) sigaction(SIGPIPE, &savedPipe, nullptr);
        if (watch.fired()) std::fprintf(stderr, "ftp peer silent for %d s: connection closed\n", ftpStallSeconds + 5);
    }
    WatchedExchange(const WatchedExchange &) = delete;
    WatchedExchange &operator=(const WatchedExchange &) = delete;
};

void wipe(std::string &s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

const char *lastResponse() {
    const char *r = handle ? FtpLastResponse(handle) : nullptr;
    return r ? r : "";
}

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

mode_t umaskNow() {
    const mode_t m = umask(0);
    umask(m);
    return m;
}

// The progress of one transfer: the bar (flag 20 or 21) while its window is
// open, and the stall watch on the idle calls.
struct Progress {
    unsigned long size = 0;
    int flag = 0;
    fsz_t last = 0;
    std::chrono::steady_clock::time_point lastMove;
    bool aborted = false;  // ftplib ends an aborted read as if the file ended
    bool dropped = false;  // a fetch that ended before the file did
};

int progressCB(netbuf *, fsz_t done, void *arg) {
    Progress *p = static_cast<Progress *>(arg);
    const auto now = std::chrono::steady_clock::now();
    // A send counts here what went into the connection; what the loom took
    // is known only from its answer.
    (p->flag == 20 ? progressSent : progressDone) = (unsigned long)done;
    if (cancelRequested) {
        p->aborted = true;
        return 0;
    }
    if (done != p->last || p->last == 0) {
        if (done != p->last) {
            p->lastMove = now;
            if (currentWatch) currentWatch->poke();
        }
        p->last = done;
    }
    if (done == p->last && now - p->lastMove >= std::chrono::seconds(ftpStallSeconds)) {
        std::fprintf(stderr, "ftp transfer stalled for %d s: aborted\n", ftpStallSeconds);
        p->aborted = true;
        return 0;
    }
    // Mend: a send runs on a thread of its own (the window stays alive and
    // can cancel it, where a silent loom used to freeze it), and X may only
    // be drawn from the window's thread: there the window polls the count
    // above every 100 ms and draws the bar itself, and no percentage goes to
    // standard output. A fetch still draws and prints from here.
    if (ftplib_debug && p->size > 0 && !ftpOffWindowThread && ftpProgressUi.windowOpen &&
        ftpProgressUi.windowOpen(p->flag)) {
        std::printf("%3d%%\r", int(double(done) * 100.0 / double(p->size)));
        std::fflush(stdout);
        if (ftpProgressUi.draw) ftpProgressUi.draw(p->flag, (unsigned long)done, p->size);
    }
    return 1;
}

Progress progress;

// How a put ended.
struct PutResult {
    bool ok = false;         // every byte written and the final reply a 2xx
    bool cut = false;        // the loom hung up (a failed write, or no final reply)
    bool localError = false; // the local file could not be read
    int localErrno = 0;
    unsigned long written = 0;
};

// ftplib's FtpPut drops the reply the server gives once the data is in (the
// result of its FtpClose), so a loom that hung up in the middle of a card
// was taken for one that had the whole card. The put is made here instead:
// every write checked, then the final reply, which must be a 2xx.
PutResult putFile(const char *path, const std::string &remote) {
    PutResult out;
    FILE *local = qbase::fopenRegularFile(path, "rb");
    if (!local) {
        out.localError = true;
        out.localErrno = errno;
        return out;
    }
    netbuf *data = nullptr;
    if (!FtpAccess(remote.c_str(), FTPLIB_FILE_WRITE, FTPLIB_IMAGE, handle, &data)) {
        std::fclose(local);
        return out;
    }
    char buf[8192];
    bool written = true;
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, local)) > 0) {
        if (FtpWrite(buf, int(n), data) < int(n)) {
            written = false;
            out.cut = true;
            break;
        }
        out.written += n;
        progressSent = out.written;
        if (currentWatch) currentWatch->poke();
    }
    if (written && std::ferror(local)) {
        written = false;
        out.localError = true;
        out.localErrno = EIO;
    }
    if (written) sendPhase = 2;
    std::fclose(local);
    const bool confirmed = FtpClose(data) == 1;
    // No final reply at all (the connection ended) is a cut, whatever was
    // written; a refusal (4xx, 5xx) says itself.
    if (!confirmed && !out.localError && !refusingReply(replyLine(lastResponse()))) out.cut = true;
    out.ok = written && confirmed;
    return out;
}

// ftplib's FtpGet reads the whole file with no word to the caller between
// the progress calls, which come only every tenth of the file. The fetch is
// made here instead, as FtpGet makes it (every write checked, then the
// server's final reply), and each block read tells the stall watch that the
// transfer lives.
int getFile(const char *path, const std::string &remote) {
    FILE *local = std::fopen(path, "wb");
    if (!local) {
        std::perror(path);
        return 0;
    }
    netbuf *data = nullptr;
    if (!FtpAccess(remote.c_str(), FTPLIB_FILE_READ, FTPLIB_IMAGE, handle, &data)) {
        std::fclose(local);
        return 0;
    }
    char buf[8192];
    bool written = true;
    int n = 0;
    while ((n = FtpRead(buf, int(sizeof buf), data)) > 0) {
        if (std::fwrite(buf, 1, size_t(n), local) != size_t(n)) {
            written = false;
            break;
        }
        if (currentWatch) currentWatch->poke();
    }
    written = std::fclose(local) == 0 && written;
    const bool confirmed = FtpClose(data) == 1;
    return written && confirmed ? 1 : 0;
}

// The remote file name of a fetch and the local file it goes into (apart, so
// the import can fetch into a temporary file).
int getInto(const LoomListRecord &loom, const std::string &remote, const std::string &local);

}  // namespace

std::string ftpFailureWords(const FtpFailure &f) {
    switch (f.kind) {
    case FtpFailureKind::Fine: return {};
    case FtpFailureKind::NoPassword: return "no password given";
    case FtpFailureKind::NoConnection: return "no connection" + (f.detail.empty() ? "" : ": " + f.detail);
    case FtpFailureKind::LoginRefused: return "login refused" + (f.detail.empty() ? "" : " (" + f.detail + ")");
    case FtpFailureKind::Silent: return "no answer for " + std::to_string(f.seconds) + " s";
    case FtpFailureKind::Dropped: return "connection dropped after " + std::to_string(f.bytes) + " bytes";
    case FtpFailureKind::Unexpected: return "unexpected reply" + (f.detail.empty() ? "" : ": " + f.detail);
    case FtpFailureKind::Cancelled: return "cancelled";
    case FtpFailureKind::LocalFile: return f.detail;
    case FtpFailureKind::SendCut:
        if (f.loomTold)
            return "the loom closed the connection after " + std::to_string(f.bytes) + " of " + std::to_string(f.total) +
                   " bytes";
        return "the loom closed the connection without confirming the file (" + std::to_string(f.bytes) + " of " +
               std::to_string(f.total) + " bytes sent)";
    case FtpFailureKind::SendShort:
        return "the loom holds " + std::to_string(f.bytes) + " of " + std::to_string(f.total) + " bytes";
    case FtpFailureKind::SendStalled:
        return "the loom took nothing more for " + std::to_string(f.seconds) + " s (" + std::to_string(f.sent) + " of " +
               std::to_string(f.total) + " bytes sent, none confirmed)";
    case FtpFailureKind::Unconfirmed:
        return "all " + std::to_string(f.total) + " bytes sent, but the loom did not confirm the file within " +
               std::to_string(f.seconds) + " s";
    }
    return {};
}

void ftpCancel() { cancelRequested = true; }
void ftpClearCancel() { cancelRequested = false; }
bool ftpCancelRequested() { return cancelRequested; }
unsigned long ftpProgressDone() { return progressDone; }
unsigned long ftpProgressSize() { return progressSize; }
unsigned long ftpProgressSent() { return progressSent; }
bool ftpProgressWaitingForLoom() { return sendPhase == 2; }
void ftpResetProgress() {
    progressDone = 0;
    progressSize = 0;
    progressSent = 0;
    sendPhase = 0;
}

std::string ftpProgressWords() {
    const unsigned long size = progressSize;
    if (size == 0) return {};
    switch (sendPhase.load()) {
    case 1: return ": " + std::to_string(std::min<unsigned long>(progressSent, size)) + " of " + std::to_string(size) + " bytes sent";
    case 2: return ": sent, waiting for the loom";
    default: return ": " + std::to_string(std::min<unsigned long>(progressDone, size)) + " / " + std::to_string(size) + " bytes";
    }
}

std::string readTerminalPassword() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct termios saved;
    const bool isTerm = tcgetattr(fd, &saved) == 0;
    if (isTerm) {
        struct termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~(ECHO | ECHONL));
        quiet.c_lflag |= ICANON;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    static const char prompt[] = "Password: ";
    if (write(fd, prompt, sizeof prompt - 1) < 0) {
    }
    std::string pw;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n' && c != '\r') pw += c;
    if (isTerm) tcsetattr(fd, TCSAFLUSH, &saved);
    if (write(fd, "\n", 1) < 0) {
    }
    explicit_bzero(&c, sizeof c);
    close(fd);
    return pw;
}

int ftpOpenConnection() {
    if (handle && ftpConnection.loggedIn) return 1;
    if (ftpConnection.host.empty()) return 0;
    std::string typed;
    const std::string *password = &ftpConnection.password;
    if (ftpConnection.password.empty()) {
        typed = readTerminalPassword();
        if (typed.empty()) {
            noteFailure(FtpFailureKind::NoPassword);
            return 7;
        }
        password = &typed;
    }
    if (cancelRequested) {
        noteFailure(FtpFailureKind::Cancelled);
        wipe(typed);
        return 4;
    }
    WatchedExchange watched;
    if (!handle) {
        noteSocketsBeforeConnection();
        // Mend: the library says a failed connect with perror, which, while
        // nothing has yet been written to stderr, writes through a copy of
        // it opened for reading and writing; on a stderr opened write-only (a
        // redirect to a log file) that copy fails and leaves EINVAL where the
        // connect's cause was, so a loom nobody answers was reported as an
        // "unexpected reply". With stderr set to bytes first, perror writes
        // to it directly and the connect's errno stays.
        std::fwide(stderr, -1);
        errno = 0;
        if (!FtpConnect(ftpConnection.host.c_str(), &handle)) {
            const int why = errno;
            handle = nullptr;
            wipe(typed);
            // Why: nobody there, a peer that fell silent, or one whose
            // greeting was no FTP greeting (or that hung up at once).
            if (watched.watch.cancelled()) noteFailure(FtpFailureKind::Cancelled);
            else if (watched.watch.fired()) noteFailure(FtpFailureKind::Silent, {}, 0, ftpStallSeconds + 5);
            else if (why == ECONNREFUSED || why == EHOSTUNREACH || why == ENETUNREACH || why == ETIMEDOUT ||
                     why == EADDRNOTAVAIL || why == ENOENT)
                noteFailure(FtpFailureKind::NoConnection, std::strerror(why));
            else noteFailure(FtpFailureKind::Unexpected);
            // The library's last response follows the host. ftplib frees a
            // connection that failed together with the reply it read, so
            // there is none to give after a failed connect: the cause in
            // words takes its place, so the terminal says why.
            const char *response = lastResponse();
            const std::string cause = *response ? std::string(response) : ftpFailureWords(ftpLastFailure) + "\n";
            std::fprintf(stderr, "%s %s\n%s", message(581), ftpConnection.host.c_str(), cause.c_str());
            return 4;
        }
    }
    const int ok = FtpLogin(ftpConnection.user.c_str(), password->c_str(), handle);
    wipe(typed);
    if (!ok) {
        const std::string reply = replyLine(lastResponse());
        std::fprintf(stderr, "Login failure\n%s", lastResponse());
        if (watched.watch.cancelled()) noteFailure(FtpFailureKind::Cancelled);
        else if (watched.watch.fired()) noteFailure(FtpFailureKind::Silent, {}, 0, ftpStallSeconds + 5);
        else if (refusingReply(reply)) noteFailure(FtpFailureKind::LoginRefused, reply);
        else noteFailure(FtpFailureKind::Unexpected, reply);
        ftpCloseConnection();
        return 5;
    }
    ftpConnection.loggedIn = 1;
    return 1;
}

int ftpChangeDir(const char *folder) {
    if (!handle || !folder || !*folder) return handle != nullptr;
    WatchedExchange watched;
    if (FtpChdir(folder, handle)) return 1;
    std::fprintf(stderr, "Change directory failed\n%s", lastResponse());
    if (watched.watch.cancelled()) noteFailure(FtpFailureKind::Cancelled);
    else if (watched.watch.fired()) noteFailure(FtpFailureKind::Silent, {}, 0, ftpStallSeconds + 5);
    else noteFailure(FtpFailureKind::Unexpected, replyLine(lastResponse()));
    return 0;
}

void ftpCloseConnection() {
    if (handle) {
        WatchedExchange watched;
        FtpQuit(handle);
    }
    handle = nullptr;
    ftpConnection.loggedIn = 0;
    wipe(ftpConnection.password);
}

int ftpTransfer(const char *path) {
    if (ftpOpenConnection() != 1) return 0;
    WatchedExchange watched;
    if (ftpConnection.passive) FtpOptions(FTPLIB_CONNMODE, FTPLIB_PASSIVE, handle);
    FtpOptions(FTPLIB_CALLBACK, 0, handle);
    const std::string remote = baseName(path);
    unsigned long size = 0;
    if (ftpConnection.operation == kFtpSend) {
        struct stat st;
        if (stat(path, &st) != 0) {
            const int why = errno;
            std::perror(path);
            noteFailure(FtpFailureKind::LocalFile, std::string(path) + ": " + std::strerror(why));
            return 0;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder is made on the server under the same path. Two mends:
            // a path holding a control character (a line end would become a
            // further command on the control connection) is refused, and a
            // folder the server did not make fails the send (result 0), so it
            // is never reported as sent.
            bool plain = true;
            for (const char *c = path; *c; ++c)
                plain = plain && static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f;
            if (!plain || !FtpMkdir(path, handle)) {
                std::fprintf(stderr, "mkdir %s failed\n%s", plain ? path : "(refused name)", plain ? lastResponse() : "\n");
                noteFailure(FtpFailureKind::Unexpected, plain ? replyLine(lastResponse()) : std::string("refused name"));
                return 0;
            }
            if (ftplib_debug) std::printf("Directory %s created\n", path);
            return 1;
        }
        size = (unsigned long)st.st_size;
    } else if (ftpConnection.operation == kFtpFetch) {
        unsigned int remoteSize = 0;
        if (FtpSize(remote.c_str(), &remoteSize, FTPLIB_IMAGE, handle)) size = remoteSize;
    }
    // Every transfer is watched for stalls; the bar needs a known size.
    progress = Progress();
    progress.size = size;
    progress.flag = ftpConnection.operation == kFtpSend ? 20 : 21;
    progress.lastMove = std::chrono::steady_clock::now();
    progressDone = 0;
    progressSent = 0;
    progressSize = size;
    sendPhase = ftpConnection.operation == kFtpSend ? 1 : 0;
    FtpOptions(FTPLIB_CALLBACK, long(progressCB), handle);
    FtpOptions(FTPLIB_IDLETIME, 1000, handle);
    FtpOptions(FTPLIB_CALLBACKARG, long(&progress), handle);
    // About every tenth of the file. The stall watch does not wait for these
    // calls: the send and fetch loops below tell it of every block that
    // moves, so a slow but live transfer is never taken for a silent one.
    FtpOptions(FTPLIB_CALLBACKBYTES, long(size / 10), handle);
    int r = 0;
    bool localFailure = false, sendCut = false, shortBy = false;
    unsigned long sentBytes = 0;
    switch (ftpConnection.operation) {
    case kFtpSend: {
        const PutResult put = putFile(path, remote);
        r = put.ok && !progress.aborted;
        if (put.localError) {
            noteFailure(FtpFailureKind::LocalFile, std::string(path) + ": " + std::strerror(put.localErrno));
            localFailure = true;
        }
        sendCut = put.cut;
        sentBytes = put.written;
        // A send is done only when the loom holds the whole file, where it
        // can tell its size.
        unsigned int held = 0;
        if (r && FtpSize(remote.c_str(), &held, FTPLIB_IMAGE, handle) && held != size) {
            std::fprintf(stderr, "%s: the loom holds %u of %lu bytes\n", path, held, size);
            r = 0;
            shortBy = true;
            sentBytes = held;
        }
        if (r) {
            progressDone = size;
            sendPhase = 3;
        }
        if (r && ftplib_debug) std::printf("%s sent\n", path);
        break;
    }
    case kFtpFetch: {
        r = getFile(path, remote);
        // A fetch that was cut short is no fetch, whatever the server answers.
        struct stat st;
        // What came before a failure, counted on the disk.
        if (!r && stat(path, &st) == 0 && fsz_t(st.st_size) > progress.last) progress.last = fsz_t(st.st_size);
        if (r && (progress.aborted || (size > 0 && (stat(path, &st) != 0 || (unsigned long)st.st_size != size)))) {
            std::fprintf(stderr, "%s: transfer incomplete\n", path);
            if (!progress.aborted) progress.last = stat(path, &st) == 0 ? fsz_t(st.st_size) : progress.last;
            progress.dropped = !progress.aborted;
            r = 0;
        }
        if (r && ftplib_debug) std::printf("%s retrieved\n", path);
        break;
    }
    case kFtpDelete:
        r = FtpDelete(path, handle);
        if (r && ftplib_debug) std::printf("%s deleted\n", path);
        break;
    default: break;
    }
    if (!r) {
        std::printf("ftp error\n%s\n", lastResponse());
        // Why, from what was seen: a cancel, a silence (the stall watch or
        // the watch of the exchange), a refusal of the server, or a
        // connection that ended before the file did.
        const std::string reply = replyLine(lastResponse());
        if (watched.watch.cancelled() || cancelRequested) noteFailure(FtpFailureKind::Cancelled);
        else if (ftpConnection.operation == kFtpSend && !localFailure && (watched.watch.fired() || progress.aborted)) {
            // Mend: a send that timed out is worded after what happened: the
            // loom stopped taking the file, or took it all and never
            // confirmed it (it was called "no answer" either way).
            const bool waited = sendPhase == 2;
            noteFailure(waited ? FtpFailureKind::Unconfirmed : FtpFailureKind::SendStalled, {}, 0,
                        watched.watch.fired() ? ftpStallSeconds + 5 : ftpStallSeconds);
            ftpLastFailure.total = size;
            ftpLastFailure.sent = sentBytes;
        } else if (watched.watch.fired()) noteFailure(FtpFailureKind::Silent, {}, 0, ftpStallSeconds + 5);
        else if (progress.aborted) noteFailure(FtpFailureKind::Silent, {}, 0, ftpStallSeconds);
        else if (localFailure) {
            // said above
        } else if (shortBy || sendCut) {
            noteFailure(shortBy ? FtpFailureKind::SendShort : FtpFailureKind::SendCut, {}, sentBytes);
            ftpLastFailure.total = size;
        } else if (ftpConnection.operation == kFtpSend) noteFailure(FtpFailureKind::Unexpected, reply);
        else if (progress.dropped || progress.last > 0)
            noteFailure(FtpFailureKind::Dropped, {}, (unsigned long)progress.last);
        else if (refusingReply(reply) || !codedReply(reply)) noteFailure(FtpFailureKind::Unexpected, reply);
        else noteFailure(FtpFailureKind::Dropped, {}, (unsigned long)progress.last);
    }
    FtpOptions(FTPLIB_CALLBACK, 0, handle);
    return r;
}

int ftpConnectToLoom(const LoomListRecord &loom, int operation) {
    ftplib_debug = 1;  // never higher: level 3 prints the password
    ftpCloseConnection();
    noteFailure(FtpFailureKind::Fine);
    ftpResetProgress();
    ftpConnection.operation = operation;
    ftpConnection.host = loomHost(loom.address);
    ftpConnection.user = loom.user;
    ftpConnection.password = loom.password;
    const int r = ftpOpenConnection();
    if (r != 1) {
        ftpCloseConnection();
        return r;
    }
    const std::string addressFolder = loomAddressFolder(loom.address);
    // A folder that cannot be entered stops here: going on would put the card
    // in (or fetch and delete from) another folder and report that as done.
    if ((!addressFolder.empty() && !ftpChangeDir(addressFolder.c_str())) ||
        (!loom.folder.empty() && !ftpChangeDir(loom.folder.c_str()))) {
        ftpCloseConnection();
        return 0;
    }
    return 1;
}

int ftpPutToLoom(const LoomListRecord &loom, const char *localPath) {
    if (ftpConnectToLoom(loom, kFtpSend) != 1) return 0;
    const int r = ftpTransfer(localPath);
    ftpCloseConnection();
    if (!r && ftpLastFailure.kind == FtpFailureKind::SendCut && !loom.password.empty() && !cancelRequested) {
        // The loom hung up before it confirmed the card: a new connection
        // asks it how much of the card it holds, so the report can say.
        // (A loom whose password is typed is not asked twice.)
        const FtpFailure cut = ftpLastFailure;
        const std::string remote = baseName(localPath);
        unsigned int held = 0;
        bool told = false;
        if (ftpConnectToLoom(loom, kFtpSend) == 1) {
            WatchedExchange watched;
            told = FtpSize(remote.c_str(), &held, FTPLIB_IMAGE, handle) != 0;
        }
        ftpCloseConnection();
        ftpLastFailure = cut;
        if (told) {
            ftpLastFailure.bytes = held;
            ftpLastFailure.loomTold = true;
        }
    }
    return r;
}

namespace {

int getInto(const LoomListRecord &loom, const std::string &remote, const std::string &local) {
    if (!ftpRemoteNameSafe(remote)) {
        std::fprintf(stderr, "refused remote file name\n");
        return 0;
    }
    if (ftpConnectToLoom(loom, kFtpFetch) != 1) return 0;
    // The file is fetched under the remote name into a private folder and
    // then moved to the local path, so a broken transfer leaves nothing.
    std::string tmp = qbase::privateTempDir();
    int r = 0;
    if (!tmp.empty()) {
        tmp += "/fetch";
        mkdir(tmp.c_str(), 0700);
        const std::string part = tmp + "/" + remote;
        r = ftpTransfer(part.c_str());
        if (r && std::rename(part.c_str(), local.c_str()) != 0)
            r = qbase::copyFileAtomically(part, local, 0666 & ~umaskNow());
        unlink(part.c_str());
    }
    ftpCloseConnection();
    return r;
}

}  // namespace

int ftpGetFromLoom(const LoomListRecord &loom, const char *localPath) {
    return getInto(loom, baseName(localPath), localPath);
}

int ftpDeleteOnLoom(const LoomListRecord &loom, const std::string &name) {
    if (!ftpRemoteNameSafe(name) || ftpConnectToLoom(loom, kFtpDelete) != 1) return 0;
    const int r = ftpTransfer(name.c_str());
    ftpCloseConnection();
    return r ? 1 : 0;
}

std::string ftpListLoom(const LoomListRecord &loom, int *openResult) {
    const int r = ftpConnectToLoom(loom, kFtpFetch);
    if (openResult) *openResult = r;
    if (r != 1) return {};
    std::string path = qbase::makeTempFile("qFTPdir");
    if (path.empty()) std::perror(message(1330));
    WatchedExchange watched;
    if (!path.empty() && !FtpNlst(path.c_str(), nullptr, handle)) {
        std::printf("ftp error\n%s\n", lastResponse());
        unlink(path.c_str());
        path.clear();
    }
    ftpCloseConnection();
    return path;
}

bool ftpRemoteNameSafe(const std::string &name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::vector<std::string> readFtpListing(const std::string &path) {
    std::vector<std::string> names;
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) {
        std::printf("no ftp ls file!\n");
        return names;
    }
    char line[1000];
    while (names.size() < 10000 && std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {
            // Longer than a line may be: the whole line is dropped, not read on
            // as further names.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            std::printf("refused remote file name in the listing\n");
            continue;
        }
        if (len <= 2 || line[0] == '.') continue;
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
        if (!ftpRemoteNameSafe(line)) {
            std::printf("refused remote file name in the listing\n");
            continue;
        }
        names.emplace_back(line);
    }
    std::fclose(f);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

std::string serverLogFolder() {
    const char *base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/velmorServerLog-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return {};
    return dir;
}

int copyToServerLog(const char *name, const char *file, std::string &copyPath) {
    copyPath.clear();
    std::string dir = serverLogFolder();
    std::string stem = baseName(name ? name : "");
    if (!ftpRemoteNameSafe(stem)) stem = "file";
    if (dir.empty()) {
        std::perror(message(1330));
        return 0;
    }
    std::string path = dir + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror(message(1330));
        return 0;
    }
    close(fd);
    // Asked for earlier (files not made writable by others): the copy keeps
    // the source file's mode under the umask, not 0666, in a folder of the
    // user's own.
    struct stat st;
    const mode_t mode = stat(file, &st) == 0 ? (st.st_mode & 0777 & ~umaskNow()) : mode_t(0600);
    if (!qbase::copyFileAtomically(file, path, mode)) {
        unlink(path.c_str());
        return 0;
    }
    copyPath = path;
    return 1;
}

int gunzipInPlace(const std::string &gzPath, std::string *why) {
    if (gzPath.size() < 4 || gzPath.compare(gzPath.size() - 3, 3, ".gz") != 0) return 0;
    const std::string out = gzPath.substr(0, gzPath.size() - 3);
    const int fd = qbase::openRegularFile(gzPath);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return 0;
    }
    gzFile in = gzdopen(fd, "rb");
    if (!in) {
        close(fd);
        return 0;
    }
    const mode_t mode = st.st_mode & 0777;
    const int64_t limit = qbase::unpackLimit(st.st_size);
    qbase::AtomicFile file;
    FILE *f = file.open(out, mode);
    bool ok = f != nullptr;
    char buf[65536];
    int n = 0;
    int64_t total = 0;
    while (ok && (n = gzread(in, buf, sizeof buf)) > 0) {
        total += n;
        if (total > limit) {
            std::fprintf(stderr, "%s unpacks to more than %lld bytes: refused\n", gzPath.c_str(), (long long)limit);
            if (why) *why = gzPath + " unpacks to more than " + std::to_string(limit >> 20) + " MB";
            ok = false;
            break;
        }
        ok = std::fwrite(buf, 1, size_t(n), f) == size_t(n);
    }
    if (n < 0) ok = false;
    gzclose(in);
    if (!ok) {
        file.abort();
        return 0;
    }
    if (!file.commit()) return 0;
    unlink(gzPath.c_str());
    return 1;
}

// The customer lists' import (in the fabric library) fetches through here.
int fetchImportFile(const char *name, int viaFtp, std::string *report) {
    return copyAndUnpackImportFile(name, viaFtp, report);
}

int copyAndUnpackImportFile(const char *name, int viaFtp, std::string *report) {
    const std::string fileName = name ? name : "";
    if (!ftpRemoteNameSafe(fileName)) return 0;
    const std::string xmlFolder = folderOf(setupPath(SK_PATH_XML));
    const char *dirSetting = setupStr(SK_FTP_IMPORT_XML_DIR);
    const std::string dir = dirSetting ? dirSetting : "";
    if (!viaFtp) {
        if (dir.empty() || dir[0] != '/') return 0;
        const std::string src = dir + "/" + fileName;
        if (access(src.c_str(), R_OK) != 0) return 0;
        return qbase::copyFileAtomically(src, xmlFolder + "/" + fileName, 0666 & ~umaskNow()) ? 1 : 0;
    }
    const char *address = setupStr(SK_FTP_ADDRESS), *user = setupStr(SK_FTP_USERNAME), *pw = setupStr(SK_FTP_PASSWORD);
    if (!address || !*address || !user || !*user || !pw || !*pw) return 0;
    std::string local = xmlFolder + "/" + fileName;
    std::string logCopy;
    if (setupInt(SK_LOG_XML_SERVER) && access(local.c_str(), F_OK) == 0) copyToServerLog(fileName.c_str(), local.c_str(), logCopy);
    const bool gz = setupInt(SK_FTP_IMPORT_XML_GZIP) != 0;
    if (gz) local += ".gz";
    LoomListRecord login;
    login.address = loomHost(address);
    login.user = user;
    login.password = pw;
    login.folder = loomAddressFolder(address);
    if (setupInt(SK_FTP_IMPORT_XML) && !dir.empty()) login.folder = dir;
    const int passive = setupInt(SK_USE_PASSIVE_FTP_XML);
    int r = 0;
    ftpConnection.passive = passive;
    r = getInto(login, baseName(local), local);
    ftpConnection.passive = 0;
    explicit_bzero(login.password.data(), login.password.size());
    std::string why;
    // Mend: the packed file is unpacked in the process (zlib, with a bound on
    // what it unpacks to), not by GZIP_COMMAND= through the shell: the file
    // comes from the network, so an unbounded unpacking could fill the disk,
    // and its path pasted into a shell line could run commands. The setting
    // is therefore not used here.
    if (r && gz) r = gunzipInPlace(local, &why);
    if (!r) {
        if (report)
            *report = local + "\n" + message(755) + " " + address + " ... " + message(432) +
                      (why.empty() ? "" : "\n" + why);
        if (!logCopy.empty()) qbase::copyFileAtomically(logCopy, xmlFolder + "/" + fileName, 0666 & ~umaskNow());
        return 0;
    }
    return 1;
}
