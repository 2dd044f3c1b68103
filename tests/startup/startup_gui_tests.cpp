// Each of the three programs starts with no setup file, with the setup file
// the weaving program writes from its built-in values, and with a damaged one
// (random bytes after its first lines); shows its main window; and, closed as
// a window manager closes it, ends with status 0, leaving no temporary file,
// shared-memory segment or child process behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "qtest.h"
#include "qxvfb.h"

using namespace std::chrono_literals;

namespace {

enum class Setup { NoFile, Default, Damaged };

struct Case {
    const char *program;
    const char *mainTitle;  // the main window's name, as xdotool matches it
    Setup setup;
    // A file of the source tree named on the command line (null: none), and
    // the server's resolution in dots per inch (0: the suite's server).
    const char *startFile = nullptr;
    int dpi = 0;
};

std::string setupName(Setup s) { return s == Setup::NoFile ? "none" : s == Setup::Default ? "default" : "damaged"; }

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.program << " with setup file: " << setupName(c.setup);
    if (c.startFile) *os << ", started on " << c.startFile;
    if (c.dpi) *os << " at " << c.dpi << " dpi";
}

std::string xdo(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    qtest::run(argv, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string waitForWindow(const std::string &pattern, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::istringstream in(xdo({"search", "--onlyvisible", "--name", pattern}));
        std::string id;
        if (std::getline(in, id) && !id.empty()) return id;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// What a window manager sends when the user closes a window.
void sendDeleteWindow(const std::string &window) {
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(std::stoul(window));
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

// Everything below a folder, as relative names.
void listTree(const std::string &dir, const std::string &prefix, std::vector<std::string> *out) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        out->push_back(prefix + name);
        if (e->d_type == DT_DIR) listTree(dir + "/" + name, prefix + name + "/", out);
    }
    closedir(d);
}

// The shared-memory segments that `pid` created and that still exist.
std::vector<std::string> segmentsCreatedBy(pid_t pid) {
    std::vector<std::string> out;
    std::ifstream in("/proc/sysvipc/shm");
    std::string header;
    std::getline(in, header);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        long key, shmid, perms, size, cpid;
        if (f >> key >> shmid >> perms >> size >> cpid && cpid == pid) out.push_back(std::to_string(shmid));
    }
    return out;
}

// This test's own children that are still there, but the X servers.
std::vector<std::string> childrenOfThisTest(const std::set<pid_t> &servers) {
    std::vector<std::string> out;
    DIR *d = opendir("/proc");
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0 || servers.count(pid)) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream f(text.substr(close + 2));
        char state;
        long ppid;
        if (f >> state >> ppid && ppid == getpid() && state != 'Z') out.push_back(text.substr(0, close + 1));
    }
    closedir(d);
    return out;
}

// The default setup file: the weaving program's writer with its built-in values.
void writeDefaultSetup(const std::string &home) {
    const char *writer = std::getenv("Q_VELMOR_WRITER");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(qtest::run({writer, "--defaults", home}), 0);
    ASSERT_FALSE(qtest::readText(home + "/.velmor").empty());
}

// The default file's first lines, then random bytes (line ends, "#" and
// NULs among them).
void writeDamagedSetup(const std::string &home, unsigned seed) {
    writeDefaultSetup(home);
    std::istringstream in(qtest::readText(home + "/.velmor"));
    std::string kept;
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i) kept += line + "\n";
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(kept.begin(), kept.end());
    for (int i = 0; i < 4096; ++i) {
        const unsigned r = random();
        bytes.push_back(r % 17 == 0 ? '\n' : r % 23 == 0 ? '#' : r % 29 == 0 ? 0 : uint8_t(r >> 8));
    }
    ASSERT_TRUE(qtest::writeFile(home + "/.velmor", bytes));
}

class ProgramStartup : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // Children the programs leave behind come to this process.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        server = new qtest::XvfbServer({"-screen", "0", "1280x1024x24"});
        if (server->ok()) setenv("DISPLAY", server->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static qtest::XvfbServer *server;
};

qtest::XvfbServer *ProgramStartup::server = nullptr;

TEST_P(ProgramStartup, StartsShowsItsWindowAndClosesClean) {
    const Case c = GetParam();
    ASSERT_TRUE(server && server->ok());
    // A server of the case's own resolution, for this case only.
    std::unique_ptr<qtest::XvfbServer> own;
    if (c.dpi) {
        own = std::make_unique<qtest::XvfbServer>(
            std::vector<std::string>{"-screen", "0", "1280x1024x24", "-dpi", std::to_string(c.dpi)});
        ASSERT_TRUE(own->ok());
        setenv("DISPLAY", own->display().c_str(), 1);
    }
    qtest::Program p;
    qtest::TempDir tmp, runtime;
    if (c.setup == Setup::Default) {
        ASSERT_NO_FATAL_FAILURE(writeDefaultSetup(p.home.path()));
    }
    if (c.setup == Setup::Damaged) {
        ASSERT_NO_FATAL_FAILURE(writeDamagedSetup(p.home.path(), 7u + unsigned(c.program[0])));
    }
    setenv("TMPDIR", tmp.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::vector<std::string> argv{qtest::runDir() + "/bin/" + c.program};
    if (c.startFile) {
        // A copy in the home folder: what the program writes beside it stays there.
        const std::string name = std::string(c.startFile).substr(std::string(c.startFile).rfind('/') + 1);
        ASSERT_TRUE(qtest::writeFile(p.home.file(name), qtest::readText(qtest::sourceDir() + "/" + c.startFile)));
        argv.push_back(p.home.file(name));
    }
    p.start(argv);

    const std::string main = waitForWindow(c.mainTitle, 40s);
    ASSERT_FALSE(main.empty()) << c.program << " showed no main window\n" << p.out() << p.err();
    ASSERT_TRUE(p.running()) << p.out() << p.err();
    // Let the start-up's timers run once before the close.
    std::this_thread::sleep_for(1s);
    sendDeleteWindow(main);
    const int status = p.wait(20000);
    EXPECT_EQ(status, 0) << c.program << "\n" << p.out() << p.err();
    const pid_t pid = p.pid;

    std::this_thread::sleep_for(300ms);
    std::vector<std::string> left;
    listTree(tmp.path(), "", &left);
    // The paint program's brush folder (the user's own, mode 0700) stays for
    // the next run of the same user; nothing else.
    if (std::string(c.program) == "pictol")
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [](const std::string &f) { return f.rfind("pictolBrushes_", 0) == 0; }),
                   left.end());
    EXPECT_TRUE(left.empty()) << c.program << " left in the temporary folder: " << ::testing::PrintToString(left);
    EXPECT_TRUE(segmentsCreatedBy(pid).empty())
        << c.program << " left shared memory: " << ::testing::PrintToString(segmentsCreatedBy(pid));
    const std::vector<std::string> children = childrenOfThisTest({server->pid(), own ? own->pid() : -1});
    EXPECT_TRUE(children.empty()) << c.program << " left processes: " << ::testing::PrintToString(children);
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
    if (own) setenv("DISPLAY", server->display().c_str(), 1);
}

const Case kCases[] = {
    {"quillo", "^Quillmark: ", Setup::NoFile},   {"quillo", "^Quillmark: ", Setup::Default},
    {"quillo", "^Quillmark: ", Setup::Damaged}, {"mantel", "^Mantelora", Setup::NoFile},
    {"mantel", "^Mantelora", Setup::Default},   {"mantel", "^Mantelora", Setup::Damaged},
    {"pictol", "^Pictolume", Setup::NoFile},      {"pictol", "^Pictolume", Setup::Default},
    {"pictol", "^Pictolume", Setup::Damaged},
    // Started on a fabric: every window of the tree realized, none with an
    // X error (the test fails on any line of one in the program's output).
    {"quillo", "^Quillmark: ", Setup::Default, "tests/data/wif/converted/many color multiple treadles and zeros.wpo.wif",
     96},
    {"quillo", "^Quillmark: ", Setup::NoFile, "tests/data/wif/desired_basic_wif/two color liftplan.wif"},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStartup, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name = std::string(info.param.program) + "_" + setupName(info.param.setup);
                             if (info.param.startFile) name += "_on_a_fabric" + std::to_string(info.index);
                             if (info.param.dpi) name += "_" + std::to_string(info.param.dpi) + "dpi";
                             return name;
                         });

}  // namespace
