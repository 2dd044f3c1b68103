// The image browser of pictol, started from the run tree under Xvfb with a
// HOME of the test's own whose settings point the image folder at pictures
// the test makes (one colour each): Ctrl+Shift+O opens the browser on that
// folder, every picture's icon is seen in its cell, the sort box by width
// reorders the cells, a typed first letter makes that entry current (its
// yellow band), the filter with a width row hides the narrow pictures and
// the caption counts them, a double click opens a picture on the canvas,
// Ctrl+click starts a second pictol on another, and Delete with the question
// box's first button removes a file. Input comes from xdotool; screenshots
// are compared in pixels.
#include "qtest.h"
#include "qxvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

// Qt before Xlib, whose macros clash with Qt's names
#include <QtGui/QImage>

#include "pictol_xdo.h"

using namespace std::chrono_literals;

namespace {

using pictolwalk::sendDeleteWindow;
using pictolwalk::waitForWindow;
using pictolwalk::windows;
using pictolwalk::xdo;

struct BrowserShot {
    qtest::Raster r;
    bool take(const std::string &window, const std::string &file)
    {
        r = qtest::Raster();
        return qtest::saveWindow(window, "ppm:" + file) &&
               qtest::parsePnm(qtest::readFile(file), r) && r.channels == 3;
    }
    bool is(int x, int y, QRgb c) const
    {
        const size_t i = (size_t(y) * r.width + x) * 3;
        return r.samples[i] == qRed(c) && r.samples[i + 1] == qGreen(c) && r.samples[i + 2] == qBlue(c);
    }
    // The box of the pixels of exactly this colour (empty when none).
    QRect box(QRgb c) const
    {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (is(x, y, c)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
    }
    // A w x h block of the colour with other colours around it.
    bool hasBlock(QRgb c, int w, int h) const
    {
        for (int y = 1; y + h < r.height; ++y)
            for (int x = 1; x + w < r.width; ++x)
                if (is(x, y, c) && !is(x - 1, y, c) && !is(x, y - 1, c) && !is(x + w, y, c) && !is(x, y + h, c) &&
                    filled(QRect(x, y, w, h), c))
                    return true;
        return false;
    }
    // Every pixel of the rectangle has the colour.
    bool filled(const QRect &rect, QRgb c) const
    {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (!is(x, y, c)) return false;
        return true;
    }
};

struct Picture {
    const char *name;
    int w, h;
    QRgb colour;
};

// Sorted by name: a b c d e; by width: b d c a e.
const Picture kPictures[] = {{"apple.png", 30, 30, qRgb(220, 20, 20)},
                             {"bean.png", 200, 60, qRgb(20, 200, 20)},
                             {"cedar.png", 80, 80, qRgb(20, 20, 220)},
                             {"dune.png", 120, 40, qRgb(240, 140, 0)},
                             {"elm.png", 10, 90, qRgb(140, 0, 200)}};

}  // namespace

TEST(PictolBrowser, OpenSortTypeFilterOpenAndDelete)
{
    if (!qtest::useOwnDisplay()) GTEST_SKIP() << "no X server";
    for (const char *tool : {"xdotool", "import"})
        if (!qtest::haveTool(tool)) GTEST_SKIP() << "no " << tool;
    unsetenv("QT_QPA_PLATFORM");
    qtest::TempDir tmp, images;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    for (const Picture &p : kPictures) {
        QImage img(p.w, p.h, QImage::Format_Indexed8);
        img.setColorTable({p.colour});
        img.fill(0);
        ASSERT_TRUE(img.save(QString::fromStdString(images.file(p.name)), "PNG"));
    }
    qtest::Program p;
    ASSERT_TRUE(qtest::writeFile(p.home.file(".velmor"), "#PATH_IMAGES=" + images.path() +
                                                             "\n#BROWSE_IMAGE_SORT=0\n#BROWSE_WITH_FILTER=0\n"
                                                             "#DEF_SIZE_IMAGE_BROWSE=720 560\n"));
    const std::string pictol = qtest::runDir() + "/bin/pictol";
    p.start({pictol});
    const std::string main = waitForWindow("^Pictolume");
    ASSERT_FALSE(main.empty()) << p.err();
    std::this_thread::sleep_for(800ms);
    const std::string shotFile = tmp.file("shot.ppm");

    // Ctrl+Shift+O: the browser on the image folder
    std::string browser;
    for (int attempt = 0; attempt < 3 && browser.empty(); ++attempt) {
        xdo({"windowfocus", "--sync", main});
        std::this_thread::sleep_for(300ms);
        xdo({"key", "ctrl+shift+o"});
        browser = waitForWindow("^Open ", 8s);
    }
    ASSERT_FALSE(browser.empty()) << "no browser";
    EXPECT_NE(xdo({"getwindowname", browser}).find(" 5"), std::string::npos) << xdo({"getwindowname", browser});
    BrowserShot s;
    std::map<std::string, QRect> cell;
    const auto look = [&] {
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(s.take(browser, shotFile));
        cell.clear();
        for (const Picture &pic : kPictures) cell[pic.name] = s.box(pic.colour);
    };
    look();
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_browser_open.ppm"});
    // every icon in its cell, in one colour, in name order along the row
    for (const Picture &pic : kPictures) {
        ASSERT_FALSE(cell[pic.name].isEmpty()) << pic.name;
        EXPECT_TRUE(s.filled(cell[pic.name], pic.colour)) << pic.name << " is not one colour";
    }
    const auto before = [&](const char *a, const char *b) {
        const QRect ra = cell[a], rb = cell[b];
        return ra.top() < rb.top() - 20 || (std::abs(ra.center().y() - rb.center().y()) < 60 && ra.left() < rb.left());
    };
    EXPECT_TRUE(before("apple.png", "bean.png") && before("bean.png", "cedar.png") && before("cedar.png", "dune.png"));

    // a click on the first icon gives the grid the focus; Tab, Tab, Tab
    // reach the sort box, four steps down sort by width
    const QRect first = cell["apple.png"];
    xdo({"mousemove", "--window", browser, std::to_string(first.center().x()), std::to_string(first.center().y()),
         "click", "1"});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "--delay", "80", "Tab", "Tab", "Tab", "Down", "Down", "Down", "Down"});
    look();
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_browser_by_width.ppm"});
    EXPECT_TRUE(before("bean.png", "dune.png") && before("dune.png", "cedar.png") && before("cedar.png", "apple.png") &&
                before("apple.png", "elm.png"))
        << "not sorted by width";

    // type-ahead: "d" makes dune current, its band yellow
    const QRect bean = cell["bean.png"];
    xdo({"mousemove", "--window", browser, std::to_string(bean.center().x()), std::to_string(bean.center().y()),
         "click", "1"});
    std::this_thread::sleep_for(300ms);
    xdo({"type", "d"});
    look();
    const QRect dune = cell["dune.png"];
    const QRect yellow = s.box(qRgb(255, 255, 0));
    ASSERT_FALSE(yellow.isEmpty()) << "no current band";
    EXPECT_TRUE(yellow.top() > dune.bottom() && std::abs(yellow.center().x() - dune.center().x()) < 40)
        << "the band is not under dune";

    // the filter: Tab, Tab from the grid to its check box, Space; the name
    // field has the focus, Tab to the first row: width, then > 50
    xdo({"key", "--delay", "80", "Tab", "Tab", "space"});
    std::this_thread::sleep_for(500ms);
    xdo({"key", "--delay", "80", "Tab", "Down", "Tab", "Tab", "ctrl+a"});
    xdo({"type", "--delay", "80", "50"});
    std::this_thread::sleep_for(500ms);
    const std::string title = xdo({"getwindowname", browser});
    EXPECT_NE(title.find(" 3(5)"), std::string::npos) << title;
    look();
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_browser_filter.ppm"});
    EXPECT_TRUE(cell["apple.png"].isEmpty() && cell["elm.png"].isEmpty()) << "narrow pictures still shown";
    EXPECT_FALSE(cell["bean.png"].isEmpty() || cell["cedar.png"].isEmpty() || cell["dune.png"].isEmpty());

    // a double click on bean opens it on the canvas behind the browser
    const QRect b2 = cell["bean.png"];
    xdo({"mousemove", "--window", browser, std::to_string(b2.center().x()), std::to_string(b2.center().y()),
         "click", "--repeat", "2", "--delay", "80", "1"});
    BrowserShot canvas;
    QRect opened;
    for (int i = 0; i < 120 && opened.size() != QSize(200, 60); ++i) {
        std::this_thread::sleep_for(200ms);
        canvas.take(main, tmp.file("main.ppm"));
        opened = canvas.box(qRgb(20, 200, 20));
    }
    EXPECT_EQ(opened.size(), QSize(200, 60)) << "bean is not on the canvas";

    // Ctrl+click on cedar starts a second pictol with it
    const std::vector<std::string> shown = windows("^Pictolume");
    const std::set<std::string> known(shown.begin(), shown.end());
    const QRect c2 = cell["cedar.png"];
    xdo({"mousemove", "--window", browser, std::to_string(c2.center().x()), std::to_string(c2.center().y())});
    xdo({"keydown", "ctrl"});
    xdo({"click", "1"});
    xdo({"keyup", "ctrl"});
    std::set<std::string> skip = known;
    skip.insert(main);
    const std::string second = waitForWindow("^Pictolume", 30s, skip);
    ASSERT_FALSE(second.empty()) << "no second pictol";
    bool cedar = false;
    for (int i = 0; i < 120 && !cedar; ++i) {
        std::this_thread::sleep_for(200ms);
        xdo({"windowraise", second});
        canvas.take(second, tmp.file("second.ppm"));
        cedar = canvas.hasBlock(qRgb(20, 20, 220), 80, 80);
    }
    qtest::run({"cp", tmp.file("second.ppm"), qtest::buildDir() + "/pictol_browser_second.ppm"});
    EXPECT_TRUE(cedar) << "cedar is not in the second window";
    sendDeleteWindow(second);
    for (int i = 0; i < 50 && !windows("^Pictolume").empty() && windows("^Pictolume").size() > 1; ++i)
        std::this_thread::sleep_for(200ms);
    EXPECT_EQ(windows("^Pictolume").size(), 1u) << "the second pictol did not end";

    // Delete on dune, the first button of the question
    const QRect d2 = cell["dune.png"];
    xdo({"mousemove", "--window", browser, std::to_string(d2.center().x()), std::to_string(d2.center().y()),
         "click", "1"});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "Delete"});
    const std::string question = waitForWindow("^" + std::string("Warning") + "$", 10s);
    ASSERT_FALSE(question.empty()) << "no question";
    std::this_thread::sleep_for(300ms);
    xdo({"windowfocus", "--sync", question});
    xdo({"key", "Return"});
    for (int i = 0; i < 30 && std::filesystem::exists(images.file("dune.png")); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(std::filesystem::exists(images.file("dune.png")));
    EXPECT_TRUE(std::filesystem::exists(images.file("bean.png")));
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(xdo({"getwindowname", browser}).find(" 2(4)"), std::string::npos) << xdo({"getwindowname", browser});

    // F7 shows the brush library page beside the canvas
    xdo({"windowfocus", "--sync", main});
    xdo({"key", "F7"});
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(canvas.take(main, tmp.file("main.ppm")));
    qtest::run({"cp", tmp.file("main.ppm"), qtest::buildDir() + "/pictol_browser_brush_page.ppm"});

    sendDeleteWindow(main);
    EXPECT_EQ(p.wait(15000), 0);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
}
