// The variants window in the running quillo: key v on a fabric with three
// colourways, the table's cells read back from the screen, a click that makes
// a colourway current (the fabric view repaints in its colours), Shift+button
// 1 that swaps two colourways, the search by name and Delete on the table.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <X11/Xutil.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/variants_x.h"
#include "colour/yarns.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;

// Colourway i paints weft colour a (the fabric's weft) in kWays[i].
constexpr int kWays[3][3] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 210}};
const char *const kNames[3] = {"red way", "green way", "blue way"};

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

unsigned long pixelOfRgb(const int *c) { return colorPixelOfRGB(c[0], c[1], c[2]); }

// Cells whose lower right quarter shows step 0 of their colourway's colour.
int matchingCells() {
    Widget w = slot(911);
    if (!w || !isWidgetViewable(w) || variantTable.empty()) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return -2;
    const int f = normalXftFont->ascent + normalXftFont->descent + 4;
    const std::vector<int> rows = variantRowColours();
    const int n = int(variantTable.size());
    const int cw = (width - f) / n, rh = rows.empty() ? 1 : (height - f) / int(rows.size());
    int good = 0;
    for (int i = 0; i < n; ++i)
        for (size_t r = 0; r < rows.size(); ++r) {
            const ColorEntry &e = variantTable[size_t(i)]->colors[rows[r]];
            good += XGetPixel(image, f + i * cw + cw * 7 / 8, f + int(r) * rh + rh * 7 / 8) ==
                    colorPixelOfRGB(e.screenR, e.screenG, e.screenB);
        }
    XDestroyImage(image);
    return good;
}

// Pixels of the fabric view with colourway i's weft colour, for each i.
std::string viewColours() {
    Widget w = slot(38);
    if (!w || !isWidgetViewable(w)) return "";
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return "";
    int counts[3] = {};
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const unsigned long p = XGetPixel(image, x, y);
            for (int i = 0; i < 3; ++i) counts[i] += p == pixelOfRgb(kWays[i]);
        }
    XDestroyImage(image);
    std::string s;
    for (int c : counts) s += c > 0 ? '1' : '0';
    return s;
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "window " << windowMapped[22] << "\n";
    out << "main " << qdriver::geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "list " << qdriver::geometryOf(slot(911)) << "\n";
    out << "find " << qdriver::geometryOf(named("*varFind")) << "\n";
    out << "count " << variantTable.size() << " " << variantRowColours().size() << "\n";
    out << "current " << currentVariant() << " " << currentColorKind << "\n";
    out << "cells " << matchingCells() << "\n";
    out << "view " << viewColours() << "\n";
    std::string names;
    for (auto &r : variantTable) names += r->name + ",";
    out << "names " << names << "\n";
    std::string marks;
    for (auto &v : variantTable) marks += char('0' + v->selected);
    out << "marks " << marks << "\n";
    if (Widget f = named("*varName")) {
        char *t = XmTextFieldGetString(f);
        out << "namefield " << (t ? t : "") << "\n";
        XtFree(t);
    }
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    if (command == "colourways") {
        // A weft of two colours a and b; three colourways that differ in a.
        XmTextSetString(slot(263), const_cast<char *>("6a 2b"));
        applyPatternCB(slot(263), const_cast<char *>("1"), nullptr);
        fabricColourways.type = 1;
        fabricColourways.count = 3;
        rebuildVariantTable();
        for (int i = 0; i < 3; ++i) {
            VariantRecord &r = *variantTable[size_t(i)];
            r.name = kNames[i];
            ColorEntry &e = r.colors[25];
            e.screenR = e.printR = uint8_t(kWays[i][0]);
            e.screenG = e.printG = uint8_t(kWays[i][1]);
            e.screenB = e.printB = uint8_t(kWays[i][2]);
            setColorPixel(&e);
        }
        switchVariant(0, 0);
        loadColorsFromVariant();
        variantsCB(slot(kSlotMainWindow), const_cast<char *>("1"), nullptr);
        redisplayAll();
    }
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::screenshot;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred done) {
    return qdriver::waitFor(workDir, done);
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
Box box(const std::string &geometry) {
    Box b;
    std::istringstream(geometry) >> b.x >> b.y >> b.w >> b.h;
    return b;
}

// The screen point of colourway column i, row 1 (or the header).
std::pair<int, int> cellPoint(const Report &r, int i, bool header) {
    const Box b = box(r.at("list"));
    const int f = 20;  // below the header band, left of the quarter that picks a step
    const int cw = (b.w - f) / 3;
    return {b.x + f + i * cw + cw / 3, header ? b.y + 4 : b.y + b.h / 2};
}

void clickAt(std::pair<int, int> p, const char *modifier = nullptr) {
    std::vector<std::string> a{"mousemove", "--sync", std::to_string(p.first), std::to_string(p.second)};
    if (modifier) a.insert(a.end(), {"keydown", modifier});
    a.insert(a.end(), {"click", "1"});
    if (modifier) a.insert(a.end(), {"keyup", modifier});
    xdotool(a);
}

}  // namespace

TEST(VariantsGui, KeyVTheTableAClickASwapAndFind) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    EXPECT_EQ(r["window"], "0");
    r = ask("colourways");
    if (r["count"].empty()) std::fprintf(stderr, "%s\n", qtest::readText(home.file("err")).c_str());
    ASSERT_EQ(r["count"], "3 2");  // three colourways, weft colours a and b as rows
    EXPECT_EQ(r["view"], "100");

    // v on the main window opens the variants window.
    clickOn(r["main"]);
    keys({"v"});
    r = waitFor([](Report &x) { return x["window"] == "1" && x["cells"] == "6"; });
    ASSERT_EQ(r["window"], "1");
    EXPECT_EQ(r["cells"], "6");  // 3 columns x 2 rows in their colours
    EXPECT_EQ(r["namefield"], "red way");
    screenshot("quillo_variants.png");

    // A click on column 2 makes it current; the fabric view repaints in it.
    clickAt(cellPoint(r, 1, true));
    r = waitFor([](Report &x) { return x["current"] == "1 5" && x["view"] == "010"; });
    EXPECT_EQ(r["current"], "1 5");
    EXPECT_EQ(r["view"], "010");
    EXPECT_EQ(r["namefield"], "green way");

    // Shift+button 1 on column 3 swaps colourways 2 and 3 whole.
    clickAt(cellPoint(r, 2, true), "shift");
    r = waitFor([](Report &x) { return x["names"] == "red way,blue way,green way,"; });
    EXPECT_EQ(r["names"], "red way,blue way,green way,");
    EXPECT_EQ(r["view"], "001");  // colourway 2 is current and now blue
    EXPECT_EQ(r["namefield"], "blue way");
    EXPECT_EQ(r["cells"], "6");
    screenshot("quillo_variants_swapped.png");

    // Find "GREEN": the search moves to colourway 3.
    clickOn(r["find"]);
    xdotool({"type", "--delay", "40", "GREEN"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["current"].substr(0, 1) == "2"; });
    EXPECT_EQ(r["current"].substr(0, 1), "2");
    EXPECT_EQ(r["view"], "010");

    // Delete on the table removes the current colourway.
    clickAt(cellPoint(r, 2, true));
    r = waitFor([](Report &x) { return x["marks"] == "001"; });
    EXPECT_EQ(r["marks"], "001");  // button 1 on the current header marks it
    EXPECT_EQ(r["current"].substr(0, 1), "2");
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["count"] == "2 2"; });
    EXPECT_EQ(r["count"], "2 2");
    EXPECT_EQ(r["names"], "red way,blue way,");

    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quillo ended";
    if (HasFailure()) std::fprintf(stderr, "%s\n", qtest::readText(home.file("err")).c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
