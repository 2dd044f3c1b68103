#include "qxvfb.h"
#include "qtest.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <regex.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <X11/keysym.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <thread>

namespace qtest {

// qtest.cpp's stand-in for xdotool's window search (set below).
extern int (*searchWindowsByName)(const std::vector<std::string> &argv, std::string *out);
extern int (*sendInputInProcess)(const std::vector<std::string> &argv);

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
        // -extension GLX: nothing here draws with OpenGL, and loading the
        // GL driver is about half of what a server's start costs.
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
                                      "-extension", "GLX"};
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

namespace {
int ignoreError(Display *, XErrorEvent *) { return 0; }

// The screen's pixels under the window, or false (then `fallback` tells
// whether the server's visual is one this reader does not take).
bool grabFromServer(const std::string &window, Raster &out, bool &fallback) {
    fallback = false;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    // A window that is gone or never was is no X error of the test's: the
    // caller learns it from the result, as from a failed screenshot program.
    XSync(dpy, False);
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(ignoreError);
    const Window root = DefaultRootWindow(dpy);
    Window target = root;
    if (window != "root") target = Window(std::strtoul(window.c_str(), nullptr, 0));
    bool ok = false;
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    if (target && XGetWindowAttributes(dpy, target, &a) && (target == root || a.map_state == IsViewable) &&
        XTranslateCoordinates(dpy, target, root, 0, 0, &x, &y, &child)) {
        const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + a.width, sw), y1 = std::min(y + a.height, sh);
        XWindowAttributes ra;
        XGetWindowAttributes(dpy, root, &ra);
        const Visual *v = ra.visual;
        if (v->c_class != TrueColor || v->red_mask != 0xff0000 || v->green_mask != 0xff00 || v->blue_mask != 0xff) {
            fallback = true;
        } else if (x1 > x0 && y1 > y0) {
            // From the window itself, as a screenshot program reads it: a
            // window with backing store gives its own pixels where others
            // cover it. Where the server refuses (a window not wholly on
            // the screen), the screen's pixels there.
            XImage *img = XGetImage(dpy, target, x0 - x, y0 - y, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes,
                                    ZPixmap);
            if (!img) img = XGetImage(dpy, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
            if (img) {
                out.width = x1 - x0;
                out.height = y1 - y0;
                out.channels = 3;
                out.maxval = 255;
                out.samples.resize(size_t(out.width) * out.height * 3);
                size_t k = 0;
                for (int j = 0; j < out.height; ++j)
                    for (int i = 0; i < out.width; ++i) {
                        const unsigned long p = XGetPixel(img, i, j);
                        out.samples[k++] = uint16_t((p >> 16) & 0xff);
                        out.samples[k++] = uint16_t((p >> 8) & 0xff);
                        out.samples[k++] = uint16_t(p & 0xff);
                    }
                XDestroyImage(img);
                ok = true;
            }
        }
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return ok;
}

void put32(std::string &s, uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char((v >> sh) & 0xff));
}

void pngChunk(std::string &png, const char *type, const std::string &data) {
    put32(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
}

std::string encodePng(const Raster &r) {
    std::string raw;
    raw.reserve(size_t(r.width * 3 + 1) * r.height);
    for (int y = 0; y < r.height; ++y) {
        raw.push_back('\0');  // no filter
        for (int i = 0; i < r.width * 3; ++i) raw.push_back(char(r.samples[size_t(y) * r.width * 3 + i]));
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
                  uLong(raw.size()), 1) != Z_OK)
        return "";
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, uint32_t(r.width));
    put32(header, uint32_t(r.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", packed);
    pngChunk(png, "IEND", "");
    return png;
}
}  // namespace

bool grabWindow(const std::string &window, Raster &out) {
    out = Raster();
    bool fallback = false;
    if (grabFromServer(window, out, fallback)) return true;
    if (!fallback) return false;
    // Another visual (a server of another depth): ImageMagick reads it.
    TempDir dir;
    return run({"import", "-window", window, "-depth", "8", "ppm:" + dir.file("shot.ppm")}) == 0 &&
           parsePnm(readFile(dir.file("shot.ppm")), out) && out.channels == 3;
}

bool saveWindow(const std::string &window, const std::string &path) {
    Raster r;
    if (!grabWindow(window, r)) return false;
    if (path.rfind("ppm:", 0) == 0) {
        std::string ppm = "P6\n" + std::to_string(r.width) + " " + std::to_string(r.height) + "\n255\n";
        ppm.reserve(ppm.size() + r.samples.size());
        for (uint16_t v : r.samples) ppm.push_back(char(v));
        return writeFile(path.substr(4), ppm);
    }
    const std::string png = encodePng(r);
    return !png.empty() && writeFile(path, png);
}

namespace {
// A window's name as xdotool matches it: WM_NAME as stored (not
// _NET_WM_NAME). Empty when it has none.
std::string windowName(Display *dpy, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, XA_WM_NAME, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8) name.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return name;
}

// Each level's matches before the levels below, as xdotool walks the tree.
void findWindows(Display *dpy, Window parent, const regex_t &pattern, bool onlyVisible, std::string &out,
                 int &found) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        if (onlyVisible) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
        }
        if (regexec(&pattern, windowName(dpy, children[i]).c_str(), 0, nullptr, 0) == 0) {
            out += std::to_string(children[i]) + "\n";
            ++found;
        }
    }
    for (unsigned i = 0; i < count; ++i) findWindows(dpy, children[i], pattern, onlyVisible, out, found);
    if (children) XFree(children);
}

// "xdotool search [--onlyvisible] --name PATTERN": the pattern an extended
// regular expression, case ignored; the windows' ids in decimal, one a line;
// status 1 when none matches. Other searches are left to xdotool.
int searchByName(const std::vector<std::string> &argv, std::string *out) {
    bool onlyVisible = false;
    size_t i = 2;
    if (i < argv.size() && argv[i] == "--onlyvisible") onlyVisible = true, ++i;
    if (argv.size() != i + 2 || argv[i] != "--name") return -1;
    regex_t pattern;
    if (regcomp(&pattern, argv[i + 1].c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) return -1;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        regfree(&pattern);
        return -1;
    }
    // Another program's window may go while it is looked at: no X error of
    // the test's.
    XSync(dpy, False);
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(ignoreError);
    std::string found;
    int count = 0;
    findWindows(dpy, DefaultRootWindow(dpy), pattern, onlyVisible, found, count);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    regfree(&pattern);
    if (out) *out = found;
    return count ? 0 : 1;
}

[[maybe_unused]] const bool searchesInProcess = (searchWindowsByName = searchByName, true);

// ---- xdotool's input commands, through the server's XTEST extension ----
// The same requests xdotool sends for a command without --window, so the
// programs under test see the same events. Anything beyond the plain forms
// below (other options, a key the keyboard map lacks, a character outside
// ASCII) is left to xdotool as a whole, before anything is sent.

struct XTestCalls {
    int (*key)(Display *, unsigned, int, unsigned long) = nullptr;
    int (*button)(Display *, unsigned, int, unsigned long) = nullptr;
    int (*motion)(Display *, int, int, int, unsigned long) = nullptr;
};

const XTestCalls *xtestCalls() {
    static XTestCalls calls;
    static const bool loaded = [] {
        void *lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        calls.key = reinterpret_cast<decltype(calls.key)>(dlsym(lib, "XTestFakeKeyEvent"));
        calls.button = reinterpret_cast<decltype(calls.button)>(dlsym(lib, "XTestFakeButtonEvent"));
        calls.motion = reinterpret_cast<decltype(calls.motion)>(dlsym(lib, "XTestFakeMotionEvent"));
        return calls.key && calls.button && calls.motion;
    }();
    return loaded ? &calls : nullptr;
}

// One step: a key (with the Shift its keysym needs) pressed and/or
// released, a button, a move, or a pause.
struct InputStep {
    enum Kind { Key, Button, Move, Pause } kind;
    unsigned code = 0;
    bool press = false;
    int x = 0, y = 0, ms = 0;
};

class KeyMap {
public:
    explicit KeyMap(Display *dpy) {
        XDisplayKeycodes(dpy, &min_, &max_);
        syms_ = XGetKeyboardMapping(dpy, KeyCode(min_), max_ - min_ + 1, &per_);
    }
    ~KeyMap() {
        if (syms_) XFree(syms_);
    }
    KeyMap(const KeyMap &) = delete;
    KeyMap &operator=(const KeyMap &) = delete;
    // The first key (in key code order) that gives `sym` in the first
    // group, unshifted or shifted, as xdotool picks it.
    bool find(KeySym sym, unsigned &code, bool &shift) const {
        if (!syms_ || sym == NoSymbol) return false;
        for (int c = min_; c <= max_; ++c)
            for (int level = 0; level < 2 && level < per_; ++level)
                if (syms_[(c - min_) * per_ + level] == sym) {
                    code = unsigned(c);
                    shift = level == 1;
                    return true;
                }
        return false;
    }

private:
    int min_ = 0, max_ = 0, per_ = 0;
    KeySym *syms_ = nullptr;
};

// xdotool's key names: keysym names, and a few short names of modifiers.
KeySym keysymNamed(const std::string &name) {
    static const std::pair<const char *, const char *> aliases[] = {
        {"alt", "Alt_L"}, {"ctrl", "Control_L"}, {"control", "Control_L"},
        {"meta", "Meta_L"}, {"super", "Super_L"}, {"shift", "Shift_L"}};
    for (const auto &[alias, real] : aliases)
        if (strcasecmp(name.c_str(), alias) == 0) return XStringToKeysym(real);
    return XStringToKeysym(name.c_str());
}

bool number(const std::string &s, int &v) {
    if (s.empty() || s.size() > 9) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    v = std::atoi(s.c_str());
    return true;
}

// The keys of one xdotool key sequence ("ctrl+shift+Tab"), pressed and
// released in their order, as xdotool does; the Shift a keysym needs is
// pressed before its key and released before it too. False when one cannot
// be typed on this keyboard.
bool keySequence(const KeyMap &map, const std::vector<KeySym> &syms, bool press, bool release, int delayMs,
                 std::vector<InputStep> &steps) {
    unsigned shiftCode = 0;
    bool ignored = false;
    const bool haveShift = map.find(XK_Shift_L, shiftCode, ignored);
    std::vector<std::pair<unsigned, bool>> keys;
    for (KeySym sym : syms) {
        unsigned code = 0;
        bool shift = false;
        if (!map.find(sym, code, shift) || (shift && !haveShift)) return false;
        keys.emplace_back(code, shift);
    }
    if (press) {
        for (const auto &[code, shift] : keys) {
            if (shift) steps.push_back({InputStep::Key, shiftCode, true});
            steps.push_back({InputStep::Key, code, true});
        }
        steps.push_back({InputStep::Pause, 0, false, 0, 0, delayMs / 2});
    }
    if (release) {
        for (const auto &[code, shift] : keys) {
            if (shift) steps.push_back({InputStep::Key, shiftCode, false});
            steps.push_back({InputStep::Key, code, false});
        }
        steps.push_back({InputStep::Pause, 0, false, 0, 0, delayMs / 2});
    }
    return true;
}

// The steps of a command line ("xdotool mousemove X Y click 1", "xdotool key
// --delay 60 Return", ...); false when xdotool is to run it.
bool inputSteps(const KeyMap &map, const std::vector<std::string> &argv, std::vector<InputStep> &steps) {
    size_t i = 1;
    if (i >= argv.size()) return false;
    while (i < argv.size()) {
        const std::string command = argv[i++];
        if (command == "mousemove") {
            if (i < argv.size() && argv[i] == "--sync") ++i;  // the server has moved it when the move is synced
            InputStep move{InputStep::Move};
            if (i + 2 > argv.size() || !number(argv[i], move.x) || !number(argv[i + 1], move.y) || move.x < 0 ||
                move.y < 0)
                return false;
            i += 2;
            steps.push_back(move);
        } else if (command == "click" || command == "mousedown" || command == "mouseup") {
            int button = 0;
            if (i >= argv.size() || !number(argv[i], button) || button < 1 || button > 9) return false;
            ++i;
            if (command != "mouseup") steps.push_back({InputStep::Button, unsigned(button), true});
            if (command == "click") steps.push_back({InputStep::Pause, 0, false, 0, 0, 12});
            if (command != "mousedown") steps.push_back({InputStep::Button, unsigned(button), false});
        } else if (command == "key" || command == "keydown" || command == "keyup" || command == "type") {
            int delay = 12;
            if (i + 1 < argv.size() && argv[i] == "--delay") {
                if (!number(argv[i + 1], delay) || delay < 0) return false;
                i += 2;
            }
            if (i >= argv.size()) return false;
            for (; i < argv.size(); ++i) {
                const std::string &word = argv[i];
                if (command == "type") {
                    for (char c : word) {
                        KeySym sym = NoSymbol;
                        if (c == '\t') sym = XK_Tab;  // (a line break is xdotool's own)
                        else if (c >= 0x20 && c < 0x7f) sym = KeySym(c);  // Latin-1 keysyms are the characters
                        if (!keySequence(map, {sym}, true, true, delay, steps)) return false;
                    }
                    continue;
                }
                if (word.rfind("--", 0) == 0) return false;
                std::vector<KeySym> syms;
                size_t start = 0;
                for (;;) {
                    const size_t plus = word.find('+', start + 1);  // "plus" alone and "ctrl++" name the key
                    const std::string name = word.substr(start, plus == std::string::npos ? plus : plus - start);
                    const KeySym sym = keysymNamed(name);
                    if (sym == NoSymbol) return false;
                    syms.push_back(sym);
                    if (plus == std::string::npos) break;
                    start = plus + 1;
                    if (start >= word.size()) return false;
                }
                // A chord with a modifier ("alt+s") stays xdotool's: a menu
                // accelerator missed it when sent from here.
                if (syms.size() > 1) return false;
                if (!keySequence(map, syms, command != "keyup", command != "keydown", delay, steps)) return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

int sendInput(const std::vector<std::string> &argv) {
    const XTestCalls *xt = xtestCalls();
    if (!xt) return -1;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return -1;
    std::vector<InputStep> steps;
    bool ok = false;
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(dpy, "XTEST", &opcode, &event, &error)) {
        const KeyMap map(dpy);
        ok = inputSteps(map, argv, steps);
    }
    if (!ok) {
        XCloseDisplay(dpy);
        return -1;
    }
    for (const InputStep &s : steps) {
        switch (s.kind) {
            case InputStep::Key: xt->key(dpy, s.code, s.press, CurrentTime); break;
            case InputStep::Button: xt->button(dpy, s.code, s.press, CurrentTime); break;
            case InputStep::Move: xt->motion(dpy, DefaultScreen(dpy), s.x, s.y, CurrentTime); break;
            case InputStep::Pause:
                XSync(dpy, False);
                if (s.ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
        }
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}

[[maybe_unused]] const bool inputInProcess = (sendInputInProcess = sendInput, true);
}  // namespace

bool useOwnDisplay(const std::vector<std::string> &options) {
    // Never destroyed before the process ends; the server goes with it.
    static XvfbServer *server = new XvfbServer(options);
    if (!server->ok()) return false;
    setenv("DISPLAY", server->display().c_str(), 1);
    return true;
}

}  // namespace qtest
