#include "qxvfb.h"
#include "qtest.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace qtest {

namespace {
int recordError(Display *dpy, XErrorEvent *ev) {
    char text[160] = "";
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    char where[120];
    snprintf(where, sizeof where, " in request %d.%d on resource 0x%lx (serial %lu)", ev->request_code,
             ev->minor_code, ev->resourceid, ev->serial);
    recordXError(std::string(text) + where);
    return 0;
}
}  // namespace

void checkXErrorsOfThisProcess() { XSetErrorHandler(recordError); }

bool useFixtureDisplay() {
    checkXErrorsOfThisProcess();
    const char *state = getenv("Q_XVFB_STATE");
    if (!state) return getenv("DISPLAY") != nullptr;
    std::ifstream in(state);
    std::string display;
    if (!std::getline(in, display) || display.empty()) return false;
    setenv("DISPLAY", display.c_str(), 1);
    return true;
}

namespace {
// Starts one Xvfb; its display (":N") in `display`, empty when the server
// ended or said nothing within 20 s (then it is reaped).
pid_t startXvfb(const std::vector<std::string> &options, std::string &display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The server ends with the test that started it, also when the test
        // crashes or is killed before the destructor runs.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        // -noreset: a server that resets whenever its last client leaves
        // refuses a client that connects during the reset.
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"};
        bool screen = false;
        for (const auto &o : options) screen = screen || o == "-screen";
        if (!screen) args.insert(args.end(), {"-screen", "0", "1280x1024x24"});
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    struct pollfd p{fds[0], POLLIN, 0};
    std::string num;
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        num += c;
    }
    close(fds[0]);
    if (num.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + num;
    return pid;
}
}  // namespace

XvfbServer::XvfbServer(const std::vector<std::string> &options) {
    checkXErrorsOfThisProcess();
    owner_ = getpid();
    for (int attempt = 0; attempt < 4 && pid_ < 0; ++attempt) pid_ = startXvfb(options, display_);
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0 && getpid() == owner_) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool useOwnDisplay(const std::vector<std::string> &options) {
    // Never destroyed before the process ends; the server goes with it.
    static XvfbServer *server = new XvfbServer(options);
    if (!server->ok()) return false;
    setenv("DISPLAY", server->display().c_str(), 1);
    return true;
}

}  // namespace qtest
