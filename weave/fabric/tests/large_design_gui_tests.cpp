// A new user's steps on a fabric at the size designers work at (a 4000 x
// 3000 design of eight colours, converted and saved as a fabric file), in
// the running quillo under Xvfb with a fresh home: open, invert, undo, redo,
// save. After each step the program answers the next event (the File menu
// comes up to a click and goes again), the title shows the unsaved work,
// and the question whether there is unsaved work writes no fabric file:
// only the save does. The main window's icon is the view's own picture, and
// a new icon frees the pixmap of the one before. The texture on the
// dialog's defaults is written; one past what a file holds is said with its
// size and the densities that make it, not held to 65520 pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "in_process_quillo.h"
#include "large_design_fabric.h"
#include "qtest.h"
#include "qxvfb.h"

#include "fabric/fabric_writer.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/print/print_job.h"
#include "simulation/view/view_state.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/XmAll.h>

namespace large_design_walk {

using namespace inproc;

std::string reportPath, designPath, fabricPath;

std::string title() {
    Widget w = shellOf(slot(kSlotMainWindow));
    char *t = nullptr;
    if (w) XtVaGetValues(w, XmNtitle, &t, nullptr);
    return t ? t : "-";
}

// The File menu comes up to F10 and goes again with Escape: the program
// handles the events that follow a step.
bool answers() {
    Display *dpy = XtDisplay(topLevel);
    XRaiseWindow(dpy, XtWindow(topLevel));
    XWarpPointer(dpy, None, XtWindow(slot(kSlotMainWindow)), 0, 0, 0, 0, 20, 10);
    pump(100ms);
    keys({"key", "F10"});
    pump(100ms);
    keys({"key", "Return"});
    pumpUntil([] { return menuPosted("fileMenu"); }, 30000ms);
    const bool up = menuPosted("fileMenu");
    keys({"key", "Escape"});
    pump(100ms);
    keys({"key", "Escape"});
    pumpUntil([] { return !menuPosted("fileMenu"); }, 30000ms);
    return up && !menuPosted("fileMenu");
}

// Pixels of the 64 x 64 icon (_NET_WM_ICON) that differ from the view's
// window at the same place; -1 without an icon.
int iconDifference() {
    Display *dpy = XtDisplay(topLevel);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, XtWindow(topLevel), XInternAtom(dpy, "_NET_WM_ICON", False), 0, 2 + 64 * 64, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        !data || count < 2 + 64 * 64) {
        if (data) XFree(data);
        return -1;
    }
    const auto *icon = reinterpret_cast<const unsigned long *>(data);
    Widget view = slot(38);
    Dimension w = 0, h = 0;
    XtVaGetValues(view, XmNwidth, &w, XmNheight, &h, nullptr);
    const int cw = std::min<int>(64, w), ch = std::min<int>(64, h);
    XImage *img = XGetImage(dpy, XtWindow(view), 0, 0, unsigned(cw), unsigned(ch), AllPlanes, ZPixmap);
    int differing = 0;

    for (int y = 0; img && y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            differing += (icon[2 + y * 64 + x] & 0xffffff) != (XGetPixel(img, x, y) & 0xffffff);
    if (img) XDestroyImage(img);
    XFree(data);
    return img ? differing : -1;
}

// The shell's icon pixmap now (WM_HINTS).
Pixmap iconPixmap() {
    Pixmap p = 0;
    if (XWMHints *h = XGetWMHints(XtDisplay(topLevel), XtWindow(topLevel))) {
        if (h->flags & IconPixmapHint) p = h->icon_pixmap;
        XFree(h);
    }
    return p;
}

int badDrawables = 0;
int countBadDrawable(Display *, XErrorEvent *e) {
    badDrawables += e->error_code == BadDrawable;
    return 0;
}

// Whether the server still holds the pixmap (an X error, caught here,
// when it does not).
bool pixmapExists(Pixmap p) {
    Display *dpy = XtDisplay(topLevel);
    XSync(dpy, False);
    badDrawables = 0;
    XErrorHandler previous = XSetErrorHandler(countBadDrawable);
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    XGetGeometry(dpy, p, &root, &x, &y, &w, &h, &border, &depth);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return badDrawables == 0;
}

void step(std::ofstream &out, const char *name, void (*action)()) {
    const unsigned writes = fabricFilesWritten;
    action();
    largedesign::settle();
    pump(300ms);  // the icon follows the first drawing 100 ms later
    out << name << " writes " << fabricFilesWritten - writes << " modified " << int(fabricModified) << " answers "
        << answers() << " title " << title() << "\n";
}

// The file dialog's size line, and the text of the error box while it is
// shown ("-" when it is not).
// A compound string's text, its line ends as '|'.
std::string text(XmString s) {
    std::string out = s ? xmStringToText(s, 0) : "";
    for (char &c : out)
        if (c == '\n') c = '|';
    return out;
}

std::string sizeLine() {
    XmString s = nullptr;
    XtVaGetValues(XmFileSelectionBoxGetChild(slot(352), XmDIALOG_SELECTION_LABEL), XmNlabelString, &s, nullptr);
    const std::string t = text(s);
    XmStringFree(s);
    return t;
}

std::string errorBox() {
    Widget box = slot(kSlotErrorDialog);
    if (!box || !XtIsManaged(box)) return "-";
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    const std::string t = text(s);
    XmStringFree(s);
    XtUnmanageChild(box);
    return t;
}

// File > Save > Texture... with the fields typed (a name and its text,
// left without Return), OK with `path`: the size line, then what the error
// box says and the file written.
void texture(std::ofstream &out, const char *name, const std::string &path,
             std::vector<std::pair<const char *, const char *>> typed = {}) {
    largedesign::activate("saveTexture");
    largedesign::settle();
    for (const auto &[field, value] : typed)
        XmTextFieldSetString(XtNameToWidget(slot(352), (std::string("*") + field).c_str()), const_cast<char *>(value));
    out << name << "line " << sizeLine() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/large_design_" + name + ".png"});
    XmString value = XmStringCreateLocalized(const_cast<char *>(path.c_str()));
    XmFileSelectionBoxCallbackStruct cb{};
    cb.reason = XmCR_OK;
    cb.value = value;
    XtCallCallbacks(slot(352), XmNokCallback, &cb);
    XmStringFree(value);
    largedesign::settleUntil([] { return !isPrintJobRunning(); });
    out << name << "error " << errorBox() << "\n";
    if (XtIsManaged(slot(352))) XtCallCallbacks(slot(352), XmNcancelCallback, nullptr);
    largedesign::settle();
    std::string size;
    if (access(path.c_str(), F_OK) == 0) qtest::run({"identify", "-format", "%m %wx%h", path}, &size);
    out << name << "file " << (size.empty() ? "-" : size) << "\n";
}

void typeDensity(const char *field, const char *value) {
    Widget w = XtNameToWidget(topLevel, field);
    XmTextFieldSetString(w, const_cast<char *>(value));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
    largedesign::settle();
}

void walk() {
    std::ofstream out(reportPath);
    out << std::unitbuf;
    pump(500ms);
    out << "made " << largedesign::makeFabric(designPath, fabricPath) << "\n";
    step(out, "open", [] { loadFileByType(fabricPath.c_str(), kLoadFabric); });
    out << "weave " << weaveState.ends << "x" << weaveState.picks << " design " << designImage.width << "x"
        << designImage.height << "\n";
    out << "icon " << iconDifference() << "\n";
    const Pixmap openedIcon = iconPixmap();
    step(out, "invert", [] { largedesign::activate("weaveInvert"); });
    // The redisplay's new icon replaced the pixmap of the one before.
    out << "iconpixmaps " << (openedIcon != 0) << (iconPixmap() != openedIcon) << " kept "
        << pixmapExists(openedIcon) << "\n";
    step(out, "undo", [] { largedesign::activate("editUndo"); });
    step(out, "redo", [] { largedesign::activate("editRedo"); });
    step(out, "save", [] { largedesign::activate("saveFabricEntry"); });
    // The texture of this fabric on the dialog's defaults (one repeat at
    // 150 dpi) is written; at densities of a few threads per 10 cm one
    // repeat is past what a file holds: the line and the refusal say the
    // size asked for and the densities that make it.
    texture(out, "texture", fabricPath + ".jpg");
    typeDensity("*warpDensity", "0.58");
    typeDensity("*weftDensity", "0.43");
    texture(out, "thin", fabricPath + "-2.jpg");
    // No repeats and 120 x 100 mm typed, OK without a Return in them: the
    // texture takes what the fields show.
    texture(out, "typed", fabricPath + "-3.jpg",
            {{"spin80T", "0"}, {"spin81T", "0"}, {"exportWidth", "120"}, {"exportHeight", "100"}});
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace large_design_walk

namespace ldw = large_design_walk;

TEST(LargeDesignSteps, EveryStepAnswersAndOnlyTheSaveWritesTheFabric) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ldw::designPath = home.file("dessin é.png");
    ldw::fabricPath = home.file("tissu é.qlf");
    ASSERT_TRUE(largedesign::writeDesignImage(ldw::designPath));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", ldw::walk, &ldw::reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    std::string all;
    for (const auto &[k, v] : r) all += k + " " + v + "\n";
    ASSERT_EQ(r["made"], "1") << all << w.output << w.errors;
    EXPECT_EQ(r["weave"], "4000x3000 design 4000x3000") << all;
    // Opening writes only the copy of the fabric it replaces (read back if
    // the new file fails); the title names the fabric.
    EXPECT_EQ(r["open"].rfind("writes 1 modified 0 answers 1 title ", 0), 0u) << all;
    EXPECT_NE(r["open"].find("tissu é.qlf"), std::string::npos) << all;
    EXPECT_EQ(r["open"].find("[changed]"), std::string::npos) << all;
    // The icon is what the view shows.
    EXPECT_EQ(r["icon"], "0") << all;
    EXPECT_EQ(r["iconpixmaps"], "11 kept 0") << all;
    EXPECT_EQ(r["invert"].rfind("writes 0 modified 1 answers 1 title ", 0), 0u) << all;
    EXPECT_NE(r["invert"].find("[changed]"), std::string::npos) << all;
    // Undone back to the fabric opened: no longer changed, nothing written.
    EXPECT_EQ(r["undo"].rfind("writes 0 modified 0 answers 1 title ", 0), 0u) << all;
    EXPECT_EQ(r["undo"].find("[changed]"), std::string::npos) << all;
    EXPECT_EQ(r["redo"].rfind("writes 0 modified 1 answers 1 title ", 0), 0u) << all;
    EXPECT_NE(r["redo"].find("[changed]"), std::string::npos) << all;
    // The save writes the fabric once.
    EXPECT_EQ(r["save"].rfind("writes 1 modified 0 answers 1 title ", 0), 0u) << all;
    EXPECT_EQ(r["save"].find("[changed]"), std::string::npos) << all;
    EXPECT_EQ(r["textureline"], "Selection       1142.9x857.1 mm, 6750x5063 pixels -> 97.776 MB uncompressed") << all;
    EXPECT_EQ(r["textureerror"], "-") << all;
    EXPECT_EQ(r["texturefile"], "JPEG 6750x5063") << all;
    const std::string tooLarge = "The texture is larger than an image file can hold (65520 pixels a side): ";
    EXPECT_EQ(r["thinline"].rfind("Selection       68965.5x69767.4 mm, ", 0), 0u) << all;
    EXPECT_NE(r["thinline"].find("|" + tooLarge), std::string::npos) << all;
    EXPECT_EQ(r["thinerror"].rfind(tooLarge, 0), 0u) << all;
    EXPECT_NE(r["thinerror"].find("|The fabric's densities in threads per 10 cm, warp x weft: 5.8 x 4.3|"),
              std::string::npos)
        << all;
    EXPECT_EQ(r["thinfile"], "-") << all;
    EXPECT_EQ(r["typederror"], "-") << all;
    EXPECT_EQ(r["typedfile"], "JPEG 722x602") << all;
    // The design block of the file saved is a whole zlib stream, as any
    // zlib reader takes it: the 4000 x 3000 rows of the design.
    const std::vector<uint8_t> file = qtest::readFile(ldw::fabricPath);
    const std::string text(file.begin(), file.end()), key = "#IMAGE_COMPRESS=";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t count = std::stoul(text.substr(at + key.size())), start = text.find('\n', at) + 1;
    ASSERT_LE(start + count, file.size());
    std::vector<uint8_t> rows(size_t(largedesign::kWidth) * largedesign::kHeight + 1);
    uLongf size = uLongf(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &size, file.data() + start, uLong(count)), Z_OK);
    EXPECT_EQ(size, uLongf(largedesign::kWidth) * largedesign::kHeight);
    EXPECT_EQ(w.errors.find("XtGrabPointer failed"), std::string::npos) << w.errors;
    EXPECT_EQ(w.output.find("XtGrabPointer failed"), std::string::npos) << w.output;
}

