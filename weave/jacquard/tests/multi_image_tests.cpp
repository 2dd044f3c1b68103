// The multi-image conversion's logic without a window: the row fields from
// an image's name, the run folder, the stop, the report page and the icon of
// a loaded image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "iconio/qiconio.h"
#include "jacquard/card_writer.h"
#include "jacquard/card_writer_formats.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/multi_image.h"
#include "qtest.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/units.h"

namespace {

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct MultiImage : ::testing::Test {
    qtest::TempDir dir;
    void SetUp() override {
        multiImageUi = MultiImageUi{};
        multiImageRun = MultiImageRun{};
        for (auto &p : multiImagePaths) p.clear();
        multiImageIndex = 0;
        writtenCardNames.clear();
        loomOutput.destination = 3;
        loomOutput.otherDestination = dir.path() + "/";
        fabricProperties.warpDensity = 600;
        fabricProperties.weftDensity = 300;
        setSetupInt(SK_METRIC_SYSTEM, 1);
        computeFieldUnitFlags();
    }
    // A processed row as a run leaves it.
    void row(int r, const std::string &name, int ends, int picks, const char *executions = "1",
             const char *pickCount = "0") {
        multiImagePaths[r] = dir.path() + "/" + name + ".png";
        multiImageRun.name[r] = name;
        multiImageRun.ends[r] = ends;
        multiImageRun.picks[r] = picks;
        multiImageRun.width[r] = 30;
        multiImageRun.height[r] = 20;
        multiImageRun.executions[r] = executions;
        multiImageRun.pickCount[r] = pickCount;
        multiImageRun.state[r] = kMiDone;
        multiImageRun.cardPath[r] = dir.path() + "/" + name + ".txt";
    }
    std::string report() {
        const std::string path = dir.path() + "/report.html";
        unlink(path.c_str());
        if (!writeMultiImageReport(path.c_str())) return "(none)";
        return readAll(path);
    }
};

TEST_F(MultiImage, NameDigitsFillExecutionsAndPicks) {
    struct Case {
        const char *file;
        const char *executions, *picks;
    };
    // One or two digits after the last "_" only.
    for (const Case c : {Case{"rose_12.png", "12", "0"}, Case{"rose_7.png", "7", "0"}, Case{"rose_123.png", "5", "9"},
                         Case{"rose_a.png", "5", "9"}, Case{"rose_.png", "5", "9"}, Case{"rose.png", "5", "9"}}) {
        multiImagePaths[3] = dir.path() + "/" + c.file;
        multiImageRun.executions[3] = "5";
        multiImageRun.pickCount[3] = "9";
        multiImageIndex = 3;
        multiImageCommand(13);
        std::string stem = c.file;
        stem.resize(stem.size() - 4);
        EXPECT_EQ(multiImageRun.name[3], stem);
        EXPECT_EQ(multiImageRun.executions[3], c.executions) << c.file;
        EXPECT_EQ(multiImageRun.pickCount[3], c.picks) << c.file;
    }
}

TEST_F(MultiImage, RowCommandsMoveAndClear) {
    multiImagePaths[99] = "/x/a.png";
    multiImageRun.name[99] = "a";
    multiImageRun.state[99] = kMiDone;
    multiImageRun.executions[99] = "3";
    multiImageRun.pickCount[99] = "40";
    multiImageIndex = 99;
    multiImageCommand(7);  // clears row 100 and wraps to row 1
    EXPECT_TRUE(multiImagePaths[99].empty());
    // Its executions and picks stay.
    EXPECT_EQ(multiImageRun.executions[99], "3");
    EXPECT_EQ(multiImageRun.pickCount[99], "40");
    EXPECT_EQ(multiImageRun.name[99], "");
    EXPECT_EQ(multiImageRun.state[99], kMiWaiting);
    EXPECT_EQ(multiImageIndex, 0);
    multiImageCommand(18);
    EXPECT_EQ(multiImageIndex, 99);
    multiImageCommand(17);
    EXPECT_EQ(multiImageIndex, 0);
    multiImagePress(1, 250, 1000);  // a quarter down the list
    EXPECT_EQ(multiImageIndex, 25);
    multiImagePress(5, 0, 1000);
    EXPECT_EQ(multiImageIndex, 26);
    multiImageIndex = 0;
    multiImagePress(4, 0, 1000);
    EXPECT_EQ(multiImageIndex, 0);
    // The list's texts: state or size.
    multiImagePaths[1] = "/x/b.png";
    multiImageRun.width[1] = 30;
    multiImageRun.height[1] = 20;
    EXPECT_EQ(multiImageRowText(1), "2: b.png (30x20)");
    EXPECT_EQ(multiImageRowText(2), "3:  (0x0)");  // an empty row: its number and size
    multiImageRun.state[1] = kMiDone;
    EXPECT_EQ(multiImageRowText(1), std::string("2: b.png ...") + message(54));
}

TEST_F(MultiImage, RunFolderThatIsAFileStopsTheRunAndStays) {
    multiImageRun.folderText = "run";
    qtest::writeFile(dir.path() + "/run", std::string("keep me"));
    multiImagePaths[0] = dir.path() + "/a.png";
    multiImageRun.name[0] = "a";
    multiImageStart();
    ASSERT_TRUE(multiImageRun.running);
    multiImageConvertStep();
    EXPECT_FALSE(multiImageRun.running);
    EXPECT_EQ(readAll(dir.path() + "/run"), "keep me");
    EXPECT_NE(multiImageRun.lastError.find(message(714)), std::string::npos);
    EXPECT_NE(multiImageRun.lastError.find(dir.path() + "/run"), std::string::npos);
    EXPECT_EQ(multiImageRun.state[0], kMiWaiting);
}

// Destination 2: the run folder lies in "/tmp" beside the cards and outlives
// the program; the report and its pictures are copied into it, and the page
// names it. The location label names the folder the page is written in.
TEST_F(MultiImage, DestinationTwoMakesItsRunFolderInTmp) {
    loomOutput.destination = 2;
    const std::string name = "qtest-multi-image-" + std::to_string(getpid());
    const std::string folder = "/tmp/" + name;
    multiImageRun.folderText = name;
    multiImagePaths[0] = dir.path() + "/a.png";  // no name: the run stops after the folder
    multiImageStart();
    multiImageConvertStep();
    struct stat st{};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    static int started = 0;
    started = 0;
    multiImageUi.runLater = [](const std::string &, const std::string &, int) { ++started; };
    setSetupStr(SK_WWW_BROWSER_COMMAND, "true");
    row(0, "a", 10, 10);
    qtest::writeFile(multiImageThumbnailPath(0), std::string("png"));
    multiImageRun.reportPending = true;
    finishMultiImageConversion(0, 1);
    const std::string page = readAll(folder + "/MultiImageJacquard.html");
    EXPECT_NE(page.find("<br>/tmp/" + name), std::string::npos) << page;
    EXPECT_EQ(readAll(folder + "/MultiImageJacquard01.png"), "png");
    EXPECT_EQ(multiImageRun.reportPath, folder + "/MultiImageJacquard.html");
    EXPECT_EQ(started, 1);
    multiImageRun.reportLocation = 2;
    std::string work = multiImageWorkFolder();
    work.pop_back();
    EXPECT_NE(work, "/tmp");
    EXPECT_EQ(multiImageReportLocationText(), std::string(message(533)) + " " + work + "/");
    unlink((folder + "/MultiImageJacquard.html").c_str());
    unlink((folder + "/MultiImageJacquard01.png").c_str());
    rmdir(folder.c_str());
}

TEST_F(MultiImage, EmptyNameStopsTheRunAndStopTakesEffectAtTheNextStep) {
    multiImageRun.makeFolder = 0;
    multiImagePaths[4] = dir.path() + "/a.png";
    multiImageStart();
    multiImageConvertStep();
    EXPECT_FALSE(multiImageRun.running);
    EXPECT_EQ(multiImageRun.state[4], kMiFailed);
    // Stopped before its step: nothing happens to the rows.
    multiImageRun.name[4] = "a";
    multiImageStart();
    multiImageCommand(5);
    multiImageConvertStep();
    EXPECT_EQ(multiImageRun.state[4], kMiWaiting);
}

TEST_F(MultiImage, ReportLeavesOutEmptyRowsAndEscapes) {
    // No row processed: no page.
    EXPECT_EQ(report(), "(none)");
    row(0, "a&b", 2400, 600);
    row(2, "zero", 100, 100, "0", "0");
    row(4, "c<d>", 1200, 300, "3", "7");
    multiImageRun.folderText = "R&D";
    multiImageRun.reportPending = true;
    const std::string page = report();
    EXPECT_NE(page.find("<h1>Multi Image Conversion Report: R&amp;D</h1>"), std::string::npos) << page;
    // 2400 ends at 600 threads per 10 cm: 40 cm; 600 picks at 300: 20 cm.
    EXPECT_NE(page.find("2400x600 " + std::string(message(184)) + "<br>40x20 cm"), std::string::npos) << page;
    EXPECT_NE(page.find("a&amp;b.png"), std::string::npos);
    EXPECT_NE(page.find("<td>a&amp;b.txt<td align=center>1<td align=center>0"), std::string::npos) << page;
    EXPECT_NE(page.find("c&lt;d&gt;.txt<td align=center>3<td align=center>7"), std::string::npos) << page;
    EXPECT_EQ(page.find("zero"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"MultiImageJacquard01.png\">"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"MultiImageJacquard05.jpg\">"), std::string::npos);
    EXPECT_EQ(page.find("MultiImageJacquard03"), std::string::npos);
    // Written once: the pending flag is spent.
    EXPECT_EQ(report(), "(none)");
    // A report that cannot be written says so.
    multiImageRun.reportPending = true;
    EXPECT_EQ(writeMultiImageReport((dir.path() + "/no/such/folder/r.html").c_str()), 0);
    EXPECT_NE(multiImageRun.lastError.find(message(142)), std::string::npos);
    // A FIFO under the report's name is replaced, not waited on.
    const std::string fifo = dir.path() + "/fifo.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    multiImageRun.reportPending = true;
    alarm(20);
    EXPECT_EQ(writeMultiImageReport(fifo.c_str()), 1);
    alarm(0);
    EXPECT_NE(qtest::readText(fifo).find("<HTML>"), std::string::npos);
}

// The fabric sizes of a row follow the units of the fabric's width and
// height fields (4 and 5), also in the mixed unit system; the unit named is
// that of the width field.
TEST_F(MultiImage, ReportSizesInTheUnitsOfTheWidthAndHeightFields) {
    row(0, "a", 2400, 600);  // 400 mm by 200 mm
    const struct {
        int system, widthMetric, heightMetric;
        const char *sizes;
    } cases[] = {
        {1, 1, 1, "40x20 cm"},
        {0, 0, 0, "15.75x7.87 in"},
        {2, 0, 1, "15.75x20 in"},
        {2, 1, 0, "40x7.87 cm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sizes);
        setSetupInt(SK_METRIC_SYSTEM, c.system);
        computeFieldUnitFlags();
        unitFieldMetric[4] = uint8_t(c.widthMetric);
        unitFieldMetric[5] = uint8_t(c.heightMetric);
        multiImageRun.reportPending = true;
        const std::string page = report();
        EXPECT_NE(page.find("<br>" + std::string(c.sizes) + "<td>"), std::string::npos) << page;
    }
    setSetupInt(SK_METRIC_SYSTEM, 1);
    computeFieldUnitFlags();
}

TEST_F(MultiImage, FinishCopiesIntoTheRunFolderOrKeepsThePageAside) {
    const std::string stub = dir.path() + "/browser";
    const std::string log = dir.path() + "/browser.log";
    qtest::writeFile(stub, "#!/bin/sh\necho \"$@\" >> " + log + "\n");
    chmod(stub.c_str(), 0755);
    std::vector<std::string> started;
    static std::vector<std::string> *links = &started;
    multiImageUi.runLater = [](const std::string &, const std::string &link, int) { links->push_back(link); };
    setSetupStr(SK_WWW_BROWSER_COMMAND, stub.c_str());
    for (int destination : {3, 4}) {
        started.clear();
        loomOutput.destination = destination;
        multiImageRun.folderName = "run";
        mkdir((dir.path() + "/run").c_str(), 0777);
        row(0, "a", 10, 10);
        qtest::writeFile(multiImageThumbnailPath(0), std::string("png"));
        multiImageRun.reportPending = true;
        writtenCardNames = {dir.path() + "/a.txt"};
        qtest::writeFile(writtenCardNames[0], std::string("card"));
        finishMultiImageConversion(0, 1);
        EXPECT_TRUE(writtenCardNames.empty());
        EXPECT_EQ(access((dir.path() + "/a.txt").c_str(), F_OK), 0);  // kept
        const bool copied = access((dir.path() + "/run/MultiImageJacquard.html").c_str(), F_OK) == 0;
        EXPECT_EQ(copied, destination == 3);
        EXPECT_EQ(access((dir.path() + "/run/MultiImageJacquard01.png").c_str(), F_OK) == 0, destination == 3);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_NE(started[0].find(destination == 3 ? dir.path() + "/run/MultiImageJacquard.html"
                                                   : multiImageWorkFolder() + "MultiImageJacquard.html"),
                  std::string::npos)
            << started[0];
        if (copied) {
            struct stat st{};
            stat((dir.path() + "/run/MultiImageJacquard.html").c_str(), &st);
            const mode_t mask = umask(0);
            umask(mask);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        }
        unlink((dir.path() + "/run/MultiImageJacquard.html").c_str());
        unlink((dir.path() + "/run/MultiImageJacquard01.png").c_str());
    }
    // Removal on request (after a send).
    writtenCardNames = {dir.path() + "/a.txt"};
    finishMultiImageConversion(1, 0);
    EXPECT_NE(access((dir.path() + "/a.txt").c_str(), F_OK), 0);
    // The browser itself: an argument vector, the link one argument.
    multiImageUi.runLater = nullptr;
    loomOutput.destination = 3;
    row(0, "a", 10, 10);
    multiImageRun.reportPending = true;
    finishMultiImageConversion(0, 1);
    for (int i = 0; i < 100 && readAll(log).empty(); ++i) usleep(20000);
    EXPECT_NE(readAll(log).find("file://" + dir.path() + "/run/MultiImageJacquard.html"), std::string::npos)
        << readAll(log);
}

TEST_F(MultiImage, LoadedImageIconSizes) {
    struct Case {
        int w, h, dpiX, dpiY, iconW, iconH;
        bool ownIcon;
    };
    for (const Case c : {Case{1000, 500, 100000, 100000, 120, 60, false}, Case{100, 80, 100000, 100000, 100, 80, true},
                         Case{100, 80, 0, 0, 100, 80, true},
                         // Unequal resolutions: one side scaled by their ratio.
                         Case{200, 100, 200000, 100000, 120, 120, false},
                         Case{100, 100, 100000, 200000, 120, 60, false}}) {
        std::vector<unsigned char> pixels(size_t(c.w) * size_t(c.h), 1);
        unsigned char palette[768] = {};
        BrowseImageRecord record{};
        record.width = uint32_t(c.w);
        record.height = uint32_t(c.h);
        record.dpiX = uint32_t(c.dpiX);
        record.dpiY = uint32_t(c.dpiY);
        record.colourType = 1;
        ASSERT_EQ(makeLoadedImageIcon(&record, pixels.data(), c.w, palette), 1);
        EXPECT_EQ(int(record.iconWidth), c.iconW) << c.w << "x" << c.h;
        EXPECT_EQ(int(record.iconHeight), c.iconH) << c.w << "x" << c.h;
        EXPECT_EQ(record.iconType == 1, c.ownIcon);
        EXPECT_GT(record.packedLength, 0);
        std::free(record.icon);
    }
}

// An image with alpha keeps it in its icon, scaled or its own: the icon
// shows the opaque half in its colour and the clear half as white.
TEST_F(MultiImage, LoadedImageIconOfAnImageWithAlpha) {
    struct Case {
        int w, h, iconW, iconH;
    };
    for (const Case c : {Case{1000, 500, 120, 60}, Case{100, 80, 100, 80}}) {
        std::vector<unsigned char> pixels(size_t(c.w) * size_t(c.h) * 4);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                unsigned char *p = &pixels[(size_t(y) * size_t(c.w) + size_t(x)) * 4];
                const bool opaque = x < c.w / 2;
                p[0] = 200, p[1] = 30, p[2] = 90, p[3] = opaque ? 255 : 0;
                if (!opaque) p[0] = p[1] = p[2] = 0;  // clear black
            }
        BrowseImageRecord record{};
        record.width = uint32_t(c.w);
        record.height = uint32_t(c.h);
        record.dpiX = record.dpiY = 100000;
        record.colourType = 7;
        ASSERT_EQ(makeLoadedImageIcon(&record, pixels.data(), c.w * 4, nullptr), 1);
        EXPECT_EQ(int(record.iconType), 7) << c.w;
        EXPECT_EQ(int(record.iconWidth), c.iconW);
        EXPECT_EQ(int(record.iconHeight), c.iconH);
        const int edge = 120;
        std::vector<unsigned char> out(size_t(edge) * edge * 3, 0);
        ASSERT_EQ(renderBrowseIconImage(&record, edge, 1, edge, 0, 3, out.data(), edge * 3), 1) << c.w;
        auto at = [&](int x, int y) {
            const unsigned char *p = &out[(size_t(y) * edge + size_t(x)) * 3];
            return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
        };
        EXPECT_EQ(at(2, 2), "200 30 90") << c.w;
        EXPECT_EQ(at(c.iconW - 3, 2), "255 255 255") << c.w;
        std::free(record.icon);
    }
}

TEST_F(MultiImage, HeaderFooterRowsFillTheFields) {
    const char *names[3] = {"foot", "body", "head"};
    const int reps[3] = {1, 5, 1}, picks[3] = {0, 0, 0};
    setHeaderFooterRows(3, names, reps, picks);
    EXPECT_EQ(multiImageRun.name[1], "body");
    EXPECT_EQ(multiImageRun.executions[1], "5");
    EXPECT_EQ(multiImageRun.pickCount[2], "0");
}

// The execution list that closes a run of JC4 or JC5 cards: the rows whose
// card was written, and rows named without an image (the header/footer
// build's), under the name of the card files the controller takes.
TEST_F(MultiImage, ExecutionListsNameTheWrittenCards) {
    row(0, "rose_12", 100, 100, "12", "0");
    row(1, "lily", 100, 100, "1", "300");
    row(2, "failed", 100, 100, "4", "0");
    multiImageRun.state[2] = kMiFailed;
    row(3, "zero", 100, 100, "0", "0");
    multiImageRun.name[5] = "iris";
    multiImageRun.executions[5] = "2";
    const LoomLayoutSettings kept = loomLayout;
    loomLayout.hooks = 1344;
    loomCardName = "run";
    setSetupInt(SK_CAPITAL_SUFFIX_CAM, 0);
    auto be = [](std::initializer_list<uint32_t> words) {
        std::string out;
        for (uint32_t w : words)
            for (int s = 24; s >= 0; s -= 8) out += char(w >> s);
        return out;
    };
    const std::string jc5 = std::string("\x81\xFE\x01\x00", 4) + be({1, 1, 3}) + "run" + be({3}) +
                            be({200, 19, 12, 0}) + "rose_12.jc5" + be({200, 16, 1, 300}) + "lily.jc5" +
                            be({200, 16, 2, 0}) + "iris.jc5";
    const std::string zc5Capital = std::string("\x81\xFE\x01\x00", 4) + be({1, 1, 3}) + "run" + be({3}) +
                                   be({200, 19, 12, 0}) + "rose_12.ZC5" + be({200, 16, 1, 300}) + "lily.ZC5" +
                                   be({200, 16, 2, 0}) + "iris.ZC5";
    struct Case {
        int format, dos, gzip, capital;
        const char *file;
        std::string bytes;
    };
    const Case cases[] = {
        {101, 0, 0, 0, "run.jx4", "run\n12 0 rose_12.1344\n1 300 lily.1344\n2 0 iris.1344\n"},
        {101, 1, 0, 0, "run.jx4", "run\r\n12 0 rose_12.jc4\r\n1 300 lily.jc4\r\n2 0 iris.jc4\r\n"},
        {100, 0, 0, 0, "run.jx5", jc5},
        {100, 0, 1, 1, "run.JX5", zc5Capital},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + std::string(c.dos ? " dos" : "") + (c.gzip ? " gzip" : ""));
        loomLayout.cardFormat = c.format;
        loomLayout.dosLineEnds = c.dos;
        loomLayout.gzip = c.gzip;
        setSetupInt(SK_CAPITAL_SUFFIX_CAM, c.capital);
        writtenCardNames.clear();
        ASSERT_EQ(writeCardCB(nullptr, const_cast<char *>("0"), nullptr), 1) << cardWriterRefusal();
        const std::string path = dir.path() + "/" + c.file;
        EXPECT_EQ(readAll(path), c.bytes);
        EXPECT_EQ(writtenCardNames, std::vector<std::string>{path});
        unlink(path.c_str());
    }
    setSetupInt(SK_CAPITAL_SUFFIX_CAM, 0);
    // To the desktop of a home that has none yet: the folder is made, the
    // card written says where it went, and written again keeps its bits.
    const char *keptHome = std::getenv("HOME");
    const std::string home = dir.path() + "/home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    loomOutput.destination = 1;
    loomLayout.cardFormat = 100;
    loomLayout.gzip = loomLayout.dosLineEnds = 0;
    const std::string desktopCard = home + "/Desktop/run.jx5";
    ASSERT_EQ(writeCardCB(nullptr, const_cast<char *>("0"), nullptr), 1) << cardWriterRefusal();
    EXPECT_EQ(readAll(desktopCard), jc5);
    EXPECT_EQ(std::string(cardWriterReport()), "Card written:\n" + desktopCard);
    ASSERT_EQ(chmod(desktopCard.c_str(), 0600), 0);
    ASSERT_EQ(writeCardCB(nullptr, const_cast<char *>("0"), nullptr), 1) << cardWriterRefusal();
    struct stat st;
    ASSERT_EQ(stat(desktopCard.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Without a card name the message says where the name is given.
    loomCardName.clear();
    EXPECT_EQ(writeCardCB(nullptr, const_cast<char *>("0"), nullptr), 0);
    EXPECT_NE(std::string(cardWriterRefusal()).find("Loom > Loom output"), std::string::npos) << cardWriterRefusal();
    EXPECT_STREQ(cardWriterReport(), "");
    loomCardName = "run";
    setenv("HOME", keptHome ? keptHome : "", 1);
    loomOutput.destination = 3;
    // No row to name: refused, nothing written.
    for (int r : {0, 1, 5}) multiImageRun.name[r].clear();
    loomLayout.cardFormat = 100;
    EXPECT_EQ(writeCardCB(nullptr, const_cast<char *>("0"), nullptr), 0);
    EXPECT_NE(std::string(cardWriterRefusal()).find("names no card"), std::string::npos) << cardWriterRefusal();
    EXPECT_NE(access((dir.path() + "/run.jx5").c_str(), F_OK), 0);
    // A name that would break a line of the list is refused.
    std::string why;
    EXPECT_TRUE(cardfiles::encodeExecutionList(101, "run", {{"a\nb.1344", 1, 0}}, 0, why).empty());
    EXPECT_NE(why, "");
    loomLayout = kept;
}

// The first run of a program shows the loom output dialog, so that its loom
// weaves view is set up, and waits 300 ms for it; the first step closes the
// dialog again. Later runs start after 10 ms.
TEST_F(MultiImage, FirstRunWaitsForTheLoomWeavesView) {
    static std::vector<int> delays;
    static int shown = 0, closed = 0, ready = 0;
    delays.clear();
    multiImageUi.schedule = [](int ms) { delays.push_back(ms); };
    multiImageUi.loomWeavesReady = [] { return ready; };
    multiImageUi.showLoomWeaves = [] { ++shown; };
    multiImageUi.closeLoomWeaves = [] { ++closed; };
    multiImageRun.makeFolder = 0;
    multiImagePaths[0] = dir.path() + "/missing.png";
    multiImageRun.name[0] = "a";
    multiImageStart();
    EXPECT_EQ(delays, std::vector<int>{300});
    EXPECT_EQ(shown, 1);
    ready = 1;  // its first exposure
    multiImageConvertStep();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(multiImageRun.state[0], kMiFailed);  // the image is not there
    multiImageStart();
    EXPECT_EQ(delays, (std::vector<int>{300, 10}));
    EXPECT_EQ(shown, 1);
    multiImageCommand(5);
}

}  // namespace
