// The user mode that quillo starts in: a new user's home (no setup file)
// starts in the simplified mode, with the controls of the fuller modes
// hidden and the mode indicator showing the simplified icon; a setup file
// with the user mode shows them; "-server" with the server mode saved
// selects the server entry and locks the loom list and the server pages.
// The image browser's filter switch comes back as the setup file saved it.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <sys/resource.h>
#include <cstdio>
#include <signal.h>
#include <unistd.h>
#include <string>

// After gtest: the X headers define None.
#include "colour/colour_tables.h"
#include "fabric/window_titles.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/shell_names.h"
#include "shell/slots.h"
#include <Xm/XmAll.h>

int getImageBrowseFilterFlag();

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

// The toggles of the user-mode box: simplified, user, magic, server.
std::vector<Widget> modeToggles() {
    std::vector<Widget> out;
    Widget radio = slot(753) ? XtParent(slot(753)) : nullptr;
    if (!radio) return out;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(radio, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    out.assign(children, children + n);
    return out;
}

// "0110": which of the mode toggles are on.
std::string modeToggleStates() {
    std::string s;
    for (Widget t : modeToggles()) s += XmToggleButtonGetState(t) ? '1' : '0';
    return s;
}

// What the mode indicator shows: "text", or the name of the icon its
// pixmap was made from.
std::string indicator() {
    Widget w = slot(834);
    unsigned char type = 0;
    Pixmap shown = XmUNSPECIFIED_PIXMAP;
    Pixel fg = 0, bg = 0;
    XtVaGetValues(w, XmNlabelType, &type, XmNlabelPixmap, &shown, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    if (type == XmSTRING) return "text";
    for (const char *name : {"simplified", "magic", "server"})
        if (XmGetPixmapByDepth(XtScreen(w), const_cast<char *>(iconPathOfImage(name)), fg, bg,
                               displayGlobals.depth) == shown)
            return name;
    return "other";
}

std::string managed(int n) { return slot(n) && XtIsManaged(slot(n)) ? "1" : "0"; }
std::string sensitiveParent(int n) { return slot(n) && XtIsSensitive(XtParent(slot(n))) ? "1" : "0"; }

void walkStart() {
    std::ofstream out(reportPath);
    // The first layout of the main window chooses the saved mode.
    pumpUntil([] { return modeToggleStates().find('1') != std::string::npos; });
    out << "mode " << userMode << "\n";
    out << "toggles " << modeToggleStates() << "\n";
    out << "indicator " << indicator() << "\n";
    // Controls of the fuller modes: a print entry of the File menu, a
    // jacquard repeat field, a row of the settings.
    out << "controls " << managed(10) << managed(67) << managed(841) << "\n";
    out << "locked " << sensitiveParent(104) << sensitiveParent(510) << sensitiveParent(582) << sensitiveParent(157)
        << "\n";
    out << "button " << widgetLabelText(slot(840)) << "\n";
    out << "m922 " << message(922) << "...\n";
    out << "filter " << getImageBrowseFilterFlag() << "\n";
    // The user-mode box says how the choice lasts past this run.
    XtCallCallbacks(slot(840), XmNactivateCallback, nullptr);
    pump(200ms);
    Widget kept = widgetNamed("userModeKept");
    out << "kept " << (kept && XtIsManaged(kept) && XtIsManaged(widgetNamed("userModeDialog")) ? widgetLabelText(kept) : "-")
        << "\n";
    XtUnmanageChild(widgetNamed("userModeDialog"));
    // The switch shows controls, not windows: the file options dialog,
    // which holds a control of the list, stays closed.
    Widget options = XtNameToWidget(topLevel, "*optionsFiles");
    out << "dialog " << (options && XtIsManaged(options) ? 1 : 0) << "\n";
    // Written again, the setup file keeps the switch.
    const std::string again = reportPath + ".setup";
    if (FILE *f = fopen(again.c_str(), "w")) {
        writeSetupFile(f);
        fclose(f);
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

// "r g b" of a pixel of the default colormap, 8 bits each.
std::string rgbOf(Pixel p) {
    XColor c{};
    c.pixel = p;
    XQueryColor(XtDisplay(topLevel), DefaultColormapOfScreen(XtScreen(topLevel)), &c);
    return std::to_string(c.red >> 8) + " " + std::to_string(c.green >> 8) + " " + std::to_string(c.blue >> 8);
}

// The tip window's colours, and the window shown with a text.
void walkTip() {
    std::ofstream out(reportPath);
    pump(600ms);
    Pixel background = 0;
    if (tipLabel) XtVaGetValues(tipLabel, XmNbackground, &background, nullptr);
    out << "tipbackground " << rgbOf(background) << "\n";
    Pixel border = 0, programBorder = 0;
    Dimension borderWidth = 0;
    if (tipShell) XtVaGetValues(tipShell, XmNborderColor, &border, XmNborderWidth, &borderWidth, nullptr);
    XtVaGetValues(topLevel, XmNborderColor, &programBorder, nullptr);
    out << "tipborder " << (tipShell ? rgbOf(border) : "none") << " " << borderWidth << "\n";
    out << "programborder " << rgbOf(programBorder) << "\n";
    setLabelText(tipLabel, "Warp density");
    XtVaSetValues(tipShell, XmNx, 40, XmNy, 40, nullptr);
    XtPopup(tipShell, XtGrabNone);
    pump(300ms);
    qtest::run({"import", "-window", "root", "-crop", "240x80+0+0", qtest::buildDir() + "/tests/quillo_tip_window.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

// A stop signal with unsaved work: the program leaves through its exit
// routine with 128 + 15 (it used to end at once, without a word), and the
// next start says in the error dialog that the last session ended with
// unsaved work.
void walkStoppedWithUnsavedWork() {
    fabricModified = 1;
    kill(getpid(), SIGTERM);
    // The signal is taken in the main loop: the program ends in here.
    pump(60000ms);
    std::ofstream(reportPath) << "still running\n";
    _exit(7);
}

void walkAfterTheStop() {
    std::ofstream out(reportPath);
    Widget box = slot(kSlotErrorDialog);
    XmString s = nullptr;
    if (box) XtVaGetValues(box, XmNmessageString, &s, nullptr);
    std::string text = s ? xmStringToText(s, 1) : "";
    for (char &c : text)
        if (c == '\n') c = '/';
    out << "errorUp " << (box && XtIsManaged(box)) << "\nerrorText " << text << "\n";
    out.close();
    _exit(0);
}

TEST(QuilloUserModeAtStart, AStopSignalWithUnsavedWorkIsSaidAtTheNextStart) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk stopped = runQuilloWalk(server, home, "#END\n", walkStoppedWithUnsavedWork, &reportPath);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 128 + SIGTERM)
        << stopped.status << "\n" << stopped.output << stopped.errors;
    Walk next = runQuilloWalk(server, home, "", walkAfterTheStop, &reportPath);
    ASSERT_TRUE(next.exitedCleanly()) << next.status << "\n" << next.output << next.errors;
    EXPECT_EQ(next.report["errorUp"], "1");
    EXPECT_NE(next.report["errorText"].find("The last session of quillo was ended by signal 15"), std::string::npos)
        << next.report["errorText"];
    EXPECT_NE(access(home.file(".quillo-stopped").c_str(), F_OK), 0) << "the note is said once";
}

// A start-up picture that does not fit under the memory limit (8000 x 6000
// grey pixels with 24 MB of address space left as the main loop starts):
// the error dialog says the image could not be loaded for lack of memory,
// and the titles do not name the picture as the open fabric (they said
// "big.png (2x2)").
void walkStartupPictureBeyondTheMemory() {
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(24) << 20);
    const struct rlimit limit{cap, cap};
    if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    // The start-up file opens at the fabric view's first expose.
    pumpUntil([] { return !windowTitleState.fabricPath.empty(); }, 120000ms);
    std::ofstream out(reportPath);
    Widget box = slot(kSlotErrorDialog);
    XmString s = nullptr;
    if (box) XtVaGetValues(box, XmNmessageString, &s, nullptr);
    std::string text = s ? xmStringToText(s, 1) : "";
    for (char &c : text)
        if (c == '\n') c = '/';
    out << "errorUp " << (box && XtIsManaged(box)) << "\nerrorText " << text << "\nfabricPath "
        << windowTitleState.fabricPath << "\n";
    out.close();
    _exit(0);
}

TEST(QuilloUserModeAtStart, AStartupPictureBeyondTheMemoryLimitIsNotTheOpenFabric) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves the address space";
#endif
#endif
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string big = home.file("big.png");
    const char *script =
        "import struct, sys, zlib\n"
        "w, h = 8000, 6000\n"
        "def chunk(t, d):\n"
        "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
        "z = zlib.compressobj(6)\n"
        "rows = [b'\\0' + bytes([k * 40]) * w for k in range(4)]\n"
        "data = b''.join(z.compress(rows[(y // 100) % 4]) for y in range(h)) + z.flush()\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))\n"
        "png += chunk(b'IDAT', data) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(png)\n";
    ASSERT_EQ(qtest::run({"/usr/bin/python3", "-c", script, big}), 0);
    Walk walk = runQuilloWalk(server, home, "#END\n", walkStartupPictureBeyondTheMemory, &reportPath, big);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_EQ(walk.report["errorUp"], "1");
    EXPECT_EQ(walk.report["errorText"],
              "The weave image cannot be loaded./" + big + ": there is not enough memory to read it");
    EXPECT_NE(walk.report["fabricPath"], big);
}

TEST(QuilloUserModeAtStart, TipWindowInTheColourSetsTooltipColourAndTheProgramsBorder) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    {
        // A new user: no setup file, no resources of their own.
        qtest::TempDir home;
        const Walk walk = runQuilloWalk(server, home, "", walkTip, &reportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        EXPECT_EQ(walk.report.at("tipbackground"), "255 255 128");
        EXPECT_EQ(walk.report.at("tipborder"), walk.report.at("programborder") + " 1");
        EXPECT_TRUE(qtest::xErrorLines(walk.output + walk.errors).empty()) << walk.errors;
    }
    {
        // The user's resources give the program another border colour.
        qtest::TempDir home;
        qtest::writeFile(home.file("resources"), std::string("quillo.borderColor: #204080\n"));
        setenv("XENVIRONMENT", home.file("resources").c_str(), 1);
        const Walk walk = runQuilloWalk(server, home, "#END\n", walkTip, &reportPath);
        unsetenv("XENVIRONMENT");
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        EXPECT_EQ(walk.report.at("programborder"), "32 64 128");
        EXPECT_EQ(walk.report.at("tipborder"), "32 64 128 1");
        EXPECT_EQ(walk.report.at("tipbackground"), "255 255 128");
    }
}

TEST(QuilloUserModeAtStart, SavedModeIsAppliedByTheFirstLayout) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    struct Case {
        const char *name, *setup, *option;
        const char *mode, *toggles, *indicator, *controls, *locked, *button;
    };
    const Case cases[] = {
        // A new user's home: no setup file.
        {"new user", "", "", "-1", "1000", "simplified", "000", "1111", "m922"},
        {"user mode saved", "#PROGRAM_MODE=0\n#END\n", "", "0", "0100", "text", "111", "1111", "m922"},
        {"magic mode saved", "#PROGRAM_MODE=1\n#END\n", "", "1", "0010", "magic", "111", "1111", "m922"},
        {"server", "#PROGRAM_MODE=2\n#END\n", "-server", "2", "0001", "server", "111", "0000", "m922"},
    };
    for (const Case &c : cases) {
        qtest::TempDir home;
        const Walk walk = runQuilloWalk(server, home, c.setup, walkStart, &reportPath, "", c.option);
        ASSERT_TRUE(walk.exitedCleanly()) << c.name << " " << walk.status << "\n" << walk.output << walk.errors;
        auto r = walk.report;
        EXPECT_EQ(r["mode"], c.mode) << c.name;
        EXPECT_EQ(r["toggles"], c.toggles) << c.name;
        EXPECT_EQ(r["indicator"], c.indicator) << c.name;
        EXPECT_EQ(r["controls"], c.controls) << c.name;
        EXPECT_EQ(r["locked"], c.locked) << c.name;
        EXPECT_EQ(r["button"], r[c.button]) << c.name;
        EXPECT_EQ(r["dialog"], "0") << c.name;
        EXPECT_NE(r["kept"].find("Save setup keeps the mode"), std::string::npos) << c.name << " " << r["kept"];
        EXPECT_EQ(walk.output.find("???"), std::string::npos) << c.name << walk.output;
    }
}

TEST(QuilloUserModeAtStart, ImageBrowserFilterAsSaved) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    for (const char *on : {"0", "1"}) {
        qtest::TempDir home;
        const std::string setup = std::string("#PROGRAM_MODE=0\n#BROWSE_WITH_FILTER=") + on + "\n#END\n";
        const Walk walk = runQuilloWalk(server, home, setup, walkStart, &reportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << on << " " << walk.status << "\n" << walk.output << walk.errors;
        EXPECT_EQ(walk.report.at("filter"), on);
        const std::string saved = qtest::readText(home.file("report.setup"));
        EXPECT_NE(saved.find(std::string("#BROWSE_WITH_FILTER=") + on + "\n"), std::string::npos) << saved;
    }
}
