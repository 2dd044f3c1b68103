// Every entry of every menu of quillo, walked in one running program on a
// fabric with a weave, thread colours and a design image: the menu bars of
// all windows and the option menus, found in the live widget tree (cascades
// followed into their pulldowns), each entry activated through its own
// callbacks as a click would. After each entry the walk compares what a
// person would see and what the program keeps: the windows shown, the
// message boxes and their texts, the files in the home folder, the
// fabric-modified flag and a digest of the fabric, the weave, the design
// image, the settings and the pictures of the windows shown. Every entry
// must do something or refuse with a message of the program's own; new
// windows and message boxes are closed again before the next entry, and the
// fixture is read again after an entry changed it. An entry of the main
// window that did nothing is tried once more with the weave editor open. The
// walk waits for the program's short time-outs, not for fixed spans. An entry
// that has work only in a state the fixture lacks (another fabric open, an
// RGB design, the mask on ...) gets that state first, as a person would make
// it. Option menus in rows that their window hides are reached as a person
// reaches them: through the window's own option menus, toggles and tabs, a
// count typed, or the command that opened the window; menus that stay hidden
// are listed as skipped. The list of entries with their outcomes goes to
// build/tests/quillo_menu_walk.txt; an entry that does nothing fails the test.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

// After gtest: the X headers define None.
#include "browse/fabric_browse_sort.h"
#include "image_browser/image_browse.h"
#include "fabric/browse_hooks.h"
#include "fabric/conversion_settings.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/header_footer.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "motifc/tabbook.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "simulation/view/fabric_view.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/random_weave.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include <X11/IntrinsicP.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <Xm/XmAll.h>

extern uint8_t fabricModified;

// The bell is one way of refusing; the walk counts its rings and lets it
// ring as before.
static int bellsRung = 0;
extern "C" int XBell(Display *dpy, int percent) {
    ++bellsRung;
    using Bell = int (*)(Display *, int);
    static Bell real = reinterpret_cast<Bell>(dlsym(RTLD_NEXT, "XBell"));
    return real ? real(dpy, percent) : 0;
}

// The program's time-outs. The walk waits for the short ones (work handed
// to a time-out, at most 300 ms ahead) and no longer; the tooltips' and
// reapers' time-outs of a second and more are no work of an entry.
namespace {
struct PendingTimer {
    XtTimerCallbackProc proc;
    XtPointer closure;
    std::chrono::steady_clock::time_point due;
    bool isShort;
};
std::map<XtIntervalId, PendingTimer *> &pendingTimers() {
    static std::map<XtIntervalId, PendingTimer *> timers;
    return timers;
}
void timerRan(XtPointer closure, XtIntervalId *id) {
    const PendingTimer timer = *static_cast<PendingTimer *>(closure);
    delete static_cast<PendingTimer *>(closure);
    pendingTimers().erase(*id);
    timer.proc(timer.closure, id);
}
}  // namespace

extern "C" XtIntervalId XtAppAddTimeOut(XtAppContext app, unsigned long interval, XtTimerCallbackProc proc,
                                        XtPointer closure) {
    using Add = XtIntervalId (*)(XtAppContext, unsigned long, XtTimerCallbackProc, XtPointer);
    static Add real = reinterpret_cast<Add>(dlsym(RTLD_NEXT, "XtAppAddTimeOut"));
    auto *timer = new PendingTimer{proc, closure, std::chrono::steady_clock::now() + std::chrono::milliseconds(interval),
                                   interval <= 300};
    const XtIntervalId id = real(app, interval, timerRan, timer);
    pendingTimers()[id] = timer;
    return id;
}

extern "C" void XtRemoveTimeOut(XtIntervalId id) {
    using Remove = void (*)(XtIntervalId);
    static Remove real = reinterpret_cast<Remove>(dlsym(RTLD_NEXT, "XtRemoveTimeOut"));
    auto it = pendingTimers().find(id);
    if (it != pendingTimers().end()) {
        delete it->second;
        pendingTimers().erase(it);
    }
    real(id);
}

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath, fabricPath;

// ---- the widget tree ---------------------------------------------------------

void eachWidget(Widget w, const std::function<void(Widget)> &f) {
    if (!w || w->core.being_destroyed) return;
    f(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        std::vector<Widget> kids(c->composite.children, c->composite.children + c->composite.num_children);
        for (Widget k : kids) eachWidget(k, f);
    }
    if (!XtIsWidget(w)) return;  // gadgets have no pop-ups
    std::vector<Widget> popups(w->core.popup_list, w->core.popup_list + w->core.num_popups);
    for (Widget p : popups) eachWidget(p, f);
}

bool viewable(Widget shell) {
    if (!shell || !XtIsRealized(shell)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) && a.map_state == IsViewable;
}

// The text of a compound string on one line: its line breaks and tabs (which
// an unparse without a parse table drops) become blanks.
std::string xmText(XmString s) {
    std::string out;
    XmStringContext context = nullptr;
    if (!s || !XmStringInitContext(&context, s)) return out;
    unsigned int length = 0;
    XtPointer value = nullptr;
    for (XmStringComponentType type; (type = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END;) {
        if ((type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
            out.append(static_cast<const char *>(value), length);
        else if (type == XmSTRING_COMPONENT_SEPARATOR || type == XmSTRING_COMPONENT_TAB)
            out += ' ';
        XtFree(static_cast<char *>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    for (char &c : out)
        if (c == '\n' || c == '\t') c = ' ';
    return out;
}

std::string labelOf(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    std::string t = xmText(s);
    XmStringFree(s);
    if (t.empty()) t = XtName(w);
    return t;
}

std::string titleOf(Widget shell) {
    if (shell == topLevel) return "main window";
    char *title = nullptr;
    if (XtIsWMShell(shell)) XtVaGetValues(shell, XmNtitle, &title, nullptr);
    std::string t = title && *title ? title : "";
    const Widget child = XtIsComposite(shell) && reinterpret_cast<CompositeWidget>(shell)->composite.num_children
                             ? reinterpret_cast<CompositeWidget>(shell)->composite.children[0]
                             : shell;
    return t + " (" + XtName(child) + ")";
}

bool isPush(Widget w) { return XmIsPushButton(w) || XmIsPushButtonGadget(w); }
bool isToggle(Widget w) { return XmIsToggleButton(w) || XmIsToggleButtonGadget(w); }
bool isCascade(Widget w) { return XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w); }

unsigned char menuType(Widget w) {
    unsigned char type = XmWORK_AREA;
    XtVaGetValues(w, XmNrowColumnType, &type, nullptr);
    return type;
}

// Managed up to its shell: a person can reach it once its window is shown.
bool reachable(Widget w) {
    for (Widget p = w; p && !XtIsShell(p) && !XtIsShell(XtParent(p)); p = XtParent(p))
        if (!XtIsManaged(p)) return false;
    return true;
}

// ---- what a person sees and what the program keeps ---------------------------

std::set<Widget> destroyed;
void noteDestroyed(Widget w, XtPointer, XtPointer) { destroyed.insert(w); }

std::set<Widget> allShells() {
    std::set<Widget> s;
    eachWidget(topLevel, [&](Widget w) {
        if (XtIsShell(w) && !XmIsMenuShell(w) && w != tipShell) s.insert(w);
    });
    return s;
}

std::set<Widget> shownShells(const std::set<Widget> &shells) {
    std::set<Widget> s;
    for (Widget w : shells)
        if (!destroyed.count(w) && viewable(w)) s.insert(w);
    return s;
}

// The message boxes of the program (found once the windows are made).
std::vector<Widget> messageBoxes;

// Message boxes shown, with their texts.
std::map<Widget, std::string> shownMessages() {
    std::map<Widget, std::string> m;
    for (Widget w : messageBoxes) {
        if (destroyed.count(w) || !XtIsManaged(w) || !viewable(shellOf(w))) continue;
        XmString s = nullptr;
        XtVaGetValues(w, XmNmessageString, &s, nullptr);
        m[w] = xmText(s);
        XmStringFree(s);
    }
    if (Widget t = slot(kSlotTextDialog); t && XtIsManaged(t) && viewable(shellOf(t)) && !m.count(t)) {
        char *text = slot(kSlotTextDialogText) ? XmTextGetString(slot(kSlotTextDialogText)) : nullptr;
        m[t] = text ? std::string(text).substr(0, 120) : "";
        XtFree(text);
    }
    return m;
}

struct FileMark {
    long long mtime;
    long long size;
    bool operator==(const FileMark &) const = default;
};
std::map<std::string, FileMark> filesUnder(const std::string &root) {
    std::map<std::string, FileMark> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        const std::string p = it->path().string();
        if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string name = it->path().filename().string();
        if (name == "report" || name == "out" || name == "err") continue;
        files[p] = {st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
    }
    return files;
}

uint64_t fnv(const void *data, size_t n, uint64_t h = 1469598103934665603ULL) {
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}
uint64_t fnv(const std::string &s, uint64_t h = 1469598103934665603ULL) { return fnv(s.data(), s.size(), h); }

std::string memText(const std::function<void(FILE *)> &write) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    if (!f) return "";
    write(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

// The picture of a shown window as the screen shows it.
uint64_t pictureOf(Widget shell) {
    Display *dpy = XtDisplay(shell);
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, XtWindow(shell), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    // Only the part on the screen can be read.
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    const int left = std::max(0, -x), top = std::max(0, -y);
    const int right = std::min(int(w), sw - x), bottom = std::min(int(h), sh - y);
    if (right <= left || bottom <= top) return 0;
    // Through shared memory: the plain request is slow for pictures this
    // large.
    static XImage *img = nullptr;
    static XShmSegmentInfo seg{};
    if (!img) {
        img = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), unsigned(DefaultDepth(dpy, DefaultScreen(dpy))),
                              ZPixmap, nullptr, &seg, unsigned(sw), unsigned(sh));
        seg.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height), IPC_CREAT | 0600);
        seg.shmaddr = img->data = static_cast<char *>(shmat(seg.shmid, nullptr, 0));
        seg.readOnly = False;
        XShmAttach(dpy, &seg);
        XSync(dpy, False);
        shmctl(seg.shmid, IPC_RMID, nullptr);
    }
    const int iw = img->width, ih = img->height;
    img->width = right - left;
    img->height = bottom - top;
    const bool got = XShmGetImage(dpy, DefaultRootWindow(dpy), img, x + left, y + top, AllPlanes);
    img->width = iw;
    img->height = ih;
    if (!got) return 0;
    // A word at a time: the pictures are large.
    // The server writes the rows packed at the width asked for.
    const size_t words = size_t(right - left) * size_t(img->bits_per_pixel / 8) * size_t(bottom - top) / 8;
    uint64_t hash = 1469598103934665603ULL;
    for (size_t i = 0; i < words; ++i) {
        uint64_t word;
        std::memcpy(&word, img->data + i * 8, 8);
        hash = (hash ^ word) * 1099511628211ULL;
    }
    return hash;
}

struct State {
    std::set<Widget> shells;
    std::map<Widget, std::string> messages;
    std::map<std::string, FileMark> files;
    int modified = 0;
    uint64_t fabric = 0, weave = 0, design = 0, settings = 0, jacquard = 0, tools = 0;
    std::map<Widget, uint64_t> pictures;
    int bells = 0;
};

std::set<Widget> everyShell;
std::string home;

// `watched`: the windows whose pictures are compared (the main window and
// the window of the menu).
State capture(const std::set<Widget> &watched) {
    State s;
    s.shells = shownShells(everyShell);
    s.messages = shownMessages();
    s.files = filesUnder(home);
    s.modified = fabricModified;
    s.fabric = fnv(memText([](FILE *f) { writeFabricFile(f); }));
    // The weave with the editor's selection and marks.
    std::string marks;
    if (floatMarks.bits) marks.assign(reinterpret_cast<const char *>(floatMarks.bits),
                                      size_t(floatMarks.bytesPerRow) * size_t(floatMarks.capHeight));
    const WeaveDraftState &ws = weaveState;
    s.weave = fnv(weaveRows() + " selection " + std::to_string(ws.weaveEditState) + " " +
                  std::to_string(ws.selectionCorners[0]) + " " + std::to_string(ws.selectionCorners[1]) + " " +
                  std::to_string(ws.selectionCorners[2]) + " " + std::to_string(ws.selectionCorners[3]) + " marks " +
                  std::to_string(showFloatMarks) + " " + marks);
    s.design = fnv(designImage.pixels.data(), designImage.pixels.size(),
                   fnv(std::to_string(designImage.width) + "x" + std::to_string(designImage.height)));
    // The settings as they are held (writing the setup file would apply
    // them again).
    uint64_t h = fnv("settings");
    for (int k = 0; k < SK_COUNT; ++k) {
        const SetupValue &v = setupValues[k];
        h = fnv(v.i, sizeof v.i, fnv(v.r, sizeof v.r, fnv(v.path, h)));
        if (v.s) h = fnv(std::string(v.s), h);
    }
    s.settings = h;
    // The jacquard window's own state: the conversion settings (also when
    // the fabric file leaves them out), the sizes of the weave to make, the
    // zoom, and the header and footer of the card files.
    const DesignImage &im = designImage;
    const JacquardImageView &view = jacquardImageView;
    const HeaderFooterSettings &hf = headerFooter;
    std::ostringstream j;
    j << im.jacquardWeaveWidth << ' ' << im.jacquardWeaveHeight << ' ' << im.divisionX << ' ' << im.divisionY << ' '
      << im.mulX << ' ' << im.mulY << ' ' << im.currentColor << " zoom " << view.zoom << ' ' << view.fitToWindow
      << " hf " << hf.mode << ' ' << hf.footerAsHeader << " shift " << randomShiftVariant << " stripes "
      << stripeSide << ' ' << stripeCopyColors;
    for (int i = 0; i < 2; ++i) j << ' ' << hf.placement[i] << ' ' << hf.alignment[i] << ' ' << hf.direction[i];
    s.jacquard = fnv(j.str() + memText([](FILE *f) { writeConversionSettings(f); }));
    // The settings of the tool windows that live only while the program
    // runs (the random weave generator, the browsers' filters, the loom's
    // heddles and the loom layout's selvedge shuffle, the fabric page's
    // three fabrics) and the units of the mixed system, written to the setup file
    // only when it is saved.
    std::ostringstream t;
    const RandomWeaveSettings &rw = randomWeave;
    t << rw.shapeMode << ' ' << rw.allSlots << ' ' << rw.weftSide << ' ' << rw.bothSides << ' ' << rw.selfAvoid << ' '
      << rw.useColors << ' ' << rw.keepGroups << ' ' << rw.joinGroup;
    for (int k = 0; k < 6; ++k) t << ' ' << rw.shapeTypes[k] << ' ' << rw.shapeOps[k] << ' ' << rw.threadOps[k];
    const FabricSortFilter &ff = fabricSortFilter;
    t << " fabric filter " << ff.sameAsCurrent << ' ' << ff.allEqual;
    for (const FabricFilterRule &r : ff.rules) t << ' ' << r.field << ' ' << r.op << ' ' << r.value;
    for (int v : ff.same) t << ' ' << v;
    for (int v : ff.triState) t << ' ' << v;
    t << " image filter " << imageBrowse.colourChoice << ' ' << imageBrowse.formatFilter;
    for (const auto &r : imageBrowse.rules) t << ' ' << r.attribute << ' ' << r.relation << ' ' << r.value;
    t << " heddles " << loomOutputState.heddleType << " shuffle " << loomLayout.selvedgeShuffle << " three fabrics " << threeFabrics << " forced "
      << forcedFabricPaths[1] << ' ' << forcedFabricPaths[2] << " keep phase " << keepRepeatPhase << " mixed units";
    for (unsigned char g : mixedUnitGroups) t << ' ' << int(g);
    s.tools = fnv(t.str());
    for (Widget w : s.shells)
        if (watched.count(w)) s.pictures[w] = pictureOf(w);
    s.bells = bellsRung;
    return s;
}

// What changed from `a` to `b`, as words; empty when nothing did.
std::vector<std::string> effects(const State &a, const State &b) {
    std::vector<std::string> e;
    for (Widget w : a.shells)
        if (!b.shells.count(w)) e.push_back("window closed: " + titleOf(w));
    for (const auto &[w, text] : b.messages) {
        auto it = a.messages.find(w);
        if (it == a.messages.end() || it->second != text) e.push_back("message: " + text);
    }
    for (Widget w : b.shells)
        if (!a.shells.count(w)) {
            bool message = false;
            for (const auto &m : b.messages) message |= shellOf(m.first) == w;
            if (!message) e.push_back("window shown: " + titleOf(w));
        }
    for (const auto &[path, mark] : b.files) {
        auto it = a.files.find(path);
        if (it == a.files.end() || !(it->second == mark)) e.push_back("file written: " + path.substr(home.size() + 1));
    }
    for (const auto &[path, mark] : a.files)
        if (!b.files.count(path)) e.push_back("file removed: " + path.substr(home.size() + 1));
    if (a.modified != b.modified) e.push_back("modified flag " + std::to_string(b.modified));
    if (a.fabric != b.fabric) e.push_back("fabric changed");
    if (a.weave != b.weave) e.push_back("weave changed");
    if (a.design != b.design) e.push_back("design image changed");
    if (a.settings != b.settings) e.push_back("settings changed");
    if (a.jacquard != b.jacquard) e.push_back("jacquard settings changed");
    if (a.tools != b.tools) e.push_back("tool settings changed");
    for (const auto &[w, pic] : b.pictures) {
        auto it = a.pictures.find(w);
        if (it != a.pictures.end() && it->second != pic) e.push_back("redrawn: " + titleOf(w));
    }
    if (b.bells > a.bells) e.push_back("bell");
    return e;
}

// Runs the program until it is quiet: no events, none on their way from the
// server, and no time-out due within `soon` (work handed to a short
// time-out runs); at most `most`. A run that reached the cap is counted.
int settleCaps = 0;
void settle(std::chrono::milliseconds most = 1500ms, std::chrono::milliseconds soon = 300ms) {
    XtAppContext app = XtWidgetToApplicationContext(topLevel);
    Display *dpy = XtDisplay(topLevel);
    const auto start = std::chrono::steady_clock::now(), end = start + most;
    auto quietSince = start;
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
        XSync(dpy, False);
        if (XtAppPending(app)) {
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
            quietSince = std::chrono::steady_clock::now();
            continue;
        }
        auto due = end;
        for (const auto &[id, timer] : pendingTimers())
            if (timer->isShort) due = std::min(due, timer->due);
        if (due <= now + soon) {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now + 1ms, 20ms));
            quietSince = std::chrono::steady_clock::now();
            continue;
        }
        if (now - quietSince >= 8ms) return;
        std::this_thread::sleep_for(2ms);
    }
    ++settleCaps;
}

// Closes what the entry opened: message boxes and dialogs unmanaged, other
// windows taken down.
void closeNew(const State &before, const std::set<Widget> &keep) {
    for (int round = 0; round < 3; ++round) {
        bool open = !shownMessages().empty();
        for (Widget s : shownShells(everyShell)) open |= !before.shells.count(s) && !keep.count(s);
        if (!open) return;
        for (const auto &[w, text] : shownMessages())
            if (!before.messages.count(w)) XtUnmanageChild(w);
        for (Widget s : shownShells(everyShell)) {
            if (before.shells.count(s) || keep.count(s)) continue;
            if (XmIsDialogShell(s)) {
                CompositeWidget c = reinterpret_cast<CompositeWidget>(s);
                for (Cardinal i = 0; i < c->composite.num_children; ++i) XtUnmanageChild(c->composite.children[i]);
            } else {
                XtPopdown(s);
                if (viewable(s)) XUnmapWindow(XtDisplay(s), XtWindow(s));
            }
        }
        settle();
    }
}

// ---- the entries -------------------------------------------------------------

struct Entry {
    Widget w;
    std::string path;
    Widget owner;         // the shell of the menu bar or option menu
    Widget optionMenu;    // the option menu the entry belongs to, if any
};

// Entries a walk must not run, and why.
std::string skipReason(Widget w) {
    const std::string name = XtName(w);
    if (name == "quitEntry") return "ends the program";
    return "";
}

bool radioEntry(Widget w) {
    Boolean radio = False;
    XtVaGetValues(XtParent(w), XmNradioBehavior, &radio, nullptr);
    return isToggle(w) && radio;
}


// The entries below a menu row column, cascades followed (their cascading
// callbacks first, as posting the menu runs them).
void collect(Widget menu, const std::string &path, Widget owner, Widget option, std::vector<Entry> &out,
             std::set<Widget> &seenMenus) {
    if (!menu || seenMenus.count(menu)) return;
    seenMenus.insert(menu);
    CompositeWidget c = reinterpret_cast<CompositeWidget>(menu);
    std::vector<Widget> kids(c->composite.children, c->composite.children + c->composite.num_children);
    for (Widget k : kids) {
        if (!XtIsManaged(k)) continue;
        const std::string p = path + " > " + labelOf(k);
        if (isCascade(k)) {
            XmAnyCallbackStruct cbs{XmCR_CASCADING, nullptr};
            XtCallCallbacks(k, XmNcascadingCallback, &cbs);
            Widget sub = nullptr;
            XtVaGetValues(k, XmNsubMenuId, &sub, nullptr);
            collect(sub, p, owner, option, out, seenMenus);
        } else if (isPush(k) || isToggle(k)) {
            out.push_back({k, p, owner, option});
        }
    }
}


void activate(const Entry &e) {
    Widget w = e.w;
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = XtDisplay(topLevel);
    ev.xbutton.window = XtWindow(e.owner);
    ev.xbutton.button = Button1;
    ev.xbutton.time = XtLastTimestampProcessed(XtDisplay(topLevel));
    if (e.optionMenu) XtVaSetValues(e.optionMenu, XmNmenuHistory, w, nullptr);
    if (isToggle(w)) {
        XmToggleButtonCallbackStruct cbs{};
        cbs.reason = XmCR_VALUE_CHANGED;
        cbs.event = &ev;
        cbs.set = XmToggleButtonGetState(w) ? XmUNSET : XmSET;
        XmToggleButtonSetState(w, cbs.set == XmSET, False);
        XtCallCallbacks(w, XmNvalueChangedCallback, &cbs);
        // A radio group's other entries go off as a click would turn them.
        Widget parent = XtParent(w);
        Boolean radio = False;
        XtVaGetValues(parent, XmNradioBehavior, &radio, nullptr);
        if (radio && cbs.set == XmSET) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(parent);
            for (Cardinal i = 0; i < c->composite.num_children; ++i) {
                Widget k = c->composite.children[i];
                if (k != w && isToggle(k) && XmToggleButtonGetState(k)) XmToggleButtonSetState(k, False, True);
            }
        }
    } else {
        XmPushButtonCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        cbs.event = &ev;
        cbs.click_count = 1;
        XtCallCallbacks(w, XmNactivateCallback, &cbs);
    }
}

bool isChosen(const Entry &e) { return radioEntry(e.w) && XmToggleButtonGetState(e.w); }

// "outcome<TAB>what changed" of one entry.
std::string outcomeOf(const State &before, const State &after) {
    const std::vector<std::string> what = effects(before, after);
    std::string detail;
    for (const std::string &x : what) detail += (detail.empty() ? "" : "; ") + x;
    auto has = [&](const char *prefix) {
        return std::any_of(what.begin(), what.end(), [&](const std::string &x) { return x.rfind(prefix, 0) == 0; });
    };
    std::string outcome = "nothing";
    if (has("message: ")) {
        outcome = "message";
        for (const std::string &x : what)
            if (x == "message: ") outcome = "empty message";
    } else if (has("window shown")) {
        outcome = "window";
    } else if (has("file ")) {
        outcome = "file";
    } else if (has("window closed") || has("modified") || has("fabric") || has("weave") || has("design") ||
               has("settings") || has("jacquard") || has("tool settings")) {
        outcome = "changed";
    } else if (has("redrawn")) {
        outcome = "redrawn";
    } else if (has("bell")) {
        outcome = "bell";
    }
    return outcome + "\t" + detail;
}

// The fixture as written at the start: entries that save the fabric under
// its own name (the support copy) write over it.
std::string fixtureBytes;
void reloadFabric() {
    if (!fixtureBytes.empty()) qtest::writeFile(fabricPath, fixtureBytes);
    fabricModified = 0;
    loadFileByType(fabricPath.c_str(), kLoadFabric);
    settle();
    fabricModified = 0;
}

// The paint program, which the program starts and waits for, stands in as
// a note of its start in the home folder.
int paintProgramStandIn(const std::string &path) {
    qtest::writeFile(home + "/paint-program-started", path + "\n");
    return 1;
}

// Runs one entry with `watched` windows' pictures compared; closes what it
// opened and puts back what it changed. "outcome<TAB>what changed [ms]".
// The choices of an option menu or radio group leave the reload of the
// fixture to the end of their group (`deferReload`): a reload is then only
// noted in `reloadDue`.
bool reloadDue = false;
int startViewKind = 9;
bool fixtureChanged(const State &before) {
    const State now = capture({});
    return now.fabric != before.fabric || now.weave != before.weave || now.design != before.design ||
           designImage.width == 0 || weaveState.ends == 0;
}
// The fabric, the weave and the design as one number.
uint64_t fixtureMark() {
    const uint64_t fabric = fnv(memText([](FILE *f) { writeFabricFile(f); }));
    return fnv(designImage.pixels.data(), designImage.pixels.size(), fnv(weaveRows(), fabric));
}
// The entries that showed each window, in the order of the walk.
std::map<Widget, std::vector<Entry>> openers;
std::string runEntry(const Entry &e, const std::set<Widget> &watched, bool deferReload = false) {
    const State before = capture(watched);
    const std::string fixture = "design " + std::to_string(designImage.width) + "x" +
                                std::to_string(designImage.height) + " weave " + std::to_string(weaveState.ends) +
                                "x" + std::to_string(weaveState.picks);
    const auto t0 = std::chrono::steady_clock::now();
    activate(e);
    settle();
    const auto t1 = std::chrono::steady_clock::now();
    const State after = capture(watched);
    const auto t2 = std::chrono::steady_clock::now();
    if (!e.optionMenu && isPush(e.w))
        for (Widget w : after.shells)
            if (!before.shells.count(w)) openers[w].push_back(e);
    auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::string outcome = outcomeOf(before, after);
    if (outcome.rfind("nothing", 0) == 0) outcome += "(on " + fixture + ")";
    outcome += " [" + std::to_string(ms(t1 - t0)) + "+" +
                          std::to_string(ms(t2 - t1)) + "ms";
    closeNew(State{}, watched);
    // A toggle goes back as it was, so that the walk goes on from the
    // same settings.
    const bool changed = after.fabric != before.fabric || after.weave != before.weave ||
                         after.design != before.design || designImage.width == 0 || weaveState.ends == 0;
    const bool toggle = isToggle(e.w) && !destroyed.count(e.w) && !e.optionMenu && !radioEntry(e.w);
    if (toggle) {
        activate(e);
        settle();
        closeNew(State{}, watched);
    }
    if (changed && deferReload) {
        reloadDue = true;
    } else if (changed && (!toggle || fixtureChanged(before))) {
        const auto r0 = std::chrono::steady_clock::now();
        reloadFabric();
        closeNew(State{}, watched);
        reloadDue = false;
        outcome += " reload " + std::to_string(ms(std::chrono::steady_clock::now() - r0));
    }
    fabricModified = 0;
    // The fabric view back to the fixture's kind: a simulated view would make
    // every later entry and reload render it.
    if (lastChosenViewKind != startViewKind) {
        const std::string kind = std::to_string(startViewKind);
        realViewCB(slot(kSlotMainWindow), const_cast<char *>(kind.c_str()), nullptr);
        settle();
    }
    return outcome + "]";
}

// Only the entries whose path holds one of the texts of QUILLO_WALK_ONLY
// ("|" between them), when it is set: for looking at a few entries by hand.
bool chosen(const std::string &path) {
    const char *only = getenv("QUILLO_WALK_ONLY");
    if (!only || !*only) return true;
    std::istringstream texts(only);
    std::string t;
    while (std::getline(texts, t, '|'))
        if (!t.empty() && path.find(t) != std::string::npos) return true;
    return false;
}

// ---- the state an entry needs -----------------------------------------------

// Some entries have work only in a state the fixture lacks: another fabric
// open, an RGB design, the mask on, a weave size that does not fit. Their
// steps below do what a person would do first; they run before the walk
// notes the state, so that the entry's own effect is what it judges, and the
// fixture is read again afterwards.
std::string otherFabricPath, rgbDesignPath;

// The entry of the same menu whose label holds `text`.
Widget sibling(Widget w, const std::string &text) {
    CompositeWidget menu = reinterpret_cast<CompositeWidget>(XtParent(w));
    for (Cardinal i = 0; i < menu->composite.num_children; ++i) {
        Widget k = menu->composite.children[i];
        if (XtIsManaged(k) && (isPush(k) || isToggle(k)) && labelOf(k).find(text) != std::string::npos) return k;
    }
    return nullptr;
}

// The menu of `w` filled again, as posting it does.
void repost(Widget w) {
    const Widget menu = XtParent(w);
    eachWidget(topLevel, [&](Widget c) {
        Widget sub = nullptr;
        if (isCascade(c)) XtVaGetValues(c, XmNsubMenuId, &sub, nullptr);
        if (sub != menu) return;
        XmAnyCallbackStruct cbs{XmCR_CASCADING, nullptr};
        XtCallCallbacks(c, XmNcascadingCallback, &cbs);
    });
}

// The text typed into a field and Return pressed.
void typeAndReturn(Widget field, const char *text) {
    XmTextFieldSetString(field, const_cast<char *>(text));
    XmAnyCallbackStruct cbs{XmCR_ACTIVATE, nullptr};
    XtCallCallbacks(field, XmNactivateCallback, &cbs);
}

void weaveOperation(const char *n) { applyToWeaveCB(slot(kSlotMainWindow), const_cast<char *>(n), nullptr); }

// Numbers typed into fields of a window that show more of its rows: the
// random weave generator's slot count.
const std::pair<const char *, const char *> kTypedFields[] = {{"spin176T", "6"}};

struct Preparation {
    std::string path;  // a part of the entry's path
    std::string what;  // what was done first
    std::function<void(Entry &, std::set<Widget> &watched)> run;
    std::function<void()> after = nullptr;
};

const std::vector<Preparation> &preparations() {
    static const std::vector<Preparation> table = [] {
        auto readOther = [] {
            loadFileByType(otherFabricPath.c_str(), kLoadFabric);
            settle();
        };
        auto readRgbDesign = [](Entry &, std::set<Widget> &) {
            loadFileByType(rgbDesignPath.c_str(), kLoadDesignImage);
            settle();
        };
        // An 8 x 8 weave read for each colour of the design, its row in the
        // panel chosen first.
        auto assignWeaves = [] {
            for (int colour = 0; colour < designImage.designColorCount; ++colour) {
                designImage.currentColor = colour;
                loadFileByType((home + "/data/WEAVES/board.bmp").c_str(), kLoadJacquardWeave);
            }
            settle();
        };
        auto clearAssignment = [] { convertImageCB(slot(kSlotMainWindow), const_cast<char *>("34"), nullptr); };
        auto sizeThatDoesNotFit = [assignWeaves](Entry &, std::set<Widget> &) {
            assignWeaves();
            typeAndReturn(slot(70), "63");
            typeAndReturn(slot(72), "45");
            settle();
        };
        std::vector<Preparation> t = {
            {"File > Recent > Fabrics > " + fabricPath, "another fabric read",
             [readOther](Entry &e, std::set<Widget> &) {
                 readOther();
                 // The menu as it is posted now: the fixture is no longer
                 // first.
                 repost(e.w);
                 if (Widget w = sibling(e.w, fabricPath)) e.w = w;
             }},
            {"Floats and checks > Check the converted weave", "the design converted",
             [assignWeaves](Entry &, std::set<Widget> &) {
                 assignWeaves();
                 convertImageCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr);
                 settle();
             },
             clearAssignment},
            {"Floats and checks > First raised pick of each end", "its list shown empty",
             [](Entry &, std::set<Widget> &watched) {
                 raiseShellOfWidget(slot(108));
                 XmTextFieldSetString(slot(108), const_cast<char *>(""));
                 settle();
                 watched.insert(shellOf(slot(108)));
             }},
            {"Show in the editor > Marked layer cells",
             "a fabric of two layers read, its layout confirmed in the layout window, the editor shown",
             [readOther](Entry &, std::set<Widget> &watched) {
                 readOther();
                 raiseShellOfWidget(slot(148));
                 settle();
                 XmAnyCallbackStruct cbs{XmCR_ACTIVATE, nullptr};
                 XtCallCallbacks(slot(148), XmNactivateCallback, &cbs);
                 raiseShellOfWidget(slot(156));
                 settle();
                 watched.insert(shellOf(slot(156)));
             }},
            {"File > Print > This fabric alone", "a second fabric chosen for the fabric page",
             [](Entry &, std::set<Widget> &) {
                 browseSetPrintFabric2(otherFabricPath.c_str());
                 settle();
             }},
            {"Edit > No selection", "the whole weave selected",
             [](Entry &, std::set<Widget> &) {
                 weaveOperation("48");
                 settle();
             }},
            {"Colour weave > Colour weave: lengthen runs", "weaves read for the colours",
             [assignWeaves](Entry &, std::set<Widget> &) { assignWeaves(); }, clearAssignment},
            {"Colour weave > Colour weave: shorten runs", "weaves read for the colours",
             [assignWeaves](Entry &, std::set<Widget> &) { assignWeaves(); }, clearAssignment},
            {"Colour weave > Release the loom weave", "the weave stored into the loom weave",
             [](Entry &, std::set<Widget> &) {
                 weaveOperation("147");
                 settle();
             }},
            {"(window09) > Design > Warp and weft from a scan", "an RGB design read", readRgbDesign},
            {"(window09) > Design > Colour-space plot", "an RGB design read", readRgbDesign},
            {"(window09) > Design > Mask to colour", "single points marked as the mask",
             [](Entry &, std::set<Widget> &) {
                 weaveOperation("213");
                 settle();
             },
             [clearAssignment] {
                 weaveOperation("214");
                 clearAssignment();
             }},
            {"(window09) > Design > Clear the assignment", "weaves read for the colours",
             [assignWeaves](Entry &, std::set<Widget> &) { assignWeaves(); }},
            {"(window09) > Options > Random shift, first variant", "the second variant chosen",
             [](Entry &e, std::set<Widget> &) {
                 if (Widget w = sibling(e.w, "Random shift, second variant")) activate({w, "", e.owner, nullptr});
                 settle();
             }},
        };
        for (const char *entry : {"Ends and picks to the weaves", "Ends to the weaves", "Picks to the weaves",
                                  "Whole repeats across", "Whole repeats along", "Whole repeats both ways",
                                  "Rebuild the pick sequence"})
            t.push_back({std::string("(window09) > Weave size > ") + entry, "weaves read, a size that does not fit typed",
                         sizeThatDoesNotFit, clearAssignment});
        return t;
    }();
    return table;
}

const Preparation *preparationFor(const std::string &path) {
    for (const Preparation &p : preparations())
        if (path.find(p.path) != std::string::npos) return &p;
    return nullptr;
}

void walkEveryMenu() {
    alarm(560);  // a hung entry ends the walk; the report names it
    std::ofstream out(reportPath);
    const auto started = std::chrono::steady_clock::now();
    home = getenv("HOME");
    designCommandHooks.runPaintProgram = paintProgramStandIn;
    settle();
    out << "loaded " << weaveState.ends << "x" << weaveState.picks << " design " << designImage.width << "x"
        << designImage.height << "\n";

    // Every window raised once, so that the ones made on first use exist,
    // then all taken down again.
    for (int n = 0; n < kWindowCount; ++n)
        if (Widget w = windowBySlotNumber(n)) {
            out << "start\twindow " << n << std::endl;
            raiseShellOfWidget(w);
            settle();
        }
    out << "start\tsettling" << std::endl;
    settle();
    // No blinking text cursors: they would change the windows' pictures.
    eachWidget(topLevel, [](Widget w) {
        if (XmIsTextField(w) || XmIsText(w)) XtVaSetValues(w, XmNblinkRate, 0, nullptr);
    });
    hideAllWindows();
    settle();
    out << "start\tshells" << std::endl;
    everyShell = allShells();
    for (Widget s : everyShell) XtAddCallback(s, XmNdestroyCallback, noteDestroyed, nullptr);
    eachWidget(topLevel, [](Widget w) {
        if (XmIsMessageBox(w)) {
            messageBoxes.push_back(w);
            XtAddCallback(w, XmNdestroyCallback, noteDestroyed, nullptr);
        }
    });
    for (Widget s : everyShell)
        if (s != topLevel && viewable(s)) closeNew(State{}, {topLevel});
    // Two fabrics in the recent list: another one read before the fixture.
    loadFileByType(otherFabricPath.c_str(), kLoadFabric);
    settle();
    out << "other " << weaveState.ends << "x" << weaveState.picks << " layouts " << weaveState.warpLayout << " "
        << weaveState.weftLayout << "\n";
    reloadFabric();

    startViewKind = lastChosenViewKind;
    out << "start\tmenus" << std::endl;
    // The menu bars and option menus of the whole tree, the main window's
    // menu bar first.
    std::vector<Widget> menus;
    eachWidget(topLevel, [&](Widget w) {
        if (!XmIsRowColumn(w) || w->core.being_destroyed) return;
        const unsigned char t = menuType(w);
        if (t == XmMENU_BAR || t == XmMENU_OPTION) menus.push_back(w);
    });
    std::stable_partition(menus.begin(), menus.end(), [](Widget m) { return shellOf(m) == topLevel; });
    out << "menus " << menus.size() << "\n";

    std::set<Widget> seenMenus, walked;
    int count = 0;
    // Walks the entries of one menu of the window `owner`; `note` goes with
    // each outcome.
    auto walkMenu = [&](Widget menu, Widget owner, bool option, const std::vector<Entry> &entries,
                        const std::string &note) {
        for (const Entry &e : entries) XtAddCallback(e.w, XmNdestroyCallback, noteDestroyed, nullptr);
        // The current choice of an option menu or a radio group does
        // nothing when chosen again: it is walked after the other choices of
        // its group, when the walk goes back to it (so that the rest of the
        // menus are walked with the choices the fixture had).
        std::vector<Entry> ordered;
        std::map<Widget, Entry> current;  // by group
        Widget choice = nullptr;
        if (option) XtVaGetValues(menu, XmNmenuHistory, &choice, nullptr);
        auto groupOf = [&](const Entry &e) { return option ? menu : XtParent(e.w); };
        for (const Entry &e : entries)
            if (isChosen(e) || (option && choice == e.w))
                current.emplace(groupOf(e), e);
            else
                ordered.push_back(e);
        for (const auto &entry : current) {
            const Widget group = entry.first;
            auto last = std::find_if(ordered.rbegin(), ordered.rend(),
                                     [&](const Entry &o) { return groupOf(o) == group; });
            ordered.insert(last.base(), entry.second);
        }
        for (const Entry &e : ordered) {
            if (destroyed.count(e.w)) {
                out << "entry\t" << e.path << "\tskipped\tthe menu was rebuilt before its turn\n";
                continue;
            }
            if (walked.count(e.w) || !chosen(e.path)) continue;
            walked.insert(e.w);
            ++count;
            if (const std::string why = skipReason(e.w); !why.empty()) {
                out << "entry\t" << e.path << "\tskipped\t" << why << "\n";
                continue;
            }
            if (!XtIsSensitive(e.w) || (e.optionMenu && !XtIsSensitive(e.optionMenu))) {
                out << "entry\t" << e.path << "\tinsensitive\t\n";
                continue;
            }
            if (isChosen(e)) {
                out << "entry\t" << e.path << "\tskipped\tthe only choice of its group, already chosen\n";
                continue;
            }
            // The entry's window shown, nothing else but the main window.
            if (owner != topLevel && !viewable(owner)) {
                raiseShellOfWidget(menu);
                settle();
            }
            out << "start\t" << e.path << std::endl;
            const auto tStart = std::chrono::steady_clock::now();
            // A choice of a group defers the reload while the next entry is
            // a choice of the same group.
            const size_t at = size_t(&e - ordered.data());
            const bool grouped = e.optionMenu || radioEntry(e.w);
            const bool groupGoesOn = grouped && at + 1 < ordered.size() &&
                                     (e.optionMenu ? ordered[at + 1].optionMenu == e.optionMenu
                                                   : XtParent(ordered[at + 1].w) == XtParent(e.w));
            std::string outcome;
            const Preparation *prep = preparationFor(e.path);
            if (prep) {
                Entry target = e;
                std::set<Widget> watched{topLevel, owner};
                prep->run(target, watched);
                outcome = runEntry(target, watched);
                if (prep->after) prep->after();
                reloadFabric();
                closeNew(State{}, {topLevel, owner});
                reloadDue = false;
                outcome.insert(outcome.size() - 1, " after: " + prep->what);
            } else {
                outcome = runEntry(e, {topLevel, owner}, groupGoesOn);
            }
            if (reloadDue && !groupGoesOn) {
                reloadFabric();
                closeNew(State{}, {topLevel, owner});
                reloadDue = false;
                outcome.insert(outcome.size() - 1, " group reload");
            }
            // An entry of the main window that acts on the weave editor shows
            // its work there: once more with the editor open.
            if (outcome.rfind("nothing", 0) == 0 && owner == topLevel && slot(156) && !prep) {
                raiseShellOfWidget(slot(156));
                settle();
                const Widget editor = shellOf(slot(156));
                outcome = runEntry(e, {topLevel, editor});
                outcome.insert(outcome.find('\t') + 1, "with the weave editor open: ");
                hideShellOfWidget(slot(156));
                settle();
            }
            if (!note.empty()) outcome += " " + note;
            out << "entry\t" << e.path << "\t" << outcome << std::endl;
            out << "took\t" << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count() << "\n";
        }
        if (reloadDue) {
            reloadFabric();
            closeNew(State{}, {topLevel, owner});
            reloadDue = false;
        }
    };

    // The option menus in rows that the window's current choices hide, by
    // window, in the order of the windows.
    struct HiddenMenu {
        Widget menu;
        std::vector<Entry> entries;
        bool done = false;
    };
    std::vector<std::pair<Widget, std::vector<HiddenMenu>>> hidden;
    for (Widget menu : menus) {
        Widget owner = shellOf(menu);
        const bool option = menuType(menu) == XmMENU_OPTION;
        std::string where = titleOf(owner);
        if (option) {
            XmString s = nullptr;
            XtVaGetValues(menu, XmNlabelString, &s, nullptr);
            const std::string label = xmText(s);
            XmStringFree(s);
            where += " > [" + (label.empty() ? std::string(XtName(menu)) : label) + "]";
        }
        std::vector<Entry> entries;
        if (option) {
            Widget sub = nullptr;
            XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
            collect(sub, where, owner, menu, entries, seenMenus);
        } else {
            collect(menu, where, owner, nullptr, entries, seenMenus);
        }
        if (entries.empty()) continue;
        if (!reachable(menu)) {
            auto it = std::find_if(hidden.begin(), hidden.end(), [&](const auto &h) { return h.first == owner; });
            if (it == hidden.end()) it = hidden.insert(hidden.end(), {owner, {}});
            it->second.push_back({menu, entries});
            continue;
        }
        walkMenu(menu, owner, option, entries, "");
        if (owner != topLevel) {
            hideShellOfWidget(owner);
            settle();
        }
    }
    // A hidden menu is reached as a person reaches it: by the choices of
    // the window's shown option menus and toggles, each tried in turn and
    // taken back; the menus a choice shows are walked in that state, and the
    // choices of those menus are tried once more for the menus they show.
    // A choice: an entry of an option menu, a toggle or a tab of a tab book.
    struct Choice {
        Widget w, optionMenu;
        std::string path;
    };
    // `most`: the entries taken of each option menu.
    auto choicesOf = [&](Widget owner, const std::vector<Widget> &roots, int most) {
        std::vector<Choice> choices;
        for (Widget root : roots)
            eachWidget(root, [&](Widget w) {
                if (shellOf(w) != owner || !reachable(w)) return;
                const Widget parent = XtParent(w);
                if (isToggle(w) && !(XmIsRowColumn(parent) && menuType(parent) != XmWORK_AREA) &&
                    !(radioEntry(w) && XmToggleButtonGetState(w)))
                    choices.push_back({w, nullptr, "toggle " + labelOf(w)});
                if (isPush(w) && XtIsSubclass(parent, tabBookWidgetClass) && w != tabBookCurrentTab(parent))
                    choices.push_back({w, nullptr, "tab " + labelOf(w)});
                if (!XmIsRowColumn(w) || menuType(w) != XmMENU_OPTION) return;
                Widget sub = nullptr, current = nullptr;
                XtVaGetValues(w, XmNsubMenuId, &sub, XmNmenuHistory, &current, nullptr);
                if (!sub) return;
                CompositeWidget c = reinterpret_cast<CompositeWidget>(sub);
                int taken = 0;
                for (Cardinal i = 0; i < c->composite.num_children && taken < most; ++i) {
                    Widget k = c->composite.children[i];
                    if (k != current && XtIsManaged(k) && (isPush(k) || isToggle(k))) {
                        choices.push_back({k, w, "[" + labelOf(w) + "] > " + labelOf(k)});
                        ++taken;
                    }
                }
            });
        return choices;
    };
    // Walks the hidden menus that a person can use now; their widgets.
    auto walkShown = [&](Widget owner, std::vector<HiddenMenu> &menusOfWindow, const std::string &note) {
        std::vector<Widget> roots;
        for (HiddenMenu &h : menusOfWindow) {
            if (h.done || destroyed.count(h.menu) || !reachable(h.menu) || !XtIsSensitive(h.menu)) continue;
            h.done = true;
            roots.push_back(h.menu);
            walkMenu(h.menu, owner, true, h.entries, note);
        }
        return roots;
    };
    int tried = 0;
    std::function<void(Widget, std::vector<HiddenMenu> &, const std::vector<Choice> &, int)> reveal =
        [&](Widget owner, std::vector<HiddenMenu> &menusOfWindow, const std::vector<Choice> &choices, int depth) {
            for (const Choice &c : choices) {
                if (std::all_of(menusOfWindow.begin(), menusOfWindow.end(), [](const HiddenMenu &h) { return h.done; }))
                    return;
                if (destroyed.count(c.w) || !reachable(c.w) || !XtIsSensitive(c.w)) continue;
                // How the choice is taken back: the option menu's, the radio
                // group's or the tab book's former choice, the toggle once
                // more, or the field's former text typed again.
                Widget back = c.w;
                if (c.optionMenu) XtVaGetValues(c.optionMenu, XmNmenuHistory, &back, nullptr);
                if (radioEntry(c.w)) {
                    CompositeWidget group = reinterpret_cast<CompositeWidget>(XtParent(c.w));
                    for (Cardinal i = 0; i < group->composite.num_children; ++i)
                        if (isToggle(group->composite.children[i]) &&
                            XmToggleButtonGetState(group->composite.children[i]))
                            back = group->composite.children[i];
                }
                if (isPush(c.w) && XtIsSubclass(XtParent(c.w), tabBookWidgetClass))
                    back = tabBookCurrentTab(XtParent(c.w));
                ++tried;
                const uint64_t before = fixtureMark();
                activate({c.w, c.path, owner, c.optionMenu});
                settle();
                closeNew(State{}, {topLevel, owner});
                const std::vector<Widget> roots = walkShown(owner, menusOfWindow, "(shown by " + c.path + ")");
                // The menus shown may show more: a few of their choices each.
                if (!roots.empty() && depth == 0) reveal(owner, menusOfWindow, choicesOf(owner, roots, 3), 1);
                if (back && !destroyed.count(back) && (back != c.w || (!c.optionMenu && isToggle(c.w))))
                    activate({back, "", owner, c.optionMenu});
                settle();
                if (fixtureMark() != before) reloadFabric();
                closeNew(State{}, {topLevel, owner});
            }
        };
    for (auto &[owner, menusOfWindow] : hidden) {
        // Raised and taken down again through a widget inside: a dialog's
        // shell goes with its child.
        const Widget inside = menusOfWindow.front().menu;
        if (owner != topLevel) {
            raiseShellOfWidget(inside);
            settle();
        }
        const bool wanted = std::any_of(menusOfWindow.begin(), menusOfWindow.end(), [](const HiddenMenu &h) {
            return std::any_of(h.entries.begin(), h.entries.end(), [](const Entry &e) { return chosen(e.path); });
        });
        const auto r0 = std::chrono::steady_clock::now();
        if (wanted) {
            // The choices nearest to the hidden menus in the window's tree
            // first: a row is most often shown by a control beside it.
            std::map<Widget, int> depthOf;  // the hidden menus' ancestors
            for (const HiddenMenu &h : menusOfWindow) {
                int d = 0;
                for (Widget a = h.menu; a; a = XtParent(a)) ++d;
                for (Widget a = h.menu; a; a = XtParent(a)) depthOf[a] = std::max(depthOf[a], d--);
            }
            auto nearness = [&](const Choice &c) {
                Widget a = c.optionMenu ? c.optionMenu : c.w;
                while (a && !depthOf.count(a)) a = XtParent(a);
                return a ? depthOf[a] : 0;
            };
            std::vector<Choice> choices = choicesOf(owner, {owner}, 1000);
            std::stable_sort(choices.begin(), choices.end(),
                             [&](const Choice &a, const Choice &b) { return nearness(a) > nearness(b); });
            // Numbers typed first that show more rows; typed back after.
            std::vector<std::pair<Widget, std::string>> typed;
            for (const auto &[field, text] : kTypedFields) {
                Widget w = XtNameToWidget(owner, (std::string("*") + field).c_str());
                if (!w || !reachable(w)) continue;
                char *old = XmTextFieldGetString(w);
                typed.push_back({w, old ? old : ""});
                XtFree(old);
                typeAndReturn(w, text);
                settle();
                walkShown(owner, menusOfWindow, std::string("(shown after ") + text + " typed into " + field + ")");
            }
            reveal(owner, menusOfWindow, choices, 0);
            for (const auto &[w, text] : typed) typeAndReturn(w, text.c_str());
            settle();
            // A dialog shows some rows only for the command that opened it:
            // the entries that showed the window, each once more.
            for (const Entry &e : openers[owner]) {
                if (std::all_of(menusOfWindow.begin(), menusOfWindow.end(), [](const HiddenMenu &h) { return h.done; }))
                    break;
                if (destroyed.count(e.w) || !XtIsSensitive(e.w)) continue;
                ++tried;
                hideShellOfWidget(inside);
                settle();
                const uint64_t before = fixtureMark();
                activate(e);
                settle();
                closeNew(State{}, {topLevel, owner});
                walkShown(owner, menusOfWindow, "(shown by " + e.path + ")");
                if (fixtureMark() != before) reloadFabric();
                closeNew(State{}, {topLevel, owner});
            }
        }
        out << "reveal\t" << titleOf(owner) << "\t" << tried << " choices tried in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - r0).count()
            << " ms\n";
        tried = 0;
        for (const HiddenMenu &h : menusOfWindow)
            if (!h.done)
                for (const Entry &e : h.entries)
                    if (chosen(e.path)) out << "entry\t" << e.path << "\tskipped\tits menu is not shown in its window\n";
        if (owner != topLevel) {
            hideShellOfWidget(inside);
            settle();
        }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    out << "walked " << count << "\n";
    out << "capped " << settleCaps << "\n";
    out << "time " << ms << "\n";
    out << "done\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// A fabric with a weave, two warp and two weft colours and a small indexed
// design image.
std::string fixtureFabric() {
    constexpr int kW = 24, kH = 16;
    std::string pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixels += char(((x / 6) + (y / 4)) % 3);
    using weavegen::line;
    std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", std::to_string(kW)) +
                        line("IMAGE_Y=", std::to_string(kH)) + line("JAC_WEAVE_X=", "64") + line("JAC_WEAVE_Y=", "48");
    const int pal[3][3] = {{200, 30, 30}, {30, 160, 40}, {20, 40, 200}};
    for (int i = 0; i < 3; ++i)
        image += line("IMAGE_COLOR=", std::to_string(i) + "\x01" + std::to_string(pal[i][0]) + " " +
                                          std::to_string(pal[i][1]) + " " + std::to_string(pal[i][2])) +
                 "10\n";
    image += weavegen::zblock("IMAGE_COMPRESS=", pixels);
    // The conversion settings belong to the image.
    image += line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("END");
    return weavegen::smallFabricFile(weavegen::randomRows(12, 10, 11), 12) + image;
}

// A small fabric whose ends and picks lie in two layers, 1 and 2 in turn.
std::string layeredFabric() {
    std::string f = weavegen::smallFabricFile(weavegen::randomRows(8, 8, 5), 8);
    const size_t batmap = f.find("#BATMAP=");
    f.insert(batmap, weavegen::line("BWARP_LAYOUT=", "12") + weavegen::line("BWEFT_LAYOUT=", "12"));
    return f;
}

// A small 24-bit BMP picture: a black and white checkerboard of 2 x 2 cells,
// or, with `gradient`, colours that change across and along.
std::string checkerBmp(int w, int h, bool gradient = false) {
    const int row = (w * 3 + 3) / 4 * 4;
    const int size = 54 + row * h;
    std::string b(size_t(size), '\0');
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[size_t(at + i)] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(row * h), 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (gradient)
                put(54 + y * row + x * 3, uint32_t(x * 255 / w) | uint32_t(y * 255 / h) << 8 | 0x400000, 3);
            else if (((x / 2) + (y / 2)) % 2)
                put(54 + y * row + x * 3, 0xffffff, 3);
    return b;
}
std::string gradientBmp(int w, int h) { return checkerBmp(w, h, true); }

// A file of the fixture, older than the walk: the folder conversions take
// only files older than their start.
void writeOldFile(const std::string &path, const std::string &bytes) {
    qtest::writeFile(path, bytes);
    const struct timeval past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimes(path.c_str(), past);
}

struct Line {
    std::string path, outcome, detail;
};

}  // namespace

TEST(QuilloMenuWalk, EveryEntryDoesItsWorkOrSaysWhyNot) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("Desktop").c_str(), 0700), 0);
    fabricPath = dir.file("walk.fab");
    fixtureBytes = fixtureFabric();
    qtest::writeFile(fabricPath, fixtureBytes);
    // Prints go to PNG files on the desktop; the data folders are in the
    // home folder, so that saves land where the walk sees them.
    // The user mode: the simplified mode of a new user hides entries.
    std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=1\n#PRINT_TO_FILE=1\n#PRINT_FILE_DST=1\n#PROGRAM_MODE=0\n";
    for (const char *key : {"WARP", "WARP_PATTERN", "WEFT_PATTERN", "WEAVES", "WEAVES_JDN", "DRAFTINGS", "DENTING",
                            "YARNS", "SELVEDGES", "FABRIC", "IMAGES", "DRAPE", "MODELS", "EXPORT_IMAGE", "TEXTURES",
                            "HTML", "XML", "LOOM", "CARDS", "CONVERSION", "PRICE"}) {
        const std::string folder = dir.file(std::string("data/") + key);
        std::filesystem::create_directories(folder);
        setup += std::string("#PATH_") + key + "=" + folder + "\n";
    }
    setup += "#END\n";
    // Work for the folder conversions: a picture to turn into PNG and a
    // picture to read as a weave.
    writeOldFile(dir.file("data/IMAGES/board.bmp"), checkerBmp(8, 6));
    writeOldFile(dir.file("data/WEAVES/board.bmp"), checkerBmp(8, 8));
    // A second fabric, of two layers each way, and an RGB design.
    otherFabricPath = dir.file("layers.fab");
    qtest::writeFile(otherFabricPath, layeredFabric());
    rgbDesignPath = dir.file("photo.bmp");
    // A photograph: more colours than an indexed design holds.
    qtest::writeFile(rgbDesignPath, gradientBmp(24, 16));
    const auto t0 = std::chrono::steady_clock::now();
    const Walk walk = runQuilloWalk(server, dir, setup, walkEveryMenu, &reportPath, fabricPath);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // The walk's own lines, in order.
    std::vector<Line> lines;
    std::string lastStarted, text;
    {
        std::ifstream in(reportPath);
        std::string l;
        while (std::getline(in, l)) {
            std::istringstream fields(l);
            std::string kind, path, outcome, detail;
            std::getline(fields, kind, '\t');
            std::getline(fields, path, '\t');
            std::getline(fields, outcome, '\t');
            std::getline(fields, detail);
            if (kind == "start") lastStarted = path;
            if (kind == "entry") lines.push_back({path, outcome, detail});
            if (kind == "took" && !lines.empty()) lines.back().detail += " (" + path + " ms)";
            if (kind != "start" && kind != "entry" && kind != "took") text += l + "\n";
        }
    }
    std::ofstream list(qtest::buildDir() + "/tests/quillo_menu_walk.txt");
    std::map<std::string, int> outcomes;
    for (const Line &l : lines) {
        list << l.outcome << "\t" << l.path << (l.detail.empty() ? "" : "\t" + l.detail) << "\n";
        ++outcomes[l.outcome];
    }
    list << text << "run " << seconds << " s\n";
    std::printf("quillo menu walk: %zu entries in %.1f s:", lines.size(), seconds);
    for (const auto &[o, n] : outcomes) std::printf(" %s %d", o.c_str(), n);
    std::printf("\n");
    for (const Line &l : lines)
        if (l.outcome == "skipped") std::printf("skipped: %s (%s)\n", l.path.c_str(), l.detail.c_str());

    ASSERT_TRUE(walk.exitedCleanly()) << "status " << walk.status << ", last entry started: " << lastStarted << "\n"
                                      << walk.output << walk.errors;
    EXPECT_EQ(walk.report.count("done"), 1u) << text;

    EXPECT_EQ(walk.report.at("loaded"), "12x10 design 24x16");
    EXPECT_EQ(walk.report.at("other"), "8x8 layouts 12 12");
    if (!getenv("QUILLO_WALK_ONLY")) {
        EXPECT_GT(lines.size(), 100u);
    }
    for (const Line &l : lines)
        if (l.outcome == "nothing") ADD_FAILURE() << "does nothing: " << l.path << "\t" << l.detail;
    for (const Line &l : lines) EXPECT_NE(l.outcome, "empty message") << l.path;
    EXPECT_EQ(walk.output.find("unknown callback"), std::string::npos) << walk.output;
}
